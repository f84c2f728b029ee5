// Routeplan: construction, the answers, the tree's rules and the property tables.
#include "plugins/Routeplan/routeplan.h"

#include "plugins/Routeplan/routeplanproperties.h"
#include "plugins/Routeplan/routeplanprotocol.h"
#include "plugins/Routeplan/routeplansections.h"
#include "plugins/Routeplan/routeplantime.h"
#include "plugins/operative/dialoglistobjects.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/cmbboxdelegateonstrlist.h"
#include "plugins/operative/graphics/lineeditdelegate.h"
#include "plugins/operative/panproperties.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>

namespace {
// One past RowDelay, the number of rows whose delegates setupPropEdit clears. A section row placed
// after RowDelay with a delegate of its own would have to be counted here too.
const int kSectionRows = RouteplanProperties::RowDelay + 1;
} // namespace

Routeplan::Routeplan()
    : objsDialog(new DialogListObjects)
    , gobjDialog(new DialogSelectGraphObj)
    , contextMenu(new QMenu)
    , typeNames(RouteplanProperties::typeNames())
{
    // Must equal the command name tested in handlerAnswer, or the answer to a save would not reach
    // settleRuleSave.
    saveCommand = "Fix_routes";

    actShowOnMap = contextMenu->addAction(tr("Show on map"), this, &Routeplan::onShowOnMap);
    actShowOnMap->setCheckable(true);
    contextMenu->addSeparator();
    // Both check actions share one slot; their data, 0 for off and 1 for on, tells them apart.
    QAction* off = contextMenu->addAction(tr("Set check off"), this, &Routeplan::onSetCheckMode);
    off->setData(0);
    QAction* on = contextMenu->addAction(tr("Set check on"), this, &Routeplan::onSetCheckMode);
    on->setData(1);

    mainView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mainView, &QTreeView::customContextMenuRequested, this, &Routeplan::onContextMenuRequested);
    connect(mainView, &QTreeView::doubleClicked, this, &Routeplan::onMainItemDblClicked);
    blockMainItemChanged(false);

    // Makes a toolbar button that starts disabled until setActions enables it. The object name is
    // the key toolAction searches by, so it must stay untranslated.
    auto tool = [this](const QString& text, const char* name, const char* icon, void (Routeplan::*slot)()) {
        auto* a = new QAction(QIcon(QLatin1String(icon)), text, panProperties);
        a->setToolTip(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        panProperties->toolBar()->addAction(a);
        a->setEnabled(false);
        return a;
    };
    actAddRoute = tool(tr("Add route"), "addRoute", ":/icon/resource/add.png", &Routeplan::onAddRouteClicked);
    actAddSect = tool(tr("Add section"), "addSection", ":/icon/resource/add.png", &Routeplan::onAddSectClicked);
    actDelRoute = tool(tr("Del route"), "delRoute", ":/icon/resource/delete.png", &Routeplan::onDelRouteClicked);
    actDelSect = tool(tr("Del section"), "delSection", ":/icon/resource/delete.png", &Routeplan::onDelSectClicked);
    actSelObjs = tool(tr("Select objects"), "selectObjects", ":/icon/resource/vybor.png", &Routeplan::onSelObjsClicked);
    actSelGObj = tool(tr("Select graphic objects"), "selectGraphObjects", ":/icon/resource/vybor.png", &Routeplan::onSelGObjClicked);
    for (QAction* a : {actAddRoute, actDelRoute, actDelSect, actSelObjs, actSelGObj})
        a->setVisible(false);

    connect(objsDialog, &QDialog::accepted, this, &Routeplan::onSelObjsAccepted);
    connect(gobjDialog, &QDialog::accepted, this, &Routeplan::onSelGObjAccepted);

    // The delegate is given the address of typeNames, so the list is a member that lives as long
    // as the page.
    typeDelegate = new CmbBoxDelegateOnStrList(&typeNames, this);
    timeDelegate = new LineEditDelegate(RouteplanTime::editMask(), this);
    // Comes last because reset reaches setActions through setupPropEdit, and that uses all six
    // tool actions.
    reset();
}

