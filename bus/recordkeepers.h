#pragma once

// Which peers keep the records they take. A device's record is answered once every peer that
// stores records has it; every other peer (the monitoring server, the route check, relays,
// notifiers, filters, another site's link) only takes, stopped or hung it holds nothing back.
// The program kind decides, as the supervisor's scheme names it, not a list kept beside it: a
// scheme that leaves a server out or adds one, whatever it links, sorts its peers the same way.

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace RecordKeepers {

// The option, followed by one argument of blank-separated bus names, by which the supervisor
// tells each server it starts which of its peers store records.
inline QString option()
{
    return QStringLiteral("-keepers");
}

// Whether instances of the program (the supervisor's entry name, "PluginName") store the records
// they take: the archive writer alone.
inline bool programStores(const QString& program)
{
    return program == QLatin1String("Archive");
}

// Those of links whose program, as programOf gives it, stores records. A name that is not in the
// scheme (programOf gives nothing) is of no known kind, and none can start it: counted with them,
// as the start order has it (the server waits until it is linked).
inline QStringList of(const QStringList& links, const std::function<QString(const QString&)>& programOf)
{
    QStringList keepers;
    for (const QString& link : links) {
        const QString program = programOf(link);
        if ((program.isEmpty() || programStores(program)) && !keepers.contains(link))
            keepers.append(link);
    }
    return keepers;
}

// The bus names of a settings value, as the INI reader gives it: one text of blank-separated
// names, or the list a comma makes of it ("A, B", "A,": a list write or a hand edit).
inline QStringList busNames(const QVariant& value)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    QStringList names;
    for (const QString& item : value.toStringList())
        names += item.split(separators, Qt::SkipEmptyParts);
    return names;
}

// The keepers the arguments name after option(); false when they name none (a program started
// by hand or by a test, not by the supervisor).
inline bool fromArguments(const QStringList& args, QStringList* keepers)
{
    const int at = args.lastIndexOf(option());
    if (at < 0 || at + 1 >= args.size())
        return false;
    *keepers = args.at(at + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return true;
}

} // namespace RecordKeepers
