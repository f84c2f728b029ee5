#pragma once

// The group editor's tree: taken from the shared objects tree, and written back whole as the
// "Save_objects_tree" request. A row is a group when its role 42 is negative, an object otherwise.
// Groups are numbered 1, 2, ... in pre-order (a group before its subgroups, siblings in row order);
// the objects server stores them under these numbers, replacing every group it held.

#include <QByteArray>

class QStandardItem;
class QStandardItemModel;

class GroupTree
{
public:
    static constexpr int IdRole = Qt::UserRole + 10;
    // Deeper branches are not copied or written: the readers stop there too.
    static constexpr int MaxDepth = 64;

    // Replaces the rows of `to` with editable copies of every top-level group of `from` and its
    // whole branch; groups without members are groups too. Ungrouped objects are left out.
    static void copyGroups(const QStandardItemModel* from, QStandardItemModel* to);

    // The "Save_objects_tree" payload for the whole tree of `model` (the source model, not a
    // filtered view of it). An object twice under one group is written once.
    static QByteArray saveRequest(const QStandardItemModel* model);

    static bool isGroup(const QStandardItem* item);
};
