#pragma once

// The "Type" values of archive."Logs" rows that the archive gives a meaning of its own; every
// other value is the level of a server's or a device's message.

#include <QString>
#include <QtGlobal>

namespace LogKinds {

// A user's own request line ("Write_Log" for object 0 from a user, administrators too):
// "Id_plugins" holds his user id and "Time_unix" the archive's clock when the line arrived.
constexpr qint16 kUserRequest = 16;

// A route event's line (an information message of Routewatch with its rule): "Id_plugins" holds
// the rule's id negated, the id of the layer whose readers alone may read it. Server lines have
// 0 there, users' request lines their positive user id.
constexpr qint32 ruleLine(qint32 rule) { return -rule; }

// The condition (SQL, on archive."Logs" unqualified) that a server reading lines for userId adds
// so that he reads route events only of his layers (observe 201 or edit 205), as his database
// login does; administrators, the servers (0) and the supervisor (-1) read them all.
inline QString ruleLinesReadableBy(qint32 userId)
{
    if (userId == 0 || userId == -1)
        return QStringLiteral("true");
    return QStringLiteral("(\"Id_plugins\" IS NULL OR \"Id_plugins\" >= 0 "
                          "OR EXISTS (SELECT 1 FROM \"Connections\" c WHERE c.\"Id\" = %1 AND c.\"Admin\") "
                          "OR -\"Id_plugins\"::bigint IN (SELECT ps.\"Id_object\" FROM \"Person_Setup\" ps "
                          "WHERE ps.\"Id_connect\" = %1 AND ps.\"Type\" = 2 AND ps.\"Id_PersProp\" IN (201, 205)))")
        .arg(userId);
}

// The condition for the lines of object 0 (the servers' lines, every user's log-on with his
// address, the users' requests): all for an administrator, the servers and the supervisor; for
// anyone else his own request lines and, when he observes the system messages (the right 201 on
// object 0), the servers' own lines, as the client logins read them.
inline QString systemLinesReadableBy(qint32 userId)
{
    if (userId == 0 || userId == -1)
        return QStringLiteral("true");
    return QStringLiteral("(\"Id_plugins\" = %1 OR EXISTS (SELECT 1 FROM \"Connections\" c WHERE c.\"Id\" = %1 AND c.\"Admin\") "
                          "OR (\"Id_plugins\" = 0 AND \"Type\" IS DISTINCT FROM %2 "
                          "AND EXISTS (SELECT 1 FROM \"Person_Setup\" ps WHERE ps.\"Id_connect\" = %1 AND ps.\"Type\" = 1 "
                          "AND ps.\"Id_object\" = 0 AND ps.\"Id_PersProp\" = 201)))")
        .arg(userId)
        .arg(kUserRequest);
}

} // namespace LogKinds
