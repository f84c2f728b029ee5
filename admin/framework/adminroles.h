#pragma once

// Item data roles the admin editors share.

#include <Qt>

namespace AdminRole {
constexpr int Record = Qt::UserRole + 1;  // 33: address of a live-state record; a user or permission id
constexpr int Record2 = Qt::UserRole + 2; // 34
constexpr int Id = Qt::UserRole + 10;     // 42: object id, minus the group id on a group row
constexpr int Card = Qt::UserRole + 12;   // 44: a metering object's record bytes
constexpr int Mark = Qt::UserRole + 13;   // 45
constexpr int Sort = Qt::UserRole + 16;   // 48: sort key
constexpr int Version = Qt::UserRole + 17; // 49: version of the metering object's card as loaded
} // namespace AdminRole
