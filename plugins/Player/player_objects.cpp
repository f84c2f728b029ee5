// Player: the object list (current object, followed sub-windows, route colour menu), the object
// cell every table shows, the report hand-off, the parameter table and the parking rows.
#include "plugins/Player/player.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSlider>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/track/paramtable.h"
#include "plugins/track/parkingrows.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

namespace {
// rowObject reads ids back through PlayerTables::ObjectRole, so the two roles must be the same
// number, or a pick there would yield id 0.
const int kObjectRole = Qt::UserRole + 10;
} // namespace

// The caller owns the returned cell until it goes into a model. The id is stored before the
// look-up, so the cell of an unknown object still leads back to its route.
QStandardItem* Player::createObjItem(int id)
{
    auto* item = new QStandardItem;
    item->setData(id, kObjectRole);
    QMap<int, KalmoObject*>* table = nullptr;
    if (pIKernel)
        if (ConnectionInterface* link = pIKernel->GetConnectionInterface())
            table = link->GetObjectsInfo();
    if (KalmoObject* o = table ? table->value(id) : nullptr) {
        item->setText(o->name);
        item->setIcon(o->icon);
    } else if (id == 0) {
        item->setText(tr("Velt Server"));
    } else if (id < 0) {
        // Widened before the sign change, because the lowest int has no positive counterpart; -5
        // shows modem 5.
        item->setText(tr("Unknown, modem %1").arg(-static_cast<qint64>(id)));
    } else {
        item->setText(tr("Unknown %1").arg(id));
    }
    return item;
}

void Player::tableObjsClicked(const QModelIndex& index)
{
    PlayRoute* route = routes.value(index.data(kObjectRole).toInt());
    if (!route)
        return;
    // Set before setPos, which shows the sensors and searches the tables for currentRoute. With
    // the route as sender its own cursor stays put, and the other routes move to its time.
    currentRoute = route;
    setPos(route->current().time, route);
}

void Player::tableObjsPressed(const QModelIndex& index)
{
    if (QApplication::mouseButtons() != Qt::RightButton)
        return;
    PlayRoute* route = routes.value(index.data(kObjectRole).toInt());
    if (!route)
        return;
    // Set before the menu opens, since setRouteColorOne works on currentRoute.
    currentRoute = route;
    menuRouteColor->exec(QCursor::pos());
}

void Player::objectItemChanged(QStandardItem* item)
{
    PlayRoute* route = routes.value(item->data(kObjectRole).toInt());
    if (!route)
        return;
    bool ok = false;
    const int state = item->data(Qt::CheckStateRole).toInt(&ok);
    if (ok && state == Qt::Checked) {
        // A sub-window follows one route at most, so the former one gives way first. With A on
        // sub-window 2, ticking B leaves A at -1 and B at 2, and reviewObjChecked clears A's tick.
        const int sub = traceViewer->getIndexSubMap();
        for (PlayRoute* r : qAsConst(routes))
            if (r->followMap == sub)
                r->followMap = -1;
        route->followMap = sub;
    } else {
        route->followMap = -1;
    }
    reviewObjChecked();
    traceViewer->showObjects();
}

void Player::reviewObjChecked()
{
    // Setting a tick emits itemChanged, which would run objectItemChanged and come back here, so
    // the handler is off while followMap is copied into the ticks.
    disconnect(modelObjects, &QStandardItemModel::itemChanged, this, &Player::objectItemChanged);
    for (int row = 0; row < modelObjects->rowCount(); ++row) {
        QStandardItem* item = modelObjects->item(row, 0);
        if (!item)
            continue;
        PlayRoute* route = routes.value(item->data(kObjectRole).toInt());
        item->setCheckState(route && route->followMap >= 0 ? Qt::Checked : Qt::Unchecked);
    }
    connect(modelObjects, &QStandardItemModel::itemChanged, this, &Player::objectItemChanged);
}

void Player::setDataReport(uint from, uint to, QList<int> objects, uint time)
{
    if (paramsDialog) {
        QStandardItemModel* model = pIKernel ? pIKernel->GetObjectsModel() : nullptr;
        if (paramsDialog->checkRememberSelection->isChecked())
            selectedObjects << objects;
        else
            selectedObjects = objects;
        paramsDialog->treeObjs->setModelAndCheckedO(model, &selectedObjects);
        paramsDialog->treeObjs->getTreeView()->collapseAll();
        paramsDialog->dateTimeEditFrom->setDateTime(QDateTime::fromSecsSinceEpoch(from));
        paramsDialog->dateTimeEditTo->setDateTime(QDateTime::fromSecsSinceEpoch(to));
    }
    // Capped, as a plain cast would turn 3000000000 negative. The range comes first, because a
    // slider clamps its value to the range in force.
    slider->setRange(static_cast<int>(qMin<uint>(from, INT_MAX)), static_cast<int>(qMin<uint>(to, INT_MAX)));
    slider->setValue(static_cast<int>(qMin<uint>(time, INT_MAX)));
    // setValue emits sliderMoved only while the handle is held, so the handler is called by hand
    // to bring the date-time edit along.
    sliderMoved(static_cast<int>(qMin<uint>(time, INT_MAX)));
}

// ---------------------------------------------------------------------------------------------
// The parameter table and the parking rows.

void Player::setOperativeData(PlayData* point)
{
    if (!point)
        return;
    ParamTable::fillPoint(modelParams, tableParams, *point, showCoordinates,
                          pIKernel ? pIKernel->GetSensorsCatalog() : nullptr);
}

void Player::insertParkingData(const PlayData& point, long duration, bool computed)
{
    ParkingRows::insertPlayer(modelParking, point, duration, computed, createObjItem(point.objectId));
}
