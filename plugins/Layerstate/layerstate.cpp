// Layerstate: construction, the tree and its objects, the property table, the tool actions and
// the map binding. The save body and its answer are in layerstate_save.cpp.
#include "plugins/Layerstate/layerstate.h"

#include <QAction>
#include <QDataStream>
#include <QMenu>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <climits>

#include "common/operative/geocalctools.h"
#include "plugins/Layerstate/addgobjcommand.h"
#include "plugins/Layerstate/deletegobjcommand.h"
#include "plugins/Layerstate/graphobeditor.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/keptrow.h"
#include "plugins/operative/panproperties.h"

// The tool pictures live in a static library: their registration must be asked for.
static void initLayerstateResources()
{
    // A static local is initialised once, so further instances don't register the pictures again.
    static const bool done = [] {
        Q_INIT_RESOURCE(layerstate);
        return true;
    }();
    Q_UNUSED(done);
}

Layerstate::Layerstate()
{
    initLayerstateResources();
    saveCommand = "Fix_graphobjects";
    // Needs the undo stack of the base class, and must exist before the final reset, which goes
    // through setupPropEdit and uses the editor without a check.
    editor = new GraphObEditor(this);
    connect(mainView, &QTreeView::doubleClicked, this, &Layerstate::onMainItemDblClicked);
    blockMainItemChanged(false);

    menu = new QMenu;
    for (int type : {GraphObData::IconText, GraphObData::Circle, GraphObData::Line, GraphObData::Polygone})
        menu->addAction(createMenuAct(type));

    actAdd = panProperties->addToolAction(tr("Add"), QStringLiteral(":/icon/resource/add.png"), SLOT(onAddClicked()));
    actAdd->setMenu(menu);
    actDel = panProperties->addToolAction(tr("Del"), QStringLiteral(":/icon/resource/delete.png"), SLOT(onDelClicked()));
    panProperties->toolBar()->addSeparator();
    actAddNode = panProperties->addToolAction(tr("Add node"), QStringLiteral(":/icon/resource/add_point.png"), nullptr);
    actAddNode->setCheckable(true);
    // The two node tools are switches, so they are connected through toggled and not through a
    // clicked slot; unchecking one is an event as well and brings the move mode back.
    connect(actAddNode, &QAction::toggled, this, &Layerstate::onAddNodeToggled);
    actDelNode = panProperties->addToolAction(tr("Del node"), QStringLiteral(":/icon/resource/delete_point.png"), nullptr);
    actDelNode->setCheckable(true);
    connect(actDelNode, &QAction::toggled, this, &Layerstate::onDelNodeToggled);
    panProperties->toolBar()->addSeparator();
    actShiftUp = panProperties->addToolAction(tr("Shift up"), QStringLiteral(":/icon/resource/up.png"), SLOT(onShiftUpClicked()));
    actShiftDown = panProperties->addToolAction(tr("Shift down"), QStringLiteral(":/icon/resource/down.png"), SLOT(onShiftDownClicked()));
    for (QAction* a : {actAdd, actDel, actAddNode, actDelNode, actShiftUp, actShiftDown})
        a->setEnabled(false);
    actShiftUp->setVisible(false);
    actShiftDown->setVisible(false);

    // Comes last because it touches the editor and all the tool actions set up above.
    reset();
}

Layerstate::~Layerstate()
{
    // The editor must let go of its object and the tree must be emptied while the editor still
    // exists.
    reset();
    delete editor;
    editor = nullptr;
    delete menu;
}

// The template is a static member of the add command, so every instance shares one: properties
// edited in one are used for the next object added in another.
GraphObData& Layerstate::objectTemplate()
{
    return AddGObjCommand::gobjData;
}

QAction* Layerstate::createMenuAct(int type)
{
    auto* a = new QAction(GraphObject::typeName(type), this);
    a->setData(type);
    connect(a, &QAction::triggered, this, &Layerstate::onTypeSelected);
    return a;
}

QAction* Layerstate::toolAction(const QString& text) const
{
    for (QAction* a : {actAdd, actDel, actAddNode, actDelNode, actShiftUp, actShiftDown})
        if (a->text() == text)
            return a;
    return nullptr;
}

void Layerstate::reset()
{
    // The editor holds a plain pointer to an object of the tree, so it is released before the tree
    // is cleared. It also comes before the stack is cleared, since that can signal the editor to
    // drop its preview on the object.
    if (editor)
        editor->setWorkGObj(nullptr);
    undoStack->clear();
    // Temporary ids start over: the next new object gets -1.
    maxGObjId = 0;
    panProperties->saveAction()->setEnabled(false);
    // Only this plug-in's primitives leave the shared map objects.
    takeTreeOffMaps(nullptr);
    setupPropEdit(nullptr);
    clearTree();
    layerModel->setColumnCount(1);
    layerModel->setHorizontalHeaderLabels({tr("Graphic layers/objects")});
    lastClickedIndex = mainView->currentIndex();
    serverCopies.clear();
    sentCopies.clear();
    sentDeletes.clear();
}

