// new_player: the object list of the selection panel: selecting, centring and following objects,
// and the track of each object of an answer. Tree items are matched by object id only: the marker
// address an item may carry comes from the shell's tree of its time and is never followed.
#include "plugins/Rushtrack/new_player.h"

#include "common/treeobjcheckable.h"
#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/Rushtrack/subscale.h"
#include "plugins/Rushtrack/widgetobjsfromto.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

constexpr int kMarkerRole = Qt::UserRole + 2;
// A selection waits for the scale's bands (GUI thread only, so one flag serves every player).
bool selecting = false;
const QSize kComposedSize(64, 32);

QStandardItemModel* treeItems(QTreeView* view)
{
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    return qobject_cast<QStandardItemModel*>(proxy ? proxy->sourceModel() : view->model());
}

// The column-0 item of the row an index of the view (or of the item model) names.
QStandardItem* objectItem(QTreeView* view, const QModelIndex& index)
{
    QStandardItemModel* items = treeItems(view);
    if (!items || !index.isValid())
        return nullptr;
    QModelIndex source = index;
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    if (proxy && index.model() == proxy)
        source = proxy->mapToSource(index);
    if (source.model() != items)
        return nullptr;
    return items->itemFromIndex(source.sibling(source.row(), 0));
}

// -1 for a group row, which holds no id (0 is the server's own pseudo-object).
int objectId(const QStandardItem* item)
{
    const QVariant id = item ? item->data(kTreeIdRole) : QVariant();
    return id.isValid() ? id.toInt() : -1;
}

int iconWidth(const QStandardItem* item)
{
    return item->icon().actualSize(kComposedSize).width();
}

QIcon composedIcon(const QIcon& own)
{
    QPixmap pix(kComposedSize);
    pix.fill(QColor(124, 14, 110, 0));
    QPainter painter(&pix);
    painter.drawPixmap(QRect(0, 0, 32, 32), QIcon(QStringLiteral(":/Pic/resources/ok.png")).pixmap(32, 32));
    painter.drawPixmap(QRect(32, 0, 32, 32), own.pixmap(32, 32));
    painter.end();
    return QIcon(pix);
}

QIcon plainIcon(const QIcon& composed)
{
    QPixmap pix(32, 32);
    pix.fill(QColor(10, 255, 125, 0));
    QPainter painter(&pix);
    painter.drawPixmap(QRect(0, 0, 32, 32), composed.pixmap(kComposedSize), QRect(32, 0, 32, 32));
    painter.end();
    return QIcon(pix);
}

// The flags moved by the program are not the user's moves: changeTimeSlot is off meanwhile.
void trackFlagMoves(new_player* player, bool on)
{
    ComplexTimeScale* scale = player->scale();
    if (on) {
        QObject::connect(scale, &ComplexTimeScale::timeChanged, player, &new_player::changeTimeSlot,
                         Qt::UniqueConnection);
        QObject::connect(scale, &ComplexTimeScale::timeStartChanged, player, &new_player::changeTimeSlot,
                         Qt::UniqueConnection);
    } else {
        QObject::disconnect(scale, &ComplexTimeScale::timeChanged, player, &new_player::changeTimeSlot);
        QObject::disconnect(scale, &ComplexTimeScale::timeStartChanged, player, &new_player::changeTimeSlot);
    }
}

// Objects inside groups are brought in step too, not only those at the top level.
void syncChecks(QStandardItem* parent, const QMap<int, PlayRoute*>& routes)
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        QStandardItem* item = parent->child(r, 0);
        if (!item)
            continue;
        if (item->hasChildren()) {
            syncChecks(item, routes);
            continue;
        }
        const int id = objectId(item);
        const PlayRoute* track = routes.value(id);
        if (id == 0 || !track)
            continue;
        const Qt::CheckState state = track->followMap >= 0 ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state)
            item->setCheckState(state);
    }
}

} // namespace

// ---- Tracks ----

PlayRoute* new_player::createRoute(int objectId)
{
    if (PlayRoute* existing = routes.value(objectId))
        return existing;
    QMap<int, KalmoObject*>* objects = connection ? connection->GetObjectsInfo() : nullptr;
    const KalmoObject* record = objects ? objects->value(objectId) : nullptr;
    PlayRoute* track = nullptr;
    if (record) {
        track = new PlayRoute(objectId, record->name);
        track->icon = record->icon;
    } else {
        track = new PlayRoute(objectId, objectId != 0 ? tr("Unknown %1").arg(objectId) : tr("Velt Server"));
    }
    routes.insert(objectId, track);
    return track;
}

// ---- Selection ----

