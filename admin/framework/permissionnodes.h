#pragma once

// The permission catalogue's node list, as the permission editors read it: a qint32 count, then
// per node a qint32 id (0 for a group), a QByteArray UTF-8 name and directly behind it the node's
// own list in the same form. Each editor builds its own rows; lists nested deeper than 64 levels
// are read no further and mark the stream corrupt.

#include <QByteArray>

#include <functional>

class QDataStream;
class QStandardItem;

namespace PermissionNodes {

constexpr int kMaxDepth = 64;

// Builds and places the row of one node under parent (null: the top level) and returns the item
// its children go under.
using MakeRow = std::function<QStandardItem*(QStandardItem* parent, qint32 id, const QByteArray& name)>;

void read(QDataStream& in, QStandardItem* parent, const MakeRow& make);

} // namespace PermissionNodes