void Layerstate::reload()
{
    // The check marks are saved before the request, because the answer rebuilds the tree; readTree
    // restores them at its end.
    saveListCheckedItem(nullptr);
    queryToServer(QByteArrayLiteral("Get_tree_graphobj"), QByteArray());
}

void Layerstate::handlerAnswer(QString& command, QDataStream& data)
{
    if (command == QLatin1String("Get_tree_graphobj"))
        readTree(data);
    else if (command == QLatin1String("Fix_graphobjects"))
        saved(data);
}

void Layerstate::readTree(QDataStream& data)
{
    // With edits that would be lost, the answer is left unread and the tree stays as it is.
    if (treeWouldDropEdits())
        return;
    RepaintHold hold(this);
    // Building the tree changes many items; without the block each change would be handled as if
    // the operator had made it.
    blockMainItemChanged(true);
    reset();
    forgetEdits();
    buildMainTree(data);
    // The copies are taken straight after building, before any edit can touch the objects. They
    // are what kindOf later compares with.
    for (int r = 0; r < layerModel->rowCount(); ++r)
        rememberServerCopies(layerModel->item(r, 0));
    mainView->expandAll();
    onCollapseClicked();
    blockMainItemChanged(false);
    restoreListCheckedItem(true, nullptr);
}

// Walks the subtree and stores a copy by value of each object's data under its id, so later edits
// of the object leave the copy alone. Should an id occur twice, the last one met stays.
void Layerstate::rememberServerCopies(QStandardItem* item)
{
    if (!item)
        return;
    if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject))
        serverCopies.insert(object->id, GraphObData(*object));
    for (int r = 0; r < item->rowCount(); ++r)
        rememberServerCopies(item->child(r, 0));
}

// Derives the mark from the object's present state. An id of -1 is always ModAdded; id 7 with a
// server copy is ModNone while equal to it and ModChanged after a move; id 7 without a copy, as
// after a saved delete, is ModAdded.
int Layerstate::kindOf(const GraphObject* object) const
{
    if (!object)
        return ModNone;
    const auto it = serverCopies.constFind(object->id);
    if (object->id <= 0 || it == serverCopies.constEnd())
        return ModAdded;
    return *it == static_cast<const GraphObData&>(*object) ? ModNone : ModChanged;
}

void Layerstate::fixModifications(int kind, QStandardItem* item)
{
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (!object)
        return;
    if (kind == ModDeleted) {
        // Only what the server holds needs deleting there.
        if (serverCopies.contains(object->id))
            appendModifications(ModDeleted, object->id, item);
        return;
    }
    // The kind follows from the server's copy, whichever command asked: an undo back to the saved
    // form is no change, an object whose delete was saved is new again.
    appendModifications(kindOf(object), object->id, item);
    // Passing the item's own check state refreshes its text and drawing without changing whether
    // it is shown.
    reviewItem(item, item->checkState() == Qt::Checked);
}

void Layerstate::reviewItem(QStandardItem* item, bool show)
{
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (!object)
        return;
    // prepareMainItem writes to the item, and that must not count as an edit by the operator.
    blockMainItemChanged(true);
    object->prepareMainItem(item);
    blockMainItemChanged(false);
    if (isBound() && object1) {
        object->showhideViewPrimitivies(object1, show ? GraphObject::ShowNormal : GraphObject::ShowHidden);
        repaintMap();
    }
}

// Both add and delete commands take rows out through here. The delete is marked while the item is
// still in the tree, the editor lets go of the object if it was working on it, and only then does
// the row move into the kept row, which must stay alive for as long as it is needed for putting
// back. Rows without an object are left alone.
void Layerstate::takeRow(QStandardItem* item, KeptRow* kept)
{
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    if (!object)
        return;
    fixModifications(ModDeleted, item);
    if (object == editor->workGObj())
        editor->setWorkGObj(nullptr);
    reviewItem(item, false);
    // Kept out of the tree it must sit on no map object (any window's).
    object->takeOffMaps();
    // Read before the take, since afterwards the item has no parent. The selection falls back to
    // this layer.
    QStandardItem* layer = item->parent();
    kept->take(item);
    select(layer ? layer->index() : QModelIndex());
}

// Returns null and changes nothing if the layer is no longer in the tree or no row is out. The row
// goes to the end of the layer, not to its former position.
QStandardItem* Layerstate::putRowBack(const ItemKey& layerKey, KeptRow* kept)
{
    QStandardItem* layer = itemByKey(layerKey);
    if (!layer || !kept->isOut())
        return nullptr;
    QStandardItem* back = kept->putBack(layer, layer->rowCount());
    select(back->index());
    // ModAdded only asks for a new mark; kindOf decides it. An object deleted and restored without
    // a save in between compares equal to its server copy and ends as ModNone.
    fixModifications(ModAdded, back);
    return back;
}

