/*
 * Shows the alarm zones as a tree with check boxes, draws the graphic objects of the checked zones
 * on the bound map, and lets the operator choose other objects for a zone. Each zone item carries
 * two id lists, the current choice and what the server holds; their difference gives the
 * modification kind that saving collects. The sent changes are kept until the answer, which brings
 * the server-side list up to date. Drawing goes through one method that hides the objects
 * remembered from the last call before it shows the new set, and a depth counter holds it back
 * while check states spread through the tree.
 */
#include "plugins/Alarms/alarmzoneeditor.h"

#include "plugins/Alarms/supportalarmzones.h"
#include "plugins/operative/bindtomapmodel.h"
#include "plugins/operative/dialogselectgraphobj.h"
#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/operativeroles.h"
#include "plugins/operative/typicalpanel.h"

#include "common/clientprompter.h"
#include "common/interfaces.h"
#include "common/operative/geocalctools.h"
#include "common/operative/operativerecords.h"
#include "common/servertexts.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <climits>

namespace {

const char* const kZoneViewStyle =
    "QTreeView { background-color: rgb(215, 215, 215); } QTreeView::item:selected{background-color: rgb(163, 186, 234);}"
    " QTreeView::branch:closed:has-children:has-siblings , QTreeView::branch:has-children:!has-siblings:closed {"
    " image: url(:/Pic/resources/branch-closed.png);  }  QTreeView::branch:open:has-children:has-siblings ,"
    " QTreeView::branch:open:has-children:!has-siblings { image: url(:/Pic/resources/branch-open.png); }";

} // namespace

AlarmZoneEditor::AlarmZoneEditor(BindToMapModel* binding_, QObject* parent)
    : QObject(parent), binding(binding_), zoneSupport(new SupportAlarmZones), gobjDialog(new DialogSelectGraphObj)
{
    panZones = new TypicalPanel(this);
    // The slots of the tool actions are given as SLOT strings and looked up by name at run time,
    // so renaming getSetup, saveSetup or selectGObj must also change the string; the compiler will
    // not tell.
    panZones->addToolAction(QCoreApplication::translate("Alarms", "Reload"), QStringLiteral(":/icon/resources/reload.png"), SLOT(getSetup()))
        ->setObjectName(QStringLiteral("alarmZonesReload"));
    actSaveZones = panZones->addToolAction(QCoreApplication::translate("Alarms", "Save"), QStringLiteral(":/icon/resources/save.png"), SLOT(saveSetup()));
    // Nothing to save until onSelGObjAccepted stores a changed choice. Loading a tree with zones
    // turns it off again, and zonesSaved sets it by what is still unsaved.
    actSaveZones->setEnabled(false);
    actSaveZones->setObjectName(QStringLiteral("alarmZonesSave"));
    chkAllZones = new QCheckBox(QCoreApplication::translate("Alarms", "Select all"), panZones);
    chkAllZones->setObjectName(QStringLiteral("checkBox"));
    connect(chkAllZones, &QCheckBox::stateChanged, this, &AlarmZoneEditor::selectAllChecked);
    panZones->toolBar()->addWidget(chkAllZones);
    actSelectGObj = panZones->addToolAction(QCoreApplication::translate("Alarms", "Select graphic objects"), QStringLiteral(":/icon/resource/vybor.png"),
                                            SLOT(selectGObj()));
    actSelectGObj->setObjectName(QStringLiteral("alarmZonesSelect"));
    panZones->hide();
    gobjDialog->setObjectName(QStringLiteral("alarmZoneObjects"));

    // itemChanged fires for any data that changes on an item, not just its check state, so storing
    // a modification kind also leads to itemSetupChanged and a redraw unless signals are blocked.
    connect(model(), &QStandardItemModel::itemChanged, this, &AlarmZoneEditor::itemSetupChanged);
    zoneView = new QTreeView(panZones);
    zoneView->setObjectName(QStringLiteral("alarmZones"));
    zoneView->setStyleSheet(QString::fromLatin1(kZoneViewStyle));
    zoneView->setDragEnabled(false);
    zoneView->setDragDropMode(QAbstractItemView::NoDragDrop);
    zoneView->setSelectionBehavior(QAbstractItemView::SelectRows);
    zoneView->setSelectionMode(QAbstractItemView::SingleSelection);
    zoneView->setIconSize(QSize(32, 32));
    zoneView->setRootIsDecorated(true);
    zoneView->setAlternatingRowColors(true);
    zoneView->setItemsExpandable(true);
    zoneView->header()->setSectionResizeMode(QHeaderView::Interactive);
    zoneView->header()->setStretchLastSection(true);
    zoneView->setModel(model());
    noAlarmsNote = new QLabel(panZones);
    noAlarmsNote->setObjectName(QStringLiteral("alarmZonesNoAlarms"));
    noAlarmsNote->setWordWrap(true);
    noAlarmsNote->hide();
    panZones->panelLayout()->addWidget(noAlarmsNote);
    panZones->panelLayout()->addWidget(zoneView);
    // The selection model comes into being with setModel, so this connection must follow it;
    // giving the view another model would replace the selection model and lose the connection.
    connect(zoneView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &AlarmZoneEditor::currentSetupItemChanged);
    connect(zoneView, &QAbstractItemView::doubleClicked, this, &AlarmZoneEditor::doubleSetupClicked);
    connect(gobjDialog.get(), &QDialog::accepted, this, &AlarmZoneEditor::onSelGObjAccepted);
}

