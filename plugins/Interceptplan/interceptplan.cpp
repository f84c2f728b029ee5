// Interceptplan: construction, the answers, the tree's plans, the property table and the save.
#include "plugins/Interceptplan/interceptplan.h"

#include "plugins/Interceptplan/addsectperehvatcommand.h"
#include "plugins/Interceptplan/deletesectperehvatcommand.h"
#include "plugins/Routeplan/routeplansections.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/panmain.h"
#include "plugins/operative/panproperties.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {
const char* const kBarStyle =
    " QToolBar {  background-color: qlineargradient(spread:reflect, x1:0.995494, y1:1, x2:1, y2:0.159, stop:0 "
    "rgba(61, 61, 61, 255), stop:1 rgba(225, 225, 225, 255)); } ";
} // namespace

Interceptplan::Interceptplan()
    : selectDialog(new DialogSelectGraphObj)
{
    saveCommand = "Fix_routes";

    modeToolBar = new QToolBar;
    modeToolBar->setStyleSheet(QLatin1String(kBarStyle));
    modeToolBar->setIconSize(QSize(32, 32));
    panMain->panelLayout()->addWidget(modeToolBar);
    onOffAction = new QAction(QIcon(), tr("On"), this);
    onOffAction->setToolTip(tr("Set mode"));
    onOffAction->setObjectName(QStringLiteral("onOff"));
    modeToolBar->addAction(onOffAction);
    connect(onOffAction, &QAction::triggered, this, &Interceptplan::onSetOnOff);

    connect(mainView, &QTreeView::doubleClicked, this, &Interceptplan::onMainItemDblClicked);
    blockMainItemChanged(false);

    auto tool = [this](const QString& text, const char* name, const char* icon, void (Interceptplan::*slot)()) {
        auto* a = new QAction(QIcon(QLatin1String(icon)), text, panProperties);
        a->setToolTip(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, slot);
        panProperties->toolBar()->addAction(a);
        return a;
    };
    addSectAction = tool(tr("Add section"), "addSection", ":/icon/resource/add.png", &Interceptplan::onAddSectClicked);
    delSectAction = tool(tr("Del section"), "delSection", ":/icon/resource/delete.png", &Interceptplan::onDelSectClicked);
    delSectAction->setEnabled(false);
    selGObjAction = tool(tr("Select graphic objects"), "selectGraphObjects", ":/icon/resource/vybor.png",
                         &Interceptplan::onSelGObjClicked);

    connect(selectDialog, &QDialog::accepted, this, &Interceptplan::onSelGObjAccepted);
    panMain->editorAction()->setChecked(false);
    panProperties->hide();

    textsLayout = new QVBoxLayout;
    mainLayout->insertLayout(1, textsLayout);
    fabulaLabel = new QLabel(tr("Fabula"));
    fabulaEdit = new QPlainTextEdit;
    resultLabel = new QLabel(tr("Result"));
    resultEdit = new QPlainTextEdit;
    // Both editors start disabled; setupPropEdit() enables them while the plan shown has modeCheck
    // 1.
    for (QPlainTextEdit* e : {fabulaEdit, resultEdit}) {
        e->setEnabled(false);
        e->setFixedHeight(60);
    }
    textsLayout->addWidget(fabulaLabel, 0, Qt::AlignBottom);
    textsLayout->addWidget(fabulaEdit, 0, Qt::AlignBottom);
    textsLayout->addWidget(resultLabel, 0, Qt::AlignBottom);
    textsLayout->addWidget(resultEdit, 0, Qt::AlignBottom);

    connect(qApp, &QApplication::focusChanged, this, &Interceptplan::saveFocusWidget);
    reset();
}

Interceptplan::~Interceptplan()
{
    // Tearing down widgets can move the focus, so the slot is cut off first and cannot run on a
    // half-destroyed page.
    disconnect(qApp, &QApplication::focusChanged, this, &Interceptplan::saveFocusWidget);
    delete selectDialog;
    // The plans are freed as plans here: the base's destructor no longer reaches the override.
    clearTree();
}

void Interceptplan::closeEvent(QCloseEvent* event)
{
    selectDialog->close();
    // The sections shown are the dialog's objects: off the maps before the maps go.
    RouteplanSections::takeOffMaps(selectDialog);
    OperativeBase::closeEvent(event);
}

QAction* Interceptplan::toolAction(const QString& name) const
{
    for (QAction* a : {addSectAction, delSectAction, selGObjAction})
        if (a->objectName() == name)
            return a;
    return nullptr;
}