Routeplan::~Routeplan()
{
    // The dialogs' graphic objects leave the map before the base lets the map go.
    delete objsDialog;
    delete gobjDialog;
    delete contextMenu;
    clearTree();
}

void Routeplan::closeEvent(QCloseEvent* event)
{
    objsDialog->close();
    gobjDialog->close();
    // The sections shown are the dialog's objects: off the maps before the maps go.
    RouteplanSections::takeOffMaps(gobjDialog);
    OperativeBase::closeEvent(event);
}

// Gives null for a name that none of the six actions carries.
QAction* Routeplan::toolAction(const QString& name) const
{
    for (QAction* a : {actAddRoute, actAddSect, actDelRoute, actDelSect, actSelObjs, actSelGObj})
        if (a->objectName() == name)
            return a;
    return nullptr;
}

// Leaves an empty tree with two columns, layers and sections in the first and the check mode in
// the second. The null item empties the property table and puts the actions in their
// nothing-selected state.
void Routeplan::reset()
{
    clearTree();
    layerModel->setColumnCount(2);
    layerModel->setHorizontalHeaderLabels({tr("Graphic layers/rules"), tr("Check Mode")});
    lastClickedIndex = QModelIndex();
    setupPropEdit(nullptr);
}

void Routeplan::reload()
{
    saveListCheckedItem(nullptr);
    // Both requests are only sent here; handlerAnswer fills the tree and the dialog from the
    // answers.
    queryToServer(QByteArrayLiteral("Get_tree_rulecheck"), QByteArray());
    queryToServer(QByteArrayLiteral("Get_tree_graphobj"), QByteArray());
}

void Routeplan::handlerAnswer(QString& command, QDataStream& data)
{
    if (command == QLatin1String("Get_tree_rulecheck")) {
        readTree(data);
    } else if (command == QLatin1String("Get_tree_graphobj")) {
        // The dialog's objects are what the checked rules show: shown again once renewed.
        renewGraphObjects(gobjDialog, data);
    } else if (command == QLatin1String("Fix_routes")) {
        settleRuleSave(data);
    } else if (command == QLatin1String("Set_check_mode")) {
        readCheckModeAnswer(data);
    } else if (command == QLatin1String("Every_sections_state")) {
        readSectionStates(data);
    }
}

void Routeplan::readTree(QDataStream& in)
{
    readTreeAnswer(in, [this] {
        // The columns are measured while all branches are open, so that their widths also fit the
        // nested rows; the tree is collapsed afterwards.
        mainView->expandAll();
        mainView->resizeColumnToContents(0);
        mainView->resizeColumnToContents(1);
        onCollapseClicked();
    });
}

void Routeplan::readExtData(QStandardItem* layer, QDataStream& in)
{
    // A flag precedes the rule in the stream. A layer without a rule has just the flag, and
    // nothing more may be read for it.
    bool has = false;
    in >> has;
    if (!has || in.status() != QDataStream::Ok)
        return;
    // Starts as null so that the delete below is harmless if the read fails before a rule is made.
    RouteData* rule = nullptr;
    in >> rule;
    if (in.status() != QDataStream::Ok) {
        // A rule cut short is no rule; the tree reader stops at the stream's end.
        delete rule;
        return;
    }
    keepLoadedRule(rule);
    insertExtData(layer, rule);
}

// The item holds only a pointer to the rule. Section rows are appended in the order of the rule's
// list.
void Routeplan::insertExtData(QStandardItem* layer, RouteData* rule)
{
    layer->setData(recordValue(rule), RoleRouteData);
    setCheckModeCell(layer, rule);
    for (RouteSectionData* s : qAsConst(rule->sections))
        makeSectionItem(layer, s);
}

