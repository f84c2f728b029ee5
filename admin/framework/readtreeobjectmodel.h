#pragma once

// Turns a server's objects-tree answer into an item model: groups as branches, objects as leaves,
// ids in the item roles (42 object id or minus the group id, 48 the object's sort key, 33 the
// address of the object's live-state record). Static operations only; the caller owns the model.
//
// The live-state records belong to the model (a store child of it), one per object id, kept for
// the model's whole life: clones and the check-box tree's copies carry their addresses.

#include <QList>
#include <QMap>

#include "common/records.h"

class QDataStream;
class QStandardItem;
class QStandardItemModel;

class readTreeObjectModel
{
public:
    // Deepest nesting of groups a read builds; a link that would go deeper is skipped.
    static constexpr int kMaxDepth = 64;

    // Replaces the content of model with the tree of a "Get_full_objects_tree"/"Get_objects_tree"
    // answer; systemMessagesRow puts "Show system messages" first. Stops at the end of the data.
    static void read(QStandardItemModel* model, QDataStream& in, bool systemMessagesRow);

    // Replaces the rows of model with the metering server's tree (owner links, then the objects).
    // The metering tree answer's owner map (object id to owner id) and objects; false when the
    // answer was cut short (what was read before stays in the two).
    static bool readAnswerE(QDataStream& in, QMap<quint32, quint32>& links, QList<EnergoObject>& objects);
    static void readE(QStandardItemModel* model, QDataStream& in, bool flag);
    // Appends under parent (the top level for parentId 0) the subtree of every object owned by
    // parentId, children in ascending id order; an owner cycle ends at the object met again.
    static void addGroupIntoModelE(QStandardItemModel* model, QStandardItem* parent, int parentId,
                                   QMap<quint32, quint32> ownerLinks, QList<EnergoObject> objects);

private:
    static void addOwnedE(QStandardItemModel* model, QStandardItem* parent, quint32 parentId,
                          const QMap<quint32, QList<quint32>>& byOwner, const QList<EnergoObject>& objects,
                          QList<quint32>* path);
};
