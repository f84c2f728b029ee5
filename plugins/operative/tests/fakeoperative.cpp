/*
 * A small operative plug-in for tests, with counters and text dumps of its tree and map to check
 * against. reload() saves the checked items and sends the query; handlerAnswer() rebuilds the tree
 * from the answer and restores them. Edits pass through fixModifications(), and sendChanges()
 * writes the rows marked added or changed. The two undo commands at the end add and delete a row,
 * and find layers by key rather than by pointer.
 */
#include "plugins/operative/tests/fakeoperative.h"

#include <QDataStream>
#include <QStandardItem>
#include <QStandardItemModel>

#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/panproperties.h"

FakeOperative::FakeOperative(const QString& name) : pluginName(name)
{
    saveCommand = "Fix_graphobjects";
}

FakeOperative::~FakeOperative()
{
    clearTree();
}

void FakeOperative::reload()
{
    // Saved now, because the answer clears the old tree together with its check states.
    saveListCheckedItem(nullptr);
    queryToServer(QByteArrayLiteral("Get_tree_graphobj"), QByteArray());
}

void FakeOperative::handlerAnswer(QString& command, QDataStream& data)
{
    actedOn << command;
    if (command == QLatin1String("Get_tree_graphobj")) {
        // Clearing, building and restoring all change items, so the handler stays blocked
        // throughout; the map is then brought into step in one pass over the checked items.
        blockMainItemChanged(true);
        clearTree();
        buildMainTree(data);
        restoreListCheckedItem(true, nullptr);
        blockMainItemChanged(false);
        RepaintHold hold(this);
        reviewCheckedItems(nullptr, true);
    } else if (command == QLatin1String("Fix_graphobjects")) {
        resetModifications(nullptr);
    }
}

void FakeOperative::fixModifications(int kind, QStandardItem* item)
{
    // A section's record is its route's.
    if (item && itemRecord<RouteSectionData>(item, RoleSectionData))
        item = item->parent();
    // A null item or a row with neither record, such as a layer, is passed over.
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject))
        appendModifications(kind, object->id, item);
    else if (RouteData* route = itemRecord<RouteData>(item, RoleRouteData))
        appendModifications(kind, route->id, item);
}

void FakeOperative::changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    // An invalid main index gives no item, hence no object, and the call ends below.
    GraphObject* object = itemRecord<GraphObject>(layerModel->itemFromIndex(mainIndex), RoleGraphObject);
    if (!object || !propIndex.isValid())
        return;
    object->changeProperty(propIndex, value);
    panProperties->model()->setData(propIndex, value, Qt::EditRole);
    // prepareMainItem() rewrites the tree row, which must not be taken for an edit by the user.
    blockMainItemChanged(true);
    if (QStandardItem* item = layerModel->itemFromIndex(mainIndex))
        object->prepareMainItem(item);
    blockMainItemChanged(false);
}

namespace {
bool writeChanged(QStandardItem* item, QDataStream& out)
{
    bool wrote = false;
    const int kind = item->data(RoleModKind).toInt();
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject)) {
        if (kind == ModAdded || kind == ModChanged) {
            // Only an added object names its layer: one added to layer 7 is written as 7 and its
            // data, a changed one as 0 and its data. Deleted objects are not written here.
            out << qint32(kind == ModAdded ? item->data(RoleLayerId).toInt() : 0);
            out << static_cast<const GraphObData*>(object);
            wrote = true;
        }
    }
    for (int r = 0; r < item->rowCount(); ++r)
        wrote = writeChanged(item->child(r, 0), out) || wrote;
    return wrote;
}
} // namespace

bool FakeOperative::sendChanges(QStandardItem* topItem, QDataStream& out)
{
    return writeChanged(topItem, out);
}

void FakeOperative::setupPropEdit(QStandardItem* item)
{
    ++propTablesBuilt;
    QStandardItemModel* model = panProperties->model();
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (object)
        object->buildPropsModel(model);
    else
        model->clear();
    // Appended last, so the object's own properties keep their row numbers.
    if (object && !extraProperty.isEmpty())
        model->appendRow({new QStandardItem(extraProperty), new QStandardItem(QStringLiteral("1"))});
}

void FakeOperative::reviewItem(QStandardItem* item, bool show)
{
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    // Rows without a graphic object are logged even when there is no map: checking a layer named A
    // adds "A on". Object rows go to the map instead.
    if (!object && item)
        reviewed << item->text() + (show ? QStringLiteral(" on") : QStringLiteral(" off"));
    if (!object || !mapObject1())
        return;
    object->showhideViewPrimitivies(mapObject1(), show ? GraphObject::ShowNormal : GraphObject::ShowHidden);
    repaintMap();
}

namespace {
void collectObjects(QStandardItem* item, QList<GraphObject*>& out)
{
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject))
        out << object;
    for (int r = 0; r < item->rowCount(); ++r)
        collectObjects(item->child(r, 0), out);
}