AlarmZoneEditor::~AlarmZoneEditor()
{
    // Runs while gobjDialog still exists, since the objects to hide are looked up in it. The
    // binding must also be alive here if anything is drawn.
    hideAll();
    // The page owns the panel once placed; a panel never placed is ours.
    if (panZones && !panZones->parent())
        delete panZones;
}

QStandardItemModel* AlarmZoneEditor::model() const
{
    return zoneSupport->treeModel();
}

// The two answers may come in either order, because loadZoneTree and loadGraphObjects each end
// with a redraw from whatever tree and objects are then present. A new tree replaces the items,
// and unsaved choices go with them.
void AlarmZoneEditor::getSetup()
{
    emit request(QByteArrayLiteral("Get_tree_alarmzones"), QByteArray());
    emit request(QByteArrayLiteral("Get_tree_graphobj"), QByteArray());
}

void AlarmZoneEditor::hideAll()
{
    // With nothing drawn, neither the binding nor the map is touched, and no repaint is asked for.
    if (showedObjs.isEmpty())
        return;
    QList<GraphObject*> found;
    gobjDialog->findGObjById(&showedObjs, &found);
    MapQt::MapObject* target = binding->mapObject1();
    // Without a bound map there is nothing to hide the objects on, but the list of drawn ids is
    // still emptied below.
    if (binding->isBound() && target)
        for (GraphObject* o : qAsConst(found))
            o->showhideViewPrimitivies(target, GraphObject::ShowHidden);
    showedObjs.clear();
    binding->repaintMap();
}