QString Layerstate::nextNewName(int type) const
{
    // One past the highest number any object of the tree already carries under that name.
    int highest = 0;
    std::function<void(QStandardItem*)> scan = [&](QStandardItem* item) {
        if (!item)
            return;
        if (const GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject)) {
            // Cuts the digit and the closing bracket off the name numbered 0, leaving the part in
            // front of the number. If that name were "X[0]", the prefix would be "X[", and "X[12]"
            // would yield 5 - 2 - 1 = 2 characters, "12". Names with anything but a number there
            // are passed over.
            const QString prefix = GraphObject::numberedName(type, 0).chopped(2);
            if (object->type == type && object->desc.startsWith(prefix) && object->desc.endsWith(QLatin1Char(']'))) {
                bool ok = false;
                const int n = object->desc.mid(prefix.size(), object->desc.size() - prefix.size() - 1).toInt(&ok);
                if (ok)
                    highest = qMax(highest, n);
            }
        }
        for (int r = 0; r < item->rowCount(); ++r)
            scan(item->child(r, 0));
    };
    for (int r = 0; r < layerModel->rowCount(); ++r)
        scan(layerModel->item(r, 0));
    // Gaps are not filled: with 1 and 4 in use, the next number is 5. If none is in use, it is 1.
    return GraphObject::numberedName(type, highest + 1);
}

QModelIndex Layerstate::add(const QModelIndex& index, GraphObData* data)
{
    // The click may have been in any column, but the records sit on column 0. From an object's row
    // the next step goes up to its layer, so the new object becomes a sibling.
    QModelIndex layerIndex = index.sibling(index.row(), 0);
    QStandardItem* at = layerModel->itemFromIndex(layerIndex);
    if (at && itemRecord<GraphObject>(at, RoleGraphObject)) {
        layerIndex = layerIndex.parent();
        at = layerModel->itemFromIndex(layerIndex);
    }
    // New objects get the negative ids -1, -2 and so on, which can't meet the positive ids of the
    // server and make kindOf report them as added. The id and the name are written into the
    // caller's data.
    if (data->id == 0)
        data->id = -(++maxGObjId);
    if (data->desc.isEmpty())
        data->desc = nextNewName(data->type);
    QModelIndex result;
    // Without a layer to hold the object nothing is inserted, and the caller gets an invalid
    // index.
    if (at && !itemRecord<GraphObject>(at, RoleGraphObject)) {
        blockMainItemChanged(true);
        QStandardItem* item = insertGObjItem(data, at);
        blockMainItemChanged(false);
        if (item)
            result = item->index();
    }
    select(result);
    return result;
}

void Layerstate::setupPropEdit(QStandardItem* item)
{
    GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject);
    // No item, or an item without the edit right, disables the tools. A layer with the right
    // allows adding only; the other tools also need an object.
    const bool editable = item && (item->data(RoleRights).toUInt() & RightEditable);
    editor->setWorkGObj(object);
    actAdd->setEnabled(editable);
    for (QAction* a : {actDel, actAddNode, actDelNode, actShiftUp, actShiftDown})
        a->setEnabled(editable && object);
    {
        // Unchecking would otherwise fire the toggled slots, which start the move mode, even on an
        // object the operator may not edit.
        const QSignalBlocker quietAdd(actAddNode);
        const QSignalBlocker quietDel(actDelNode);
        actAddNode->setChecked(false);
        actDelNode->setChecked(false);
    }
    QTableView* view = panProperties->view();
    // Delegates are set per row for the previous object's properties, so they are taken off before
    // another object lays out the table.
    for (int r = 0; r < panProperties->model()->rowCount(); ++r)
        view->setItemDelegateForRow(r, nullptr);
    if (object) {
        object->preparePropsTable(view);
        // The map edits only what the operator may edit.
        if (editable)
            editor->startMoveMode();
    } else {
        panProperties->model()->removeRows(0, panProperties->model()->rowCount());
    }
}

void Layerstate::changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    GraphObject* object = itemRecord<GraphObject>(layerModel->itemFromIndex(mainIndex.sibling(mainIndex.row(), 0)),
                                                  RoleGraphObject);
    if (!object)
        return;
    object->changeProperty(propIndex, value);
    // The edited properties become the template, so the next object added from the type menu
    // starts with them.
    objectTemplate().props = object->props;
}