void new_player::ObjsClicked(const QModelIndex& index)
{
    if (!panel || !timeScale || selecting) // gone with the shell's window; or re-entered
        return;
    QStandardItem* item = objectItem(panel->tree->getTreeView(), index);
    if (!item)
        return;
    const int id = objectId(item);
    if (id == lastClickedObject)
        return;
    lastClickedObject = id;
    PlayRoute* track = routes.value(id);
    if (!track) {
        if (selectedObjects.contains(id) && !cancelled) {
            panel->showWithStatus(tr("No data for selected object"));
            if (!flagsMoved)
                trackFlagMoves(this, false);
            timeScale->clearSubscales();
            trackFlagMoves(this, true);
            modelParams->clear();
        }
        return;
    }
    currentRoute = track;
    const PlayData p = track->current();
    setPos(p.time, track);
    setOperativeData(id, p.time);
    // The scale runs the event loop while it takes the bands: meanwhile loads are refused with
    // a status (the loading guard) and another selection is dropped.
    QPointer<PlayRoute> alive(track);
    const bool ownGuard = !loading;
    loading = true;
    selecting = true;
    timeScale->setSubscales(subscales.value(id));
    selecting = false;
    if (ownGuard)
        loading = false;
    if (!alive || currentRoute != track)
        return;
    if (!flagsMoved) {
        trackFlagMoves(this, false);
        const int c = data.currentFlags.value(id);
        const int s = data.startFlags.value(id);
        // The scale keeps the blue flag at or after the red one: a blue flag before the red
        // one standing now goes after the red one has moved.
        const bool startFirst = c > 0 && s > 0 && quint64(c) < timeScale->timeStart();
        if (startFirst)
            timeScale->setTimeStart(quint64(s));
        if (c > 0)
            timeScale->setTime(quint64(c));
        if (s > 0 && !startFirst)
            timeScale->setTimeStart(quint64(s));
        flagsMoved = false;
        trackFlagMoves(this, true);
    }
    // The table and the track's marker stand at the current flag's record, as after every move
    // of the flag (a new track's own position is its last point).
    const uint at = findTime(uint(timeScale->time()), id);
    setPos(at, track);
    setOperativeData(id, at);
    recomputeSums();
    panel->showWithStatus(track->name);
    actRunEngine->setVisible(data.sensorTypes.value(id).contains(145));
    checkRunEngine->setChecked(true);
}

void new_player::tableObjsPressed(const QModelIndex& index)
{
    if (!panel || QApplication::mouseButtons() != Qt::RightButton)
        return;
    if (!routes.contains(objectId(objectItem(panel->tree->getTreeView(), index))))
        return;
    ObjsClicked(index);
    // popup, not exec: no event loop of its own in which a load could free the track.
    menuRouteColor->popup(QCursor::pos());
}

// ---- Following and centring ----

void new_player::objectItemChanged(QStandardItem* item)
{
    PlayRoute* track = routes.value(objectId(item));
    if (!track)
        return;
    bool ok = false;
    const int state = item->data(Qt::CheckStateRole).toInt(&ok);
    const bool checked = ok && state == Qt::Checked;
    // Decoration and text changes reach here too: only a change of the box counts.
    if (checked == (track->followMap >= 0))
        return;
    if (checked) {
        const int w = traceViewer->getIndexSubMap();
        for (PlayRoute* other : qAsConst(routes))
            if (other->followMap == w)
                other->followMap = -1;
        track->followMap = w;
    } else {
        track->followMap = -1;
    }
    reviewObjChecked();
    traceViewer->showObjects();
}

void new_player::reviewObjChecked()
{
    if (!panel) // the drawer may still signal while the shell's window goes
        return;
    QStandardItemModel* items = treeItems(panel->tree->getTreeView());
    if (items) {
        disconnect(items, &QStandardItemModel::itemChanged, this, &new_player::objectItemChanged);
        syncChecks(items->invisibleRootItem(), routes);
        connect(items, &QStandardItemModel::itemChanged, this, &new_player::objectItemChanged, Qt::UniqueConnection);
    }
    if (!mapInterface)
        return;
    const int a = mapInterface->GetActiveMap(activeMap);
    if (centredObjects.contains(a)) {
        RemoveCenteredObject(nullptr, a);
        centredObjects.remove(a);
    }
}

void new_player::RemoveCenteredObject(QStandardItem* parent, int window)
{
    if (window == -1 && mapInterface)
        window = mapInterface->GetActiveMap(activeMap);
    if (!parent) {
        if (!panel)
            return;
        QStandardItemModel* items = treeItems(panel->tree->getTreeView());
        if (!items)
            return;
        parent = items->invisibleRootItem();
    }
    const auto centred = centredObjects.constFind(window);
    if (centred == centredObjects.constEnd())
        return;
    for (int r = 0; r < parent->rowCount(); ++r) {
        QStandardItem* item = parent->child(r, 0);
        if (!item)
            continue;
        if (item->hasChildren())
            RemoveCenteredObject(item, window);
        else if (iconWidth(item) == kComposedSize.width() && objectId(item) == centred.value())
            item->setIcon(plainIcon(item->icon()));
    }
}

void new_player::doubleClicked(const QModelIndex& index)
{
    if (!panel)
        return;
    QStandardItem* item = objectItem(panel->tree->getTreeView(), index);
    const int id = objectId(item);
    PlayRoute* track = routes.value(id);
    if (!track)
        return;
    const PlayData p = track->current();
    if (p.time == 0)
        return;
    reviewObjChecked();
    if (iconWidth(item) == 32)
        item->setIcon(composedIcon(item->icon()));
    // The marker entry only tells whether the object is on the live map; it is not followed.
    if (!mapInterface || item->data(kMarkerRole).toLongLong() == 0)
        return;
    const QList<int> windows = centredObjects.keys(id);
    if (!windows.isEmpty())
        centredObjects.remove(windows.first()); // keys() are ascending: the lowest window
    const int a = mapInterface->GetActiveMap(activeMap);
    centredObjects.insert(a, id);
    mapInterface->SetMapCoordinate(p.x, p.y, activeMap, a);
}