// Returns true when there are zones to show, false when none was kept or the tree is empty. A
// short answer alone does not make it false.
bool AlarmZoneEditor::loadZoneTree(const QByteArray& data)
{
    QStandardItemModel* m = model();
    {
        // Blocked so that items changing during the teardown do not reach itemSetupChanged, which
        // would redraw from a half-released tree. The block ends before the header labels are set,
        // so the view hears of those.
        const QSignalBlocker quiet(m);
        zoneSupport->releaseTree();
        m->setColumnCount(1);
        zoneSupport->setLayerRightsMask(RightVisible | RightEditable);
    }
    m->setHorizontalHeaderLabels({QCoreApplication::translate("Alarms", "Alarm zones by layers")});
    int kept = 0;
    {
        const QSignalBlocker quiet(m);
        QDataStream in(data);
        operative::setProtocolVersion(in);
        kept = zoneSupport->buildTreeLayers(nullptr, in);
        if (in.status() != QDataStream::Ok)
            qWarning("Alarms: the zone tree answer is short; the layers read whole are shown");
    }
    sayUnwatchedZones();
    if (kept == 0 || m->rowCount() == 0) {
        showCheckedAlarmZones(false); // the empty tree draws nothing
        return false;
    }
    zoneView->expandAll();
    zoneView->resizeColumnToContents(0);
    // The new tree holds just what the server sent, so there is no choice left to save.
    actSaveZones->setEnabled(false);
    // If the box was ticked, this runs selectAllChecked and unticks the top rows of the new tree.
    // If it was already clear no signal comes, so the redraw below is needed in its own right.
    chkAllZones->setChecked(false);
    showCheckedAlarmZones(false);
    return true;
}

namespace {
// Adds the names in tree order, parent before children, and goes on below an item whether or not
// it was named itself. An item without rights data reads as 0 and is not named.
void unwatched(const QStandardItem* item, QStringList& names)
{
    if (item->data(RoleRights).toUInt() & RightNoAlarms)
        names << item->text();
    for (int r = 0; r < item->rowCount(); ++r)
        if (const QStandardItem* child = item->child(r, 0))
            unwatched(child, names);
}
} // namespace

void AlarmZoneEditor::sayUnwatchedZones()
{
    // An administrator sees every zone, but its alarms reach only the users given a right on it.
    QStringList names;
    for (int r = 0; r < model()->rowCount(); ++r)
        unwatched(model()->item(r, 0), names);
    noAlarmsNote->setVisible(!names.isEmpty());
    if (names.isEmpty()) {
        noAlarmsNote->clear();
        return;
    }
    // Keeps the note short: seven names show as the first five followed by " and 2 more".
    constexpr int kNamed = 5;
    QString list = QStringList(names.mid(0, kNamed)).join(QStringLiteral(", "));
    if (names.size() > kNamed)
        list += QCoreApplication::translate("Alarms", " and %1 more").arg(names.size() - kNamed);
    noAlarmsNote->setText(QCoreApplication::translate("Alarms", "You receive no alarms of these zones: you are not "
                                                                "their watcher (an administrator gives the right in "
                                                                "the admin panel): %1.")
                              .arg(list));
}

// The zone tree and its check marks stay as they are; only the objects that the zones' ids refer
// to are replaced.
void AlarmZoneEditor::loadGraphObjects(const QByteArray& data)
{
    // The objects drawn now belong to the tree about to go: off the map first.
    hideAll();
    QDataStream in(data);
    operative::setProtocolVersion(in);
    gobjDialog->reload(in);
    // hideAll has emptied the drawn list, so this hides nothing and only draws the checked zones
    // from the new objects.
    showCheckedAlarmZones(false);
}

void AlarmZoneEditor::itemSetupChanged(QStandardItem* item)
{
    const int state = int(item->checkState());
    if (state == 0) {
        // One unticked zone means not all are selected. Without the blocker, clearing the box
        // would run selectAllChecked and untick every top zone.
        const QSignalBlocker quiet(chkAllZones);
        chkAllZones->setChecked(false);
    }
    if (item->hasChildren()) {
        // Setting a child's state raises itemChanged and enters this method again for that child,
        // which passes the state on to its own children. The raised depth makes those inner calls
        // skip drawing: ticking a parent with three unticked leaves gives four calls and one
        // redraw.
        ++updateDepth;
        for (int r = 0; r < item->rowCount(); ++r) {
            QStandardItem* child = item->child(r, 0);
            // Setting a check state on an item that is not checkable would still store the state
            // and make the view paint a box for it.
            if (child && (child->flags() & Qt::ItemIsUserCheckable))
                child->setCheckState(Qt::CheckState(state));
        }
        --updateDepth;
    }
    showCheckedAlarmZones(false);
}

