// The shared services of the report bodies: cell texts of numbers and durations, the intervals
// of a request period, street addresses, column captions, the temporary folder.
#include "plugins/Report/qveltreport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardItem>
#include <cmath>

#include "common/privatefolder.h"
#include "plugins/Report/views/kvitemmodel.h"

namespace {
// One blank before the last three digits of the integer part, once.
QString groupOnce(QString text, int point)
{
    if (point >= 4)
        text.insert(point - 3, QLatin1Char(' '));
    return text;
}

QString twoDigits(double part, bool last)
{
    const QString n = QString::number(part);
    if (part < 10)
        return last ? QStringLiteral("0%1").arg(n) : QStringLiteral("0%1:").arg(n);
    return last ? n : n + QLatin1Char(':');
}

// Writes `value` (>= 0) right-aligned into `width` digits ending before `end`, zeros in front.
QChar* putDigits(QChar* end, qint64 value, int width)
{
    for (int i = 0; i < width || value > 0; ++i) {
        *--end = QLatin1Char(char('0' + value % 10));
        value /= 10;
    }
    return end;
}

// The civil date of a day count from 1970-01-01 (proleptic Gregorian).
void civilDate(qint64 days, int* year, int* month, int* day)
{
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    *day = int(doy - (153 * mp + 2) / 5 + 1);
    *month = int(mp < 10 ? mp + 3 : mp - 9);
    *year = int(yoe + era * 400 + (*month <= 2 ? 1 : 0));
}

// Rows of a large answer format thousands of moments: the system locale's digits are looked up
// once, and only plain ones let a moment be written without QDateTime's format parser.
bool plainDigits()
{
    static const bool plain = QLocale::system().zeroDigit() == QLatin1Char('0');
    return plain;
}
} // namespace

double QVeltReport::formatDouble(double value)
{
    if (!std::isfinite(value))
        return value;
    return QString::number(value, 'f', 2).toDouble();
}

QString QVeltReport::itemValue(double value) const
{
    if (std::isnan(value) || value < 0)
        return tr("No data");
    const QString text = QString::number(value, 'f', 2);
    if (text == QLatin1String("inf"))
        return QStringLiteral("0");
    return groupOnce(text, text.indexOf(QLatin1Char('.')));
}

QString QVeltReport::itemValue(int value) const
{
    if (value == -2)
        return tr("No entry to the zone");
    if (value < 0)
        return tr("No data");
    const QString text = QString::number(value);
    return groupOnce(text, text.size());
}

QString QVeltReport::toTimeFormat(double seconds) const
{
    // NaN and infinity have no hours to show.
    if (!std::isfinite(seconds) || seconds < 0)
        return tr("No data");
    const double hours = std::trunc(seconds / 3600);
    const double minutes = std::trunc((seconds - hours * 3600) / 60);
    const double secs = std::trunc(seconds - hours * 3600 - minutes * 60);
    // One string for the usual durations; hours past six digits print as QString::number does.
    if (hours < 1e6) {
        QChar buffer[16];
        QChar* const end = buffer + 16;
        QChar* p = putDigits(end, qint64(secs), 2);
        *--p = QLatin1Char(':');
        p = putDigits(p, qint64(minutes), 2);
        *--p = QLatin1Char(':');
        p = putDigits(p, qint64(hours), 2);
        return QString(p, int(end - p));
    }
    return twoDigits(hours, false) + twoDigits(minutes, false) + twoDigits(secs, true);
}

int QVeltReport::fromTimeFormat(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return 0;
    return parts.at(0).toInt() * 3600 + parts.at(1).toInt() * 60 + parts.at(2).toInt();
}

DateList QVeltReport::getDateList(uint from, uint to, int step) const
{
    DateList list;
    const qint64 nowSecs = now().toSecsSinceEpoch();
    const qint64 end = qMin<qint64>(to, nowSecs);
    list.starts.append(int(from));
    if (step == 86400) {
        // Work-day boundaries by calendar day in local time, so that they keep their clock time
        // across a daylight-saving change (a day there is 23 or 25 hours long).
        const QTime begin = m_workDayBegin.isValid() ? m_workDayBegin : QTime(0, 0);
        const QDate first = QDateTime::fromSecsSinceEpoch(from).date();
        for (int day = 0;; ++day) {
            QDateTime at(first.addDays(day), begin);
            if (!at.isValid()) // the clock time falls in the spring gap: the hour after it
                at = QDateTime(first.addDays(day), begin.addSecs(3600));
            const qint64 b = at.toSecsSinceEpoch();
            if (b <= qint64(from))
                continue;
            if (b >= end)
                break;
            list.ends.append(int(b));
            list.starts.append(int(b));
        }
    } else if (step > 0) {
        for (qint64 b = qint64(from) + step; b < end; b += step) {
            list.ends.append(int(b));
            list.starts.append(int(b));
        }
    }
    if (list.starts.last() == end)
        list.starts.removeLast();
    else
        list.ends.append(int(end));
    return list;
}

