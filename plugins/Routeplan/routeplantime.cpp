/*
 * Turns whole seconds into days-and-clock text and back, and words a rule's check mode. toText
 * fills the viewFormat pattern, while fromText goes by the order of the numbers, so the translated
 * word between them does not matter. No state is kept between calls.
 */
#include "plugins/Routeplan/routeplantime.h"

#include "common/operative/operativerecords.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

QString RouteplanTime::viewFormat()
{
    return tr("%4 days %3:%2:%1");
}

QString RouteplanTime::editMask()
{
    // The backslashes make d and a literal; bare, they are input mask characters.
    return tr("09 \\d\\ays 09:99:99");
}

QString RouteplanTime::toText(int t)
{
    // -1 becomes 86399, shown as 00 days 23:59:59.
    if (t < 0)
        t += 86400;
    const int days = t / 86400;
    const int hours = t / 3600 - days * 24;
    const int minutes = t / 60 - (t / 3600) * 60;
    const int seconds = t % 60;
    const QChar zero(QLatin1Char('0'));
    return viewFormat()
        .arg(seconds, 2, 10, zero)
        .arg(minutes, 2, 10, zero)
        .arg(hours, 2, 10, zero)
        .arg(days, 2, 10, zero);
}

int RouteplanTime::fromText(const QString& text)
{
    // The minus stays in the field, so "-5" parses and then fails the range check.
    static const QRegularExpression separators(QStringLiteral("[^-\\d]+"));
    const QStringList parts = text.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    int fields[4] = {0, 0, 0, 0}; // days, hours, minutes, seconds
    const int n = qMin(parts.size(), 4);
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const int v = parts.at(i).toInt(&ok);
        // "1-2" or a number past int: not a field at all.
        if (!ok)
            return NotATime;
        // Right-aligned: "90" alone lands in seconds and is refused, "2:30" fills minutes and
        // seconds.
        fields[4 - n + i] = v;
    }
    const int days = fields[0], hours = fields[1], minutes = fields[2], seconds = fields[3];
    if (days < 0 || hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return NotATime;
    // Summed in 64 bits because 24856 days already exceed an int.
    const qint64 total = ((qint64(days) * 24 + hours) * 60 + minutes) * 60 + seconds;
    return total > INT_MAX ? NotATime : int(total);
}

QString RouteplanTime::moment(quint32 unixTime)
{
    return QDateTime::fromSecsSinceEpoch(qint64(unixTime)).toString(momentFormat());
}

QString RouteplanTime::checkModeText(const RouteData* rule)
{
    if (!rule || rule->modeCheck == 0)
        return tr("Check off");
    const QString head = rule->checkTimeType == RouteData::PlanPerehvat ? tr("Interception plan ") : tr("Check on ");
    return head + moment(rule->tStart);
}