void AlarmZoneEditor::selectAllChecked(int state)
{
    ++updateDepth;
    QStandardItemModel* m = model();
    // Only the top rows are set here; a row whose state changes hands it down through
    // itemSetupChanged. The raised depth leaves a single redraw, after the loop.
    for (int r = 0; r < m->rowCount(); ++r) {
        QStandardItem* item = m->item(r, 0);
        if (item->flags() & Qt::ItemIsUserCheckable)
            item->setCheckState(Qt::CheckState(state));
    }
    --updateDepth;
    showCheckedAlarmZones(false);
}

void AlarmZoneEditor::doubleSetupClicked(const QModelIndex& index)
{
    if (index.model() != model() || index.column() != 0)
        return;
    // Ticking an unticked zone already redraws through itemChanged, but without moving the map.
    // The explicit call centres it, also when the zone was ticked before and no signal comes. The
    // map is fitted to all checked zones, not just the one clicked.
    model()->itemFromIndex(index)->setCheckState(Qt::Checked);
    showCheckedAlarmZones(true);
}

void AlarmZoneEditor::currentSetupItemChanged(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous);
    // Objects are chosen for rows without children only. With no current row the index stands for
    // the root, which has children as long as the tree has rows, so the action goes off then too;
    // selectGObj itself tests for an invalid index.
    actSelectGObj->setEnabled(!model()->hasChildren(current));
}

void AlarmZoneEditor::selectGObj()
{
    const QModelIndex current = zoneView->currentIndex();
    if (!current.isValid())
        return;
    // The choice arrives later, through the dialog's accepted signal, and the tree may be reloaded
    // meanwhile. A persistent index turns invalid when its row is removed, where a plain index or
    // item pointer would dangle.
    dialogTarget = QPersistentModelIndex(current);
    // Passes the zone's current choice, saved or not, so opening the dialog again continues from
    // it.
    QList<int> ids = SupportAlarmZones::zoneObjects(model()->itemFromIndex(current));
    gobjDialog->showSelectedGObj(&ids, nullptr);
}

// Equality is tested first, so two empty lists give ModNone and not ModDeleted. Loaded {1, 2} with
// chosen {} is ModDeleted, {} with {3} is ModAdded, {1, 2} with {2} is ModChanged. The lists are
// compared in order, so {1, 2} and {2, 1} also count as changed.
int AlarmZoneEditor::kindOf(const QList<int>& loaded, const QList<int>& chosen)
{
    if (chosen == loaded)
        return ModNone;
    if (chosen.isEmpty())
        return ModDeleted;
    return loaded.isEmpty() ? ModAdded : ModChanged;
}

void AlarmZoneEditor::onSelGObjAccepted()
{
    QStandardItem* item = dialogTarget.isValid() ? model()->itemFromIndex(dialogTarget) : nullptr;
    // Reset before any return, so a later acceptance cannot act on an old target.
    dialogTarget = QPersistentModelIndex();
    if (!item) {
        qWarning("Alarms: the zone the objects were chosen for is gone; the choice is dropped");
        return;
    }
    QList<int> chosen;
    QString names;
    gobjDialog->getSelectedGObj(&chosen, &names);
    if (chosen == SupportAlarmZones::zoneObjects(item))
        return;
    // Told against what the server holds, not against an earlier unsaved choice.
    const int kind = kindOf(SupportAlarmZones::zoneObjects(item, SupportAlarmZones::RoleZoneObjectsLoaded), chosen);
    SupportAlarmZones::setZoneObjects(item, chosen);
    // The kind is what sendSetupItem looks for when saving. The loaded ids are left alone here, as
    // they are the base the server compares with.
    item->setData(kind, RoleModKind);
    actSaveZones->setEnabled(true);
}