void Layerstate::onMainItemDblClicked(const QModelIndex& index)
{
    GraphObject* object = itemRecord<GraphObject>(layerModel->itemFromIndex(index.sibling(index.row(), 0)),
                                                  RoleGraphObject);
    if (!object)
        return;
    // The limits start reversed; a value still at its start after the call means that the object
    // gave no coordinates, and the map then stays where it is.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    object->getCoordsMinMax(minX, minY, maxX, maxY);
    if (minX == INT_MAX || minY == INT_MAX || maxX == INT_MIN || maxY == INT_MIN || !isBound())
        return;
    const int active = map->GetActiveMap(mapIndex);
    // A single point has no extent to fit a scale to, so the map is only centred on it.
    if (minX != maxX || minY != maxY)
        map->SetScale(GeoCalcTools::CalculateScale(QPoint(minX, minY), QPoint(maxX, maxY)), mapIndex, active);
    // Half the distance is added to the minimum: 100 to 300 gives 100 + 100 = 200. Adding two
    // large coordinates of the same sign first could overflow.
    map->SetMapCoordinate(minX + (maxX - minX) / 2, minY + (maxY - minY) / 2, mapIndex, active);
}

void Layerstate::pushAdd(int type)
{
    // The stack owns the command and runs its redo at once, so the object is in the tree when this
    // returns.
    undoStack->push(new AddGObjCommand(this, GraphObData::GraphObTypes(type)));
}

void Layerstate::onAddClicked()
{
    const QModelIndex current = mainView->currentIndex();
    GraphObject* object = itemRecord<GraphObject>(layerModel->itemFromIndex(current.sibling(current.row(), 0)),
                                                  RoleGraphObject);
    // The plain button makes another object like the current one, with its type and properties. On
    // a layer's row there is nothing to copy, and the type menu is the way to add.
    if (!object)
        return;
    objectTemplate().props = object->props;
    pushAdd(object->type);
}

void Layerstate::onTypeSelected()
{
    auto* a = qobject_cast<QAction*>(sender());
    if (!a || !mainView->currentIndex().isValid())
        return;
    pushAdd(a->data().toInt());
}

void Layerstate::onDelClicked()
{
    const QModelIndex current = mainView->currentIndex();
    if (!itemRecord<GraphObject>(layerModel->itemFromIndex(current.sibling(current.row(), 0)), RoleGraphObject))
        return;
    // The command takes no target: it works on the current row, which is why that row is checked
    // here just before.
    undoStack->push(new DeleteGObjCommand(this));
}

void Layerstate::onAddNodeToggled(bool on)
{
    if (on) {
        // Must come before the editor starts: unchecking the other tool fires its slot, which
        // starts the move mode, and startAddNode then replaces that. In the opposite order the
        // move mode would win while this tool looks active.
        actDelNode->setChecked(false);
        editor->startAddNode();
    } else {
        editor->startMoveMode();
    }
}

void Layerstate::onDelNodeToggled(bool on)
{
    if (on) {
        // Same order as in onAddNodeToggled, for the same reason.
        actAddNode->setChecked(false);
        editor->startDelNode();
    } else {
        editor->startMoveMode();
    }
}

void Layerstate::onShiftUpClicked()
{
    shift(mainView->currentIndex(), -1);
}

void Layerstate::onShiftDownClicked()
{
    shift(mainView->currentIndex(), 1);
}

// Swaps the records of two neighbouring rows and leaves the items in place. A delta of -1 on row 0
// asks for row -1, which has no item, so nothing happens; the same holds below the last row.
void Layerstate::shift(const QModelIndex& index, int delta)
{
    const QModelIndex first = index.sibling(index.row(), 0);
    QStandardItem* a = layerModel->itemFromIndex(first);
    QStandardItem* b = layerModel->itemFromIndex(first.sibling(first.row() + delta, 0));
    if (!a || !b || !itemRecord<GraphObject>(a, RoleGraphObject))
        return;
    blockMainItemChanged(true);
    const QVariant objectA = a->data(RoleGraphObject);
    a->setData(b->data(RoleGraphObject), RoleGraphObject);
    b->setData(objectA, RoleGraphObject);
    // The texts follow their objects.
    for (QStandardItem* item : {a, b})
        if (GraphObject* object = itemRecord<GraphObject>(item, RoleGraphObject))
            object->prepareMainItem(item);
    blockMainItemChanged(false);
    // The object now sits in the other row, and the selection goes with it.
    mainView->setCurrentIndex(b->index());
}

void Layerstate::ChangeActiveMapModel(int index)
{
    // Done before the base class switches, while the editor can still reach the old map's editing
    // object and empty it.
    editor->setWorkGObj(nullptr);
    OperativeBase::ChangeActiveMapModel(index);
    const QModelIndex shown = lastClickedIndex;
    // Emptied before the click is replayed, so the handler can't find the same row as the one last
    // clicked; the replay sets the row up again for the new map.
    lastClickedIndex = QModelIndex();
    onMainItemClicked(shown);
}