void Interceptplan::reset()
{
    clearTree();
    layerModel->setColumnCount(4);
    // The order has to match enum Column: 0 name, 1 time, 2 patrol, 3 lateness.
    const QStringList headers = {tr("Name (plan/section)"), tr("Time (check on plan/close section)"), tr("Patrol"),
                                 tr("Late, minute")};
    for (int c = 0; c < headers.size(); ++c)
        layerModel->setHeaderData(c, Qt::Horizontal, headers.at(c), Qt::EditRole);
    lastClickedIndex = QModelIndex();
    setupPropEdit(nullptr);
}

void Interceptplan::reload()
{
    if (!checkWasChange())
        return;
    // If one of the text editors has the focus, moving it away fires focusChanged and so runs
    // saveFocusWidget() before the queries go out.
    if (QWidget* w = panMain->toolBar()->widgetForAction(panMain->getAction()))
        w->setFocus();
    saveListCheckedItem(nullptr);
    queryToServer(QByteArrayLiteral("Get_perehvat"), QByteArray());
    queryToServer(QByteArrayLiteral("Get_tree_graphobj"), QByteArray());
}

void Interceptplan::destroyExtData(QStandardItem* item)
{
    if (PerehvatData* plan = planOf(item)) {
        // currentPlan only borrows the pointer the tree owns, so it is cleared before the plan
        // goes.
        if (plan == currentPlan)
            currentPlan = nullptr;
        // Cleared before the delete so that the base call below finds no plan on the item and
        // cannot free it a second time.
        item->setData(0, RoleRouteData);
        delete plan;
    }
    OperativeBase::destroyExtData(item);
}

void Interceptplan::handlerAnswer(QString& command, QDataStream& data)
{
    if (command == QLatin1String("Get_perehvat")) {
        // Requests sent before the tree are answered before it; what follows it are the plans' states.
        awaited.clear();
        readTree(data);
    } else if (command == QLatin1String("Get_tree_graphobj")) {
        renewGraphObjects(selectDialog, data);
    } else if (command == QLatin1String("Fix_routes")) {
        settleRuleSave(data);
    } else if (command == QLatin1String("Set_check_mode")) {
        readCheckMode(data);
    } else if (command == QLatin1String("Update_sects_perehvat")) {
        readSectionRecords(data);
    }
}

void Interceptplan::readTree(QDataStream& in)
{
    // Every plan is shown, whatever the rights on its layer.
    setLayerRightsMask(0);
    readTreeAnswer(in, [this] {
        mainView->expandAll();
        for (int c = 0; c < 4; ++c)
            mainView->resizeColumnToContents(c);
    });
}

// Reads a presence flag, the route, then the two texts, in exactly that order. The item is touched
// only after the whole record was read without error.
void Interceptplan::readExtData(QStandardItem* item, QDataStream& in)
{
    bool has = false;
    in >> has;
    if (!has || in.status() != QDataStream::Ok)
        return;
    RouteData* route = nullptr;
    in >> route;
    QString fabula, result;
    in >> fabula >> result;
    if (in.status() != QDataStream::Ok) {
        // Nothing owns the route yet at this point, so it is freed here.
        delete route;
        return;
    }
    PerehvatData* plan = PerehvatData::fromRoute(route);
    plan->fabula = fabula;
    plan->result = result;
    keepLoadedRule(plan);
    insertExtData(item, plan);
}

QStandardItem* Interceptplan::cellOf(QStandardItem* item, int column) const
{
    if (!item)
        return nullptr;
    QStandardItem* parent = item->parent();
    return parent ? parent->child(item->row(), column) : layerModel->item(item->row(), column);
}

void Interceptplan::insertExtData(QStandardItem* item, PerehvatData* plan)
{
    // Stored as a RouteData pointer because planOf() reads it as one and casts back down; another
    // pointer type here would break that lookup.
    item->setData(recordValue(static_cast<RouteData*>(plan)), RoleRouteData);
    QStandardItem* cell = itemPrototype->clone();
    cell->setText(checkMode2str(plan));
    if (QStandardItem* parent = item->parent())
        parent->setChild(item->row(), ColTime, cell);
    else
        layerModel->setItem(item->row(), ColTime, cell);
    for (int i = 0; i < plan->sections.size(); ++i)
        appendSection(item, plan->sections.at(i), i);
}

