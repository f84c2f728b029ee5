#pragma once

// The "Type" values of archive."Logs" rows that the archive gives a meaning of its own; every
// other value is the level of a server's or a device's message.

#include <QtGlobal>

namespace LogKinds {

// A user's own request line ("Write_Log" for object 0 from a user who is no administrator):
// "Id_plugins" holds his user id and "Time_unix" the archive's clock when the line arrived.
constexpr qint16 kUserRequest = 16;

// A route event's line (an information message of Routewatch with its rule): "Id_plugins" holds
// the rule's id negated, the id of the layer whose readers alone may read it. Server lines have
// 0 there, users' request lines their positive user id.
constexpr qint32 ruleLine(qint32 rule) { return -rule; }

} // namespace LogKinds