// Counts the item itself, so a layer with two objects gives 3.
int countItems(QStandardItem* item)
{
    int n = 1;
    for (int r = 0; r < item->rowCount(); ++r)
        n += countItems(item->child(r, 0));
    return n;
}
} // namespace

int FakeOperative::ownPrimitivesOnMap() const
{
    QList<GraphObject*> objects;
    for (int r = 0; r < layerModel->rowCount(); ++r)
        collectObjects(layerModel->item(r, 0), objects);
    int n = 0;
    // Adds one per object on the map, however many primitives it has there.
    for (GraphObject* object : qAsConst(objects))
        n += object->isOn(mapObject1()) ? 1 : 0;
    return n;
}

int FakeOperative::primitivesInRegion() const
{
    // Counts what the map region itself holds, so it also includes primitives whose object is not
    // in this tree. Without a region the result is 0.
    int n = 0;
    if (MapQt::MapRegion* r = mapRegion())
        for (MapQt::MapLayer* layer : qAsConst(r->layers))
            for (MapQt::MapObject* mo : qAsConst(layer->objects))
                n += mo->primitives.size();
    return n;
}

int FakeOperative::treeItems() const
{
    int n = 0;
    for (int r = 0; r < layerModel->rowCount(); ++r)
        n += countItems(layerModel->item(r, 0));
    return n;
}

// Gives one line per top row with its direct children only: layer A with p added and q changed
// reads "A: p+ q*". Other kinds get no mark.
QStringList FakeOperative::treeText() const
{
    QStringList lines;
    for (int r = 0; r < layerModel->rowCount(); ++r) {
        QStandardItem* layer = layerModel->item(r, 0);
        QString line = layer->text() + QLatin1Char(':');
        for (int c = 0; c < layer->rowCount(); ++c) {
            QStandardItem* item = layer->child(c, 0);
            line += QLatin1Char(' ') + item->text();
            const int kind = item->data(RoleModKind).toInt();
            if (kind == ModAdded)
                line += QLatin1Char('+');
            else if (kind == ModChanged)
                line += QLatin1Char('*');
        }
        lines << line;
    }
    return lines;
}

namespace {
// Tests the item before its children, top to bottom, so the first of several equal names wins.
QStandardItem* findNamed(QStandardItem* item, const QString& name)
{
    if (item->text() == name)
        return item;
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* found = findNamed(item->child(r, 0), name))
            return found;
    return nullptr;
}
} // namespace

QStandardItem* FakeOperative::itemNamed(const QString& name) const
{
    for (int r = 0; r < layerModel->rowCount(); ++r)
        if (QStandardItem* found = findNamed(layerModel->item(r, 0), name))
            return found;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

FakeAddCommand::FakeAddCommand(FakeOperative* v, QStandardItem* layer, const GraphObData& d)
    : ViewerCommand(v, layer)
    , layerKey(v->itemKey(layer))
    , data(d)
    , kept(v)
{
    setText(QStringLiteral("Add %1").arg(d.desc));
}

void FakeAddCommand::redo()
{
    QStandardItem* layer = viewer->itemByKey(layerKey);
    if (!layer)
        return;
    // Only the first redo makes the row. Later ones put back the row that undo() took, with the
    // same record, so a new object is not made each time.
    if (!made) {
        made = true;
        key = viewer->itemKey(viewer->insertGObjItem(&data, layer));
    } else {
        kept.putBack(layer, row);
    }
    prepare();
    viewer->fixModifications(ModAdded, item);
}

void FakeAddCommand::undo()
{
    prepare();
    if (!item)
        return;
    // Read before take(), since an item outside the tree has no row number.
    row = item->row();
    kept.take(item);
}

FakeDeleteCommand::FakeDeleteCommand(FakeOperative* v, QStandardItem* target, bool backLast)
    : ViewerCommand(v, target)
    , parentKey(v->itemKey(target ? target->parent() : nullptr))
    , kept(v)
    , last(backLast)
{
    GraphObject* object = itemRecord<GraphObject>(target, RoleGraphObject);
    // Kept from the start, because redo() needs the id after the row has left the tree.
    id = object ? object->id : 0;
    setText(QStringLiteral("Delete %1").arg(object ? object->desc : QString()));
}

void FakeDeleteCommand::redo()
{
    prepare();
    if (!item)
        return;
    kept.take(item);
    // The deletion is noted by id with a null item, as there is no row left to mark.
    viewer->appendModifications(ModDeleted, id, nullptr);
}

void FakeDeleteCommand::undo()
{
    QStandardItem* parent = viewer->itemByKey(parentKey);
    // With `last` the row returns behind its siblings, otherwise to where it was: taken from row 1
    // with three rows left, it goes to 3 or to 1. A null parent means the top level.
    const int at = last ? (parent ? parent->rowCount() : viewer->treeModel()->rowCount()) : kept.takenRow();
    QStandardItem* back = kept.putBack(parent, at);
    if (!back)
        return;
    // Runs once the row is back in the tree, and fixModifications() then gets prevKind in place of
    // the deletion.
    prepare();
    viewer->fixModifications(prevKind, item);
}