QStandardItem* Interceptplan::appendSection(QStandardItem* planItem, RouteSectionData* section, int row)
{
    PerehvatData* plan = planOf(planItem);
    QStandardItem* name = itemPrototype->clone();
    name->setText(section->desc);
    name->setData(0, RoleGraphObject);
    // planItemOf() and changePropValue() look for a plan before a section, so a section row must
    // carry none or it would be taken for a plan.
    name->setData(0, RoleRouteData);
    name->setData(recordValue(section), RoleSectionData);
    name->setData(planItem->data(RoleLayerId), RoleLayerId);
    name->setData(planItem->data(RoleRights), RoleRights);
    QStandardItem* time = itemPrototype->clone();
    time->setData(0, RoleCloseTime);
    QStandardItem* patrol = itemPrototype->clone();
    // The patrol cell can be edited only if the plan has modeCheck 1 when the row is built.
    patrol->setEditable(plan && plan->modeCheck == 1);
    planItem->setChild(row, ColName, name);
    planItem->setChild(row, ColTime, time);
    planItem->setChild(row, ColLate, itemPrototype->clone());
    planItem->setChild(row, ColPatrol, patrol);
    return name;
}

PerehvatData* Interceptplan::planOf(QStandardItem* item)
{
    // Every RouteData this plug-in hangs on an item is a PerehvatData.
    return static_cast<PerehvatData*>(itemRecord<RouteData>(item, RoleRouteData));
}

// A plan row gives itself and a section row its parent; a layer row that has no plan yet gives
// null.
QStandardItem* Interceptplan::planItemOf(QStandardItem* item)
{
    if (item && !planOf(item) && itemRecord<RouteSectionData>(item, RoleSectionData))
        item = item->parent();
    return planOf(item) ? item : nullptr;
}

QStandardItem* Interceptplan::currentMainItem() const
{
    // Records hang on column 0, so a current cell in another column is traced back to its row's
    // first one. Without a current index the sibling is invalid and the result is null.
    const QModelIndex current = mainView->currentIndex();
    return layerModel->itemFromIndex(current.sibling(current.row(), 0));
}

qint64 Interceptplan::getUniqueIdItem(QStandardItem* item)
{
    PerehvatData* plan = planOf(item);
    return plan ? plan->id : 0;
}

OperativeBase::ItemKey Interceptplan::itemKey(QStandardItem* item) const
{
    ItemKey key;
    return RouteplanSections::keyOf(item, &key) ? key : OperativeBase::itemKey(item);
}

// Changes are booked on the plan, never on a section: a section row leads to its parent, and a row
// without a plan is left unmarked.
void Interceptplan::fixModifications(int kind, QStandardItem* item)
{
    if (QStandardItem* planItem = planItemOf(item))
        appendModifications(kind, planOf(planItem)->id, planItem);
}

bool Interceptplan::sendChanges(QStandardItem* item, QDataStream& out)
{
    bool written = false;
    if (PerehvatData* plan = planOf(item)) {
        const int kind = item->data(RoleModKind).toInt();
        // An added plan takes its layer's id, which is also written in front of it; a changed plan
        // has 0 there instead. On layer 12 an added plan is sent as 12 and the plan, and a later
        // change as 0 and the plan. A plan with id 0 counts as added whatever its kind.
        if (kind == ModAdded || plan->id == 0) {
            plan->id = item->data(RoleLayerId).toInt();
            out << qint32(plan->id) << static_cast<const RouteData*>(plan);
            keepSentRule(plan);
            written = true;
        } else if (kind == ModChanged) {
            out << qint32(0) << static_cast<const RouteData*>(plan);
            keepSentRule(plan);
            written = true;
        }
    }
    // The recursive call stands left of the ||: the other way round, the first plan written would
    // keep its later siblings from being visited.
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* child = item->child(r, 0))
            written = sendChanges(child, out) || written;
    return written;
}

// Sorts the item into section, plan or layer without a plan, then sets the actions, texts and
// table to match. For a row that fits none of these, plan stays null and the page is emptied.
void Interceptplan::setupPropEdit(QStandardItem* item)
{
    PerehvatData* plan = nullptr;
    bool isSection = false;
    if (itemRecord<RouteSectionData>(item, RoleSectionData)) {
        plan = planOf(item->parent());
        isSection = true;
    } else if ((plan = planOf(item))) {
    } else if (item && item->rowCount() == 0 && item->data(RoleLayerId).isValid()) {
        // A layer without sub-layers gets its plan when first made current; the save gives it
        // the layer's id.
        plan = PerehvatData::fromRoute(nullptr);
        // Hanging the plan on the row would otherwise count as a change of the item, so the notice
        // is blocked around it.
        blockMainItemChanged(true);
        item->setData(recordValue(static_cast<RouteData*>(plan)), RoleRouteData);
        blockMainItemChanged(false);
    }
    currentPlanKey = plan ? itemKey(isSection ? item->parent() : item) : ItemKey{};
    currentPlan = plan;
    addSectAction->setEnabled(plan && !isSection);
    delSectAction->setEnabled(plan && isSection);
    selGObjAction->setEnabled(plan && isSection);
    onOffAction->setText(tr("On"));
    onOffAction->setEnabled(false);
    for (QPlainTextEdit* e : {fabulaEdit, resultEdit}) {
        e->clear();
        e->setEnabled(false);
    }
    QStandardItemModel* model = panProperties->model();
    fillQuietly([&] {
        // clear() drops the columns and headers as well, so they are set again each time.
        model->clear();
        model->setColumnCount(2);
        model->setHorizontalHeaderLabels({tr("Param"), tr("Value")});
        if (!plan)
            return;
        if (plan->modeCheck == 1) {
            onOffAction->setText(tr("Off"));
            fabulaEdit->setEnabled(true);
            resultEdit->setEnabled(true);
        }
        onOffAction->setEnabled(true);
        fabulaEdit->setPlainText(plan->fabula);
        resultEdit->setPlainText(plan->result);
        auto* name = new QStandardItem(isSection ? tr("Name") : tr("Check time, minute"));
        name->setEditable(false);
        RouteSectionData* section = itemRecord<RouteSectionData>(item, RoleSectionData);
        // The table holds a single row: a section's name, or the plan's check time.
        // changePropValue() relies on that by handling row 0 only.
        auto* value = new QStandardItem(isSection ? section->desc : QString::number(plan->checkTime()));
        model->appendRow({name, value});
    });
}