// Walks the subtree depth first and goes below unchanged items too, since a changed zone may sit
// under any of them.
void AlarmZoneEditor::sendSetupItem(QList<AlarmZoneChange>& out, QStandardItem* item) const
{
    const int kind = item->data(RoleModKind).toInt();
    if (kind != ModNone)
        out.append({kind, item->data(RoleLayerId).toInt(), SupportAlarmZones::zoneObjects(item),
                    SupportAlarmZones::zoneObjects(item, SupportAlarmZones::RoleZoneObjectsLoaded)});
    for (int r = 0; r < item->rowCount(); ++r)
        if (QStandardItem* child = item->child(r, 0))
            sendSetupItem(out, child);
}

void AlarmZoneEditor::saveSetup()
{
    QList<AlarmZoneChange> changes;
    for (int r = 0; r < model()->rowCount(); ++r)
        sendSetupItem(changes, model()->item(r, 0));
    // The operator may choose again before the answer comes, so zonesSaved needs the ids as they
    // were sent, not as the items hold them by then. The kinds on the items stay until that
    // answer.
    sentChanges = changes;
    emit request(QByteArrayLiteral("Fix_alarmzones"), AlarmsProtocol::fixZonesBody(changes));
}

// Searches depth first, from the top rows when under is null, and returns the first item with the
// id or null.
QStandardItem* AlarmZoneEditor::zoneItem(int zoneId, QStandardItem* under) const
{
    const int rows = under ? under->rowCount() : model()->rowCount();
    for (int r = 0; r < rows; ++r) {
        QStandardItem* it = under ? under->child(r, 0) : model()->item(r, 0);
        if (!it)
            continue;
        if (it->data(RoleLayerId).toInt() == zoneId)
            return it;
        if (QStandardItem* deeper = zoneItem(zoneId, it))
            return deeper;
    }
    return nullptr;
}

// Stops at the first item with a kind other than ModNone; a null under means the whole tree.
bool AlarmZoneEditor::anyUnsaved(const QStandardItem* under) const
{
    const int rows = under ? under->rowCount() : model()->rowCount();
    for (int r = 0; r < rows; ++r) {
        const QStandardItem* it = under ? under->child(r, 0) : model()->item(r, 0);
        if (it && (it->data(RoleModKind).toInt() != ModNone || anyUnsaved(it)))
            return true;
    }
    return false;
}

void AlarmZoneEditor::zonesSaved(const QByteArray& data)
{
    QList<AlarmZoneRefusal> refused;
    QString error;
    // Taken over and cleared before the answer is read, so the list is emptied on the early return
    // as well.
    const QList<AlarmZoneChange> sent = sentChanges;
    sentChanges.clear();
    if (!AlarmsProtocol::readZonesAnswer(data, refused, &error)) {
        qWarning("Alarms: %s", qPrintable(error));
        return; // an older server: the zones stay as they are
    }
    QHash<int, AlarmZoneRefusal> byZone;
    for (const AlarmZoneRefusal& r : qAsConst(refused))
        byZone.insert(r.zoneId, r);
    QStringList lines;
    // Only the loaded ids and the kinds change below, not the choices drawn on the map, so the
    // redraw that each itemChanged would cause is not needed.
    const QSignalBlocker quiet(model());
    for (const AlarmZoneChange& c : sent) {
        QStandardItem* item = zoneItem(c.zoneId);
        // The tree may have been reloaded between the save and its answer, and the zone may no
        // longer be in it.
        if (!item)
            continue;
        const auto refusal = byZone.constFind(c.zoneId);
        // What the server holds now: the ids sent, or those it named with the refusal.
        const QList<int> held = refusal == byZone.constEnd() ? c.ids : refusal->stored;
        SupportAlarmZones::setZoneObjects(item, held, SupportAlarmZones::RoleZoneObjectsLoaded);
        // Compared with the choice as it is now. Sent {1, 2} and stored, but {1, 2, 3} chosen
        // meanwhile: the zone stays ModChanged. Refused with {9} stored: {9} becomes the loaded
        // list, so the next save starts from what the server really holds.
        item->setData(kindOf(held, SupportAlarmZones::zoneObjects(item)), RoleModKind);
        if (refusal != byZone.constEnd())
            lines << QCoreApplication::translate("Alarms", "%1: %2").arg(item->text(), ServerTexts::show(refusal->reason));
    }
    actSaveZones->setEnabled(anyUnsaved());
    if (lines.isEmpty())
        return;
    ClientPrompter::active()->warning(
        zoneView, QCoreApplication::translate("Alarms", "Save"),
        QCoreApplication::translate("Alarms", "These alarm zones were not saved:\n%1\nYour choice for them is kept "
                                              "unsaved; save again to store it over what they hold now, or reload.")
            .arg(lines.join(QLatin1Char('\n'))));
}

