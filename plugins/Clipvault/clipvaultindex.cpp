#include "plugins/Clipvault/clipvaultindex.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextCodec>

#include <limits>

bool ClipvaultIndex::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

namespace {
// Digits from `pos` on; the position after them. ASCII digits only.
int digitsEnd(const QString& s, int pos)
{
    while (pos < s.size() && s.at(pos).unicode() >= '0' && s.at(pos).unicode() <= '9')
        ++pos;
    return pos;
}

int blanksEnd(const QString& s, int pos)
{
    while (pos < s.size() && s.at(pos).isSpace())
        ++pos;
    return pos;
}

int number(const QString& s, int pos, int len)
{
    int v = 0;
    for (int i = pos; i < pos + len; ++i)
        v = v * 10 + (s.at(i).unicode() - '0');
    return v;
}

// Local wall time to Unix seconds as QDateTime(date, time).toSecsSinceEpoch(), asking the zone
// once per wall minute: zones change offset on whole minutes. A minute whose first and last
// second disagree (an offset with seconds, as some old zone histories have) is converted per line.
class LocalSeconds
{
public:
    qint64 of(const QDate& date, const QTime& time)
    {
        const qint64 second = time.msecsSinceStartOfDay() / 1000;
        const qint64 minute = (date.toJulianDay() - kUnixDay) * 1440 + second / 60;
        auto it = offsets.constFind(minute);
        if (it == offsets.constEnd())
            it = offsets.insert(minute, minuteOffset(date, int(second / 60), minute * 60));
        if (it.value() == kMixed)
            return QDateTime(date, time).toSecsSinceEpoch();
        return minute * 60 + second % 60 - it.value();
    }

private:
    static constexpr qint64 kUnixDay = 2440588; // Julian day of 1970-01-01
    static constexpr qint64 kMixed = std::numeric_limits<qint64>::min();

    // Wall minus Unix seconds over the minute, or kMixed.
    static qint64 minuteOffset(const QDate& date, int minuteOfDay, qint64 wall)
    {
        const QTime first(minuteOfDay / 60, minuteOfDay % 60, 0);
        const qint64 atFirst = wall - QDateTime(date, first).toSecsSinceEpoch();
        const qint64 atLast = wall + 59 - QDateTime(date, first.addSecs(59)).toSecsSinceEpoch();
        return atFirst == atLast ? atFirst : kMixed;
    }

    QHash<qint64, qint64> offsets;
};
} // namespace

// The line's form is "^(\d{14})\s+(\d+)\s+(\d+)(/.+)", read by hand: the index of a busy
// repository runs to hundreds of thousands of lines.
bool ClipvaultIndex::parseLine(const QString& line, ItemReposit* item)
{
    if (digitsEnd(line, 0) != 14)
        return false;
    const int durationAt = blanksEnd(line, 14);
    const int durationEnd = digitsEnd(line, durationAt);
    const int idAt = blanksEnd(line, durationEnd);
    const int idEnd = digitsEnd(line, idAt);
    if (durationAt == 14 || durationEnd == durationAt || idAt == durationEnd || idEnd == idAt
        || idEnd + 1 >= line.size() || line.at(idEnd) != QLatin1Char('/'))
        return false;
    bool idOk = false, durationOk = false;
    const int id = line.midRef(idAt, idEnd - idAt).toInt(&idOk);
    const uint duration = line.midRef(durationAt, durationEnd - durationAt).toUInt(&durationOk);
    const QDate date(number(line, 0, 4), number(line, 4, 2), number(line, 6, 2));
    const QTime time(number(line, 8, 2), number(line, 10, 2), number(line, 12, 2));
    if (!idOk || id < 1 || !durationOk || !date.isValid() || !time.isValid())
        return false;
    const QString name = line.mid(idEnd + 1).trimmed();
    if (!isPlainName(name))
        return false;
    item->objectId = id;
    item->path = QString::number(id) + QLatin1Char('/') + name;
    item->startDate = date;
    item->startTime = time;
    item->duration = duration;
    return true;
}

// From the wall time itself: a local QDateTime of a time the clocks skip is invalid and would
// print as nothing, losing the line at the next read.
QString ClipvaultIndex::formatLine(const ItemReposit& item)
{
    return item.startDate.toString(QStringLiteral("yyyyMMdd")) + item.startTime.toString(QStringLiteral("HHmmss"))
        + QLatin1Char(' ') + QString::number(item.duration) + QLatin1Char(' ') + item.path + QLatin1Char('\n');
}

bool ClipvaultIndex::read(const QString& file, QList<ItemReposit>* items, QList<QByteArray>* unreadable)
{
    items->clear();
    if (unreadable)
        unreadable->clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Bytes first: a line goes back to the file as it came, whatever the locale made of it.
    const QByteArray all = f.readAll();
    QTextCodec* codec = QTextCodec::codecForLocale();
    ItemReposit item;
    int from = 0;
    while (from < all.size()) {
        int end = all.indexOf('\n', from);
        if (end < 0)
            end = all.size();
        const QByteArray raw = all.mid(from, end - from);
        from = end + 1;
        QByteArray text = raw;
        if (text.endsWith('\r'))
            text.chop(1);
        if (text.trimmed().isEmpty())
            continue;
        if (parseLine(codec->toUnicode(text), &item)) {
            item.line = raw;
            items->append(item);
        } else if (unreadable) {
            unreadable->append(raw);
        }
    }
    return true;
}

bool ClipvaultIndex::write(const QString& file, const QList<ItemReposit>& items, const QList<QByteArray>& unreadable,
                           QString* error)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QTextCodec* codec = QTextCodec::codecForLocale();
    QByteArray out;
    for (const ItemReposit& item : items) {
        if (item.line.isEmpty())
            out += codec->fromUnicode(formatLine(item));
        else
            out += item.line + '\n';
    }
    for (const QByteArray& line : unreadable)
        out += line + '\n';
    if (f.write(out) != out.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void ClipvaultIndex::filter(QList<ItemReposit>* items, const QList<int>& ids, quint32 from, quint32 to)
{
    const QSet<int> chosen(ids.begin(), ids.end());
    LocalSeconds seconds;
    QList<ItemReposit> kept;
    for (const ItemReposit& it : qAsConst(*items)) {
        if (!chosen.contains(it.objectId))
            continue;
        const quint32 start = quint32(seconds.of(it.startDate, it.startTime));
        if (quint64(start) + it.duration >= from && start < to)
            kept.append(it);
    }
    items->swap(kept);
}

QDateTime ClipvaultIndex::startFromName(const QString& fileName, const QDateTime& fallback)
{
    static const QRegularExpression re(QStringLiteral("_\\d{8,8}_\\d{6,6}$"));
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    const QRegularExpressionMatch m = re.match(base);
    if (m.hasMatch()) {
        const QDateTime t = QDateTime::fromString(m.captured(0), QStringLiteral("_yyyyMMdd_HHmmss"));
        if (t.isValid())
            return t;
    }
    return fallback;
}