void Routeplan::setCheckModeCell(QStandardItem* layer, const RouteData* rule)
{
    // A top-level layer has no parent item, so its cell is reached through the model. The layer
    // must already be in the tree, as the cell is found by the layer's row number.
    QStandardItem* parent = layer->parent();
    const int row = layer->row();
    QStandardItem* cell = parent ? parent->child(row, 1) : layerModel->item(row, 1);
    if (!cell) {
        cell = itemPrototype->clone();
        if (parent)
            parent->setChild(row, 1, cell);
        else
            layerModel->setItem(row, 1, cell);
    }
    // A null rule blanks the cell but leaves it in place.
    cell->setText(rule ? checkMode2str(rule) : QString());
}

QStandardItem* Routeplan::makeSectionItem(QStandardItem* ruleItem, RouteSectionData* s)
{
    QStandardItem* item = itemPrototype->clone();
    item->setText(s->desc);
    item->setData(0, RoleGraphObject);
    // No rule is set on a section row: ruleItemOf, setupPropEdit and changePropValue test for a
    // rule first and would otherwise take the row for a layer.
    item->setData(0, RoleRouteData);
    item->setData(recordValue(s), RoleSectionData);
    // Layer id and rights are copied from the rule's item, so they can be read from the section
    // row directly.
    item->setData(ruleItem->data(RoleLayerId), RoleLayerId);
    item->setData(ruleItem->data(RoleRights), RoleRights);
    // Appended once all its data is set, so the model does not report each setting as a change.
    // The rule's item owns the row from here on.
    ruleItem->appendRow(item);
    return item;
}

qint64 Routeplan::getUniqueIdItem(QStandardItem* item)
{
    // A layer without a rule and a section row both give 0.
    RouteData* rule = itemRecord<RouteData>(item, RoleRouteData);
    return rule ? rule->id : 0;
}

OperativeBase::ItemKey Routeplan::itemKey(QStandardItem* item) const
{
    ItemKey key;
    return RouteplanSections::keyOf(item, &key) ? key : OperativeBase::itemKey(item);
}

// A section climbs one level to its parent, a layer with a rule is returned as it is, and null or
// a layer without a rule gives null.
QStandardItem* Routeplan::ruleItemOf(QStandardItem* item)
{
    if (item && !itemRecord<RouteData>(item, RoleRouteData) && itemRecord<RouteSectionData>(item, RoleSectionData))
        item = item->parent();
    return item && itemRecord<RouteData>(item, RoleRouteData) ? item : nullptr;
}

QStandardItem* Routeplan::currentMainItem() const
{
    const QModelIndex current = mainView->currentIndex();
    // Moves to column 0, where the records are, so a click in the check mode column still finds
    // the layer. With no current row the result is null.
    return layerModel->itemFromIndex(current.sibling(current.row(), 0));
}

void Routeplan::fixModifications(int kind, QStandardItem* item)
{
    // A change to a section is recorded against its rule, since rules are what the save sends. An
    // item without a rule records nothing.
    if (QStandardItem* ruleItem = ruleItemOf(item))
        appendModifications(kind, itemRecord<RouteData>(ruleItem, RoleRouteData)->id, ruleItem);
}

// Walks the tree depth first, writes the new and changed rules and returns whether anything was
// written.
bool Routeplan::sendChanges(QStandardItem* item, QDataStream& out)
{
    bool written = false;
    if (RouteData* rule = itemRecord<RouteData>(item, RoleRouteData)) {
        const int kind = item->data(RoleModKind).toInt();
        // A negative id counts as new whatever the recorded kind. The rule takes its layer's id:
        // one with id -3 on layer 12 becomes 12 and is written after the number 12, while a
        // changed rule is written after 0.
        if (kind == ModAdded || rule->id < 0) {
            rule->id = item->data(RoleLayerId).toInt();
            out << qint32(rule->id) << static_cast<const RouteData*>(rule);
            keepSentRule(rule);
            written = true;
        } else if (kind == ModChanged) {
            out << qint32(0) << static_cast<const RouteData*>(rule);
            keepSentRule(rule);
            written = true;
        }
    }
    // The recursive call stands to the left of the "or", so each child is visited even when
    // something has been written already; the other way round, later children would be skipped.
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* child = item->child(r, 0))
            written = sendChanges(child, out) || written;
    return written;
}

