/*
 * Keeps one ordered list of text lines that recording appends to and the queries scan from the
 * front, so comparing two positions compares the order of two calls.
 */
#include "shell/testing/probe.h"

namespace probe {

QStringList& calls()
{
    static QStringList log;
    return log;
}

void record(const QString& who, const QString& what, const QString& detail)
{
    QString line = who + QLatin1Char(':') + what;
    if (!detail.isEmpty())
        line += QLatin1Char(':') + detail;
    calls().append(line);
}

QStringList callsOf(const QString& who)
{
    QStringList out;
    // The colon closes the name: "Map:" does not match a line of "Mapper".
    const QString prefix = who + QLatin1Char(':');
    for (const QString& line : calls())
        if (line.startsWith(prefix))
            out << line.mid(prefix.size());
    return out;
}

int indexOf(const QString& prefix)
{
    const QStringList& log = calls();
    for (int i = 0; i < log.size(); ++i)
        if (log.at(i).startsWith(prefix))
            return i;
    return -1;
}

void reset()
{
    calls().clear();
}

} // namespace probe