QList<int> QVeltReport::correctDateList(QList<int> Date)
{
    if (Date.size() >= 2 && QDateTime::fromSecsSinceEpoch(Date.at(0)).date() ==
                                QDateTime::fromSecsSinceEpoch(Date.at(1)).date())
        Date[0] -= 86400;
    return Date;
}

QString QVeltReport::hyphenationInHeader(const QString& caption)
{
    const QStringList parts = caption.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    QString result, line;
    for (int i = 0; i < parts.size(); ++i) {
        line += parts.at(i) + QLatin1Char(' ');
        if (line.size() > 14) {
            result += line;
            if (i + 1 < parts.size())
                result += QLatin1Char('\n');
            line.clear();
        }
    }
    return result + line;
}

void QVeltReport::checkExportDataType(QStandardItem* item)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    const QString text = item->text();
    bool asText = !number.match(text).hasMatch();
    if (!asText && text.startsWith(QLatin1Char('0'))) {
        bool isInt = false;
        text.toInt(&isInt);
        asText = isInt; // "007" keeps its zeros
    }
    item->setData(asText, ExportAsTextRole);
}

QString QVeltReport::momentText(qint64 t)
{
    // Offsets of the UTC days seen (GUI thread only): one conversion at each end of a day, and
    // a day whose ends differ (a daylight-saving change) converts every moment itself.
    struct Day
    {
        bool even = false;
        int offset = 0;
    };
    static QHash<qint64, Day> days;
    const qint64 day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    auto it = days.find(day);
    if (it == days.end()) {
        if (days.size() > 4096)
            days.clear();
        const int first = QDateTime::fromSecsSinceEpoch(day * 86400).offsetFromUtc();
        const int last = QDateTime::fromSecsSinceEpoch(day * 86400 + 86399).offsetFromUtc();
        it = days.insert(day, Day{first == last, first});
    }
    const QString format = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    if (!it->even)
        return QDateTime::fromSecsSinceEpoch(t).toString(format);
    const qint64 local = t + it->offset;
    // 1970-01-01 to 9999-12-31: the text QDateTime gives, written directly.
    if (local >= 0 && local < 253402300800LL && plainDigits()) {
        int year = 0, month = 0, day = 0;
        civilDate(local / 86400, &year, &month, &day);
        const int secs = int(local % 86400);
        QChar buffer[19];
        QChar* p = putDigits(buffer + 19, secs % 60, 2);
        *--p = QLatin1Char(':');
        p = putDigits(p, secs / 60 % 60, 2);
        *--p = QLatin1Char(':');
        p = putDigits(p, secs / 3600, 2);
        *--p = QLatin1Char(' ');
        p = putDigits(p, year, 4);
        *--p = QLatin1Char('.');
        p = putDigits(p, month, 2);
        *--p = QLatin1Char('.');
        putDigits(p, day, 2);
        return QString(buffer, 19);
    }
    return QDateTime::fromSecsSinceEpoch(local, Qt::UTC).toString(format);
}

QString QVeltReport::GetAddress(int x, int y, int distance)
{
    QString address;
    if (m_find && x > 0 && y > 0) {
        const QStringList names = m_find->GetWhereAbouts(x, y, distance, 2);
        if (names.isEmpty())
            return tr(" -  ");
        QStringList reversed;
        for (int i = names.size() - 1; i >= 0; --i)
            reversed.append(names.at(i));
        address = reversed.join(QStringLiteral(", "));
    }
    // Lets the cancel button through between the readers' rows; at most every few milliseconds,
    // as a pass over the event queue costs more than a row.
    if (!m_eventsPassed.isValid() || m_eventsPassed.elapsed() >= kEventsEveryMs) {
        QCoreApplication::processEvents();
        m_eventsPassed.start();
    }
    return address.isEmpty() ? tr("No data") : address;
}

QString QVeltReport::getTempFolderPath(const QString& name) const
{
    const QString folder = PrivateFolder::userTempPath(QStringLiteral("Quorbalin"));
    QString error;
    if (!PrivateFolder::ensure(folder, &error)) {
        qWarning("QVeltReport: Can not create temporary directory %s: %s", qPrintable(folder), qPrintable(error));
        return QString();
    }
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}
