// The shared services of the report bodies: cell texts of numbers and durations, the intervals
// of a request period, street addresses, column captions, the temporary folder.
#include "plugins/Report/qveltreport.h"

#include <QCoreApplication>
#include <QDir>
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
    return QDateTime::fromSecsSinceEpoch(t + it->offset, Qt::UTC).toString(format);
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