void AlarmZoneEditor::getObjs4Show(QList<int>& ids, QStandardItem* item) const
{
    // An item with children adds nothing of its own; its check state matters only through the
    // leaves it was passed to.
    if (item->hasChildren()) {
        for (int r = 0; r < item->rowCount(); ++r)
            if (QStandardItem* child = item->child(r, 0))
                getObjs4Show(ids, child);
        return;
    }
    if (item->checkState() != Qt::Checked)
        return;
    for (int id : SupportAlarmZones::zoneObjects(item))
        if (!ids.contains(id))
            ids.append(id);
}

void AlarmZoneEditor::showCheckedAlarmZones(bool centre)
{
    if (updateDepth > 0)
        return;
    QList<int> ids;
    for (int r = 0; r < model()->rowCount(); ++r)
        getObjs4Show(ids, model()->item(r, 0));
    MapInterface* map = binding->mapInterface();
    MapQt::MapObject* target = binding->mapObject1();
    const bool drawable = binding->isBound() && target;
    QList<GraphObject*> found;
    // The old objects are hidden before the new ones are shown; the other way round, an object in
    // both sets would end up hidden. The ids are looked up in the dialog's present objects, which
    // is why loadGraphObjects calls hideAll before its reload.
    gobjDialog->findGObjById(&showedObjs, &found);
    if (drawable)
        for (GraphObject* o : qAsConst(found))
            o->showhideViewPrimitivies(target, GraphObject::ShowHidden);
    // The bounds start inside out, so the first coordinates replace them. Values still at their
    // start below mean that no object gave a position, and the map stays where it is.
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    found.clear();
    gobjDialog->findGObjById(&ids, &found);
    for (GraphObject* o : qAsConst(found)) {
        if (centre)
            o->getCoordsMinMax(minX, minY, maxX, maxY);
        if (drawable)
            o->showhideViewPrimitivies(target, GraphObject::ShowNormal);
    }
    if (centre && map && minX != INT_MAX && minY != INT_MAX && maxX != INT_MIN && maxY != INT_MIN) {
        const int mapIndex = binding->boundMapIndex();
        // A single point has no extent to fit a scale to, so the map is only moved and keeps its
        // scale.
        if (maxX != minX || maxY != minY)
            map->SetScale(GeoCalcTools::CalculateScale(QPoint(minX, minY), QPoint(maxX, maxY)), mapIndex,
                          map->GetActiveMap(mapIndex));
        // The difference is taken in 64 bits: from -2000000000 to 2000000000 it is 4000000000, too
        // large for an int, while the centre, 0, fits again.
        map->SetMapCoordinate(int((qint64(maxX) - minX) / 2 + minX), int((qint64(maxY) - minY) / 2 + minY), mapIndex,
                              map->GetActiveMap(mapIndex));
    }
    binding->repaintMap();
    // Remembered so that the next call or hideAll knows what to take off the map.
    showedObjs = ids;
}