void Interceptplan::changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value)
{
    QStandardItem* item = layerModel->itemFromIndex(mainIndex);
    if (!item || propIndex.row() != 0)
        return;
    QStandardItem* cell = panProperties->model()->item(0, 1);
    if (PerehvatData* plan = planOf(item)) {
        // The typed value replaces the whole of objects with one number, and toInt() gives 0 for
        // text that is no number: "15" stores {15}, "abc" stores {0}. The cell is then rewritten
        // from checkTime(), so it shows what the plan holds rather than what was typed.
        plan->objects = {value.toString().toInt()};
        if (cell)
            fillQuietly([&] { cell->setText(QString::number(plan->checkTime())); });
    } else if (RouteSectionData* s = itemRecord<RouteSectionData>(item, RoleSectionData)) {
        s->desc = value.toString();
        if (cell)
            fillQuietly([&] { cell->setText(s->desc); });
        blockMainItemChanged(true);
        item->setText(s->desc);
        blockMainItemChanged(false);
    }
}

// Gives the section to the plan, shows it as the last row and makes that row current. A section
// coming back from an undone delete also goes to the end.
QStandardItem* Interceptplan::addSect(QStandardItem* planItem, RouteSectionData* section)
{
    PerehvatData* plan = planOf(planItem);
    if (!plan || !section) {
        select(QModelIndex());
        return nullptr;
    }
    plan->sections.append(section);
    // Only raised here: with a maximum of 3, section 5 makes it 5 and section 2 leaves it at 3.
    // takeSect() does not lower it.
    plan->maxSection = qMax(plan->maxSection, section->nSection);
    blockMainItemChanged(true);
    // The list has already grown, so size() - 1 is the new section's own index: the third section
    // goes to row 2.
    QStandardItem* item = appendSection(planItem, section, plan->sections.size() - 1);
    blockMainItemChanged(false);
    if (planItem->checkState() == Qt::Checked) {
        reviewSection(section, true);
        repaintMap();
    }
    mainView->expand(planItem->index());
    select(item->index());
    return item;
}

// Takes the section off the map, out of the plan's list and out of the tree, and hands it to the
// caller, who then owns it. For an item that is no section of a plan it returns null and changes
// nothing.
RouteSectionData* Interceptplan::takeSect(QStandardItem* sectionItem)
{
    RouteSectionData* section = itemRecord<RouteSectionData>(sectionItem, RoleSectionData);
    QStandardItem* planItem = sectionItem ? sectionItem->parent() : nullptr;
    PerehvatData* plan = planOf(planItem);
    if (!section || !plan)
        return nullptr;
    reviewSection(section, false);
    repaintMap();
    plan->sections.removeOne(section);
    blockMainItemChanged(true);
    // removeRow() destroys sectionItem, so it must not be used after this; the section itself was
    // read from it above and lives on.
    planItem->removeRow(sectionItem->row());
    blockMainItemChanged(false);
    select(planItem->index());
    return section;
}

void Interceptplan::onAddSectClicked()
{
    // push() runs redo() at once, so the section is already in place on return. The check keeps a
    // command that would find no plan off the undo stack.
    if (planItemOf(currentMainItem()))
        undoStack->push(new AddSectPerehvatCommand(this));
}

void Interceptplan::onDelSectClicked()
{
    // The command notes the current section's key in its constructor, so the section has to be
    // current when the command is made.
    if (itemRecord<RouteSectionData>(currentMainItem(), RoleSectionData))
        undoStack->push(new DeleteSectPerehvatCommand(this));
}
