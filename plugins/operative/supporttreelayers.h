#pragma once

// The server's layer tree as a QStandardItemModel: layers, sub-layers and the graphic objects in
// them, each item carrying its records under the operative roles. Finds items by graphic-object
// id and keeps the checked items across a reload.
//
// The tree owns the records its items carry: releaseTree() (a reload, the owner's destructor)
// frees them. A subclass that hangs more records on items frees them in destroyExtData and calls
// releaseTree() in its own destructor, since a base destructor no longer reaches the override.

#include <QList>
#include <QSet>

struct GraphObData;
class GraphObject;
class QDataStream;
class QStandardItem;
class QStandardItemModel;

class SupportTreeLayers
{
public:
    SupportTreeLayers();
    virtual ~SupportTreeLayers();
    SupportTreeLayers(const SupportTreeLayers&) = delete;
    SupportTreeLayers& operator=(const SupportTreeLayers&) = delete;

    QStandardItemModel* treeModel() const { return layerModel; }

    // Reads one level of the tree stream below `parent` (null: the top level); returns the OR of
    // the rights of the layers that stay. Reading stops at the stream's end whatever the counts say.
    int buildTreeLayers(QStandardItem* parent, QDataStream& in);
    // Frees the records of every row and empties the model.
    void releaseTree();

    // The item of one graphic object, appended to `layerItem`; null when `data` makes none.
    QStandardItem* insertGObjItem(GraphObData* data, QStandardItem* layerItem);
    // Appends every item of the subtree of `from` (null: all) whose graphic object's id is in `ids`.
    void searchItemsByGobjId(QList<QStandardItem*>& found, const QList<int>& ids, QStandardItem* from);
    void saveListCheckedItem(QStandardItem* item);
    void restoreListCheckedItem(bool clear, QStandardItem* item);

    // Frees the records of `item` and of its whole subtree (they stay in the model).
    virtual void destroyExtData(QStandardItem* item);
    // Reads the extra data of one layer: here its graphic objects.
    virtual void readExtData(QStandardItem* layerItem, QDataStream& in);
    // The item's objects were checked or unchecked, or changed: show or hide them.
    virtual void reviewItem(QStandardItem* item, bool show);
    // The id of the item's record; 0 for none.
    virtual qint64 getUniqueIdItem(QStandardItem* item);

    int maxGraphObjectId() const { return maxGObjId; }
    void setMaxGraphObjectId(int id) { maxGObjId = id; }
    int layerRightsMask() const { return rightsMask; }
    void setLayerRightsMask(int mask) { rightsMask = mask; }
    const QSet<qint64>& savedCheckedIds() const { return checkedIds; }

protected:
    // Frees one graphic object, taken off every map first.
    static void releaseGraphObject(GraphObject* object);

    int maxGObjId = 0;
    QStandardItemModel* layerModel;
    int rightsMask = 1;
    QSet<qint64> checkedIds;
};