void Routeplan::setActions(bool rule, bool section)
{
    // With neither a rule nor a section selected, "Add route" is the one enabled action, and "Del
    // route" is shown but disabled.
    const bool none = !rule && !section;
    actAddRoute->setEnabled(none);
    actAddRoute->setVisible(none);
    actDelRoute->setVisible(none);
    for (QAction* a : {actAddSect, actDelRoute, actDelSect, actSelObjs, actSelGObj})
        a->setEnabled(!none);
    actAddSect->setVisible(!none);
    actDelSect->setVisible(!none);
    // The rule is tested first and shows the rule's own actions, a section shows its own, and "Add
    // section" serves both.
    if (rule) {
        actDelRoute->setVisible(true);
        actSelObjs->setVisible(true);
        actDelSect->setVisible(false);
        actSelGObj->setVisible(false);
    } else if (section) {
        actDelSect->setVisible(true);
        actSelGObj->setVisible(true);
        actDelRoute->setVisible(false);
        actSelObjs->setVisible(false);
    }
}

void Routeplan::setupPropEdit(QStandardItem* item)
{
    RouteData* rule = itemRecord<RouteData>(item, RoleRouteData);
    // A section is looked for only when the item has no rule, so at most one of the two is set.
    RouteSectionData* section = rule ? nullptr : itemRecord<RouteSectionData>(item, RoleSectionData);
    setActions(rule, section);
    QTableView* view = panProperties->view();
    // Delegates are bound to row numbers, not to contents. One left from the previous selection
    // would edit whatever property the next table has in that row.
    for (int r = 0; r < kSectionRows; ++r)
        view->setItemDelegateForRow(r, nullptr);
    QStandardItemModel* model = panProperties->model();
    // The model is filled inside fillQuietly so that filling the cells is not taken for the user's
    // edits.
    fillQuietly([&] {
        if (rule) {
            view->setItemDelegateForRow(RouteplanProperties::RowCheckType, typeDelegate);
            RouteplanProperties::prepareRule(model, rule, getObjsDesc(rule->objects));
        } else if (section) {
            view->setItemDelegateForRow(RouteplanProperties::RowTimeIn, timeDelegate);
            view->setItemDelegateForRow(RouteplanProperties::RowTimeOut, timeDelegate);
            RouteplanProperties::prepareSection(model, section);
        } else {
            model->clear();
        }
    });
}

// Only section values are checked; for a rule, or an item with neither record, any value is
// accepted.
bool Routeplan::testPropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    QStandardItem* item = layerModel->itemFromIndex(mainIndex);
    if (itemRecord<RouteData>(item, RoleRouteData) || !itemRecord<RouteSectionData>(item, RoleSectionData))
        return true;
    return RouteplanProperties::acceptsSectionValue(propIndex.row(), value);
}

void Routeplan::changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    QStandardItem* item = layerModel->itemFromIndex(mainIndex);
    QStandardItemModel* model = panProperties->model();
    if (RouteData* rule = itemRecord<RouteData>(item, RoleRouteData)) {
        RouteplanProperties::changeRule(rule, propIndex.row(), value);
        // The table is filled again from the record, so it shows what was stored and not what was
        // typed.
        fillQuietly([&] { RouteplanProperties::fillRule(model, rule, getObjsDesc(rule->objects)); });
    } else if (RouteSectionData* s = itemRecord<RouteSectionData>(item, RoleSectionData)) {
        // The table written is the one of this section: the command shows it before writing.
        RouteplanProperties::changeSection(s, propIndex.row(), value);
        fillQuietly([&] { RouteplanProperties::fillSection(model, s); });
        // The row's text follows the description. Main item changes are blocked meanwhile, so that
        // this update is not handled as an edit in the tree.
        blockMainItemChanged(true);
        item->setText(s->desc);
        blockMainItemChanged(false);
        // The section edited last becomes the template that newSection takes its settings from.
        RouteplanProperties::shortcopy(&templateSection, s);
    }
}
