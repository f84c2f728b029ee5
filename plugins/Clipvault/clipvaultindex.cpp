#include "plugins/Clipvault/clipvaultindex.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>

bool ClipvaultIndex::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name)
        if (c.category() == QChar::Other_Control || c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
    return true;
}

bool ClipvaultIndex::parseLine(const QString& line, ItemReposit* item)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{14,14})\\s+(\\d+)\\s+(\\d+)(/[\\s\\S]+)"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return false;
    bool idOk = false, durationOk = false;
    const int id = m.captured(3).toInt(&idOk);
    const uint duration = m.captured(2).toUInt(&durationOk);
    const QDateTime start = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    if (!idOk || id < 1 || !durationOk || !start.isValid())
        return false;
    const QString path = (m.captured(3) + m.captured(4)).trimmed();
    const QString name = path.mid(m.captured(3).size() + 1);
    if (path.section(QLatin1Char('/'), 0, 0) != QString::number(id) || !isPlainName(name))
        return false;
    item->objectId = id;
    item->path = QString::number(id) + QLatin1Char('/') + name;
    item->start = start;
    item->duration = duration;
    return true;
}

QString ClipvaultIndex::formatLine(const ItemReposit& item)
{
    return item.start.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char(' ')
        + QString::number(item.duration) + QLatin1Char(' ') + item.path + QLatin1Char('\n');
}

bool ClipvaultIndex::read(const QString& file, QList<ItemReposit>* items)
{
    items->clear();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&f);
    QString line;
    ItemReposit item;
    while (in.readLineInto(&line))
        if (parseLine(line, &item))
            items->append(item);
    return true;
}

bool ClipvaultIndex::write(const QString& file, const QList<ItemReposit>& items, QString* error)
{
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QTextStream out(&f);
    for (const ItemReposit& item : items)
        out << formatLine(item);
    out.flush();
    if (!f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

void ClipvaultIndex::filter(QList<ItemReposit>* items, const QList<int>& ids, quint32 from, quint32 to)
{
    const QSet<int> chosen(ids.begin(), ids.end());
    QList<ItemReposit> kept;
    kept.reserve(items->size());
    for (const ItemReposit& it : qAsConst(*items)) {
        const quint32 start = quint32(it.start.toSecsSinceEpoch());
        if (chosen.contains(it.objectId) && quint64(start) + it.duration >= from && start < to)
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
