// Player: the parking table, parking points, view modes, route colours and the peak filter.
#include "plugins/Player/player.h"

#include <QAction>
#include <QColorDialog>
#include <QDateTimeEdit>
#include <QDebug>
#include <QItemSelectionModel>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>

#include <climits>

#include "plugins/Player/playertables.h"
#include "plugins/track/peakfilter.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

// Selects the route's latest parking begun at or before time and returns its row in proxyParking,
// not in modelParking. With no route or no such parking the selection is cleared and -1 returned.
int Player::searchParking(uint time, PlayRoute* route)
{
    const int row = route ? PlayerTables::parkingRow(proxyParking, time, route->id) : -1;
    if (row < 0) {
        tableParking->clearSelection();
        return -1;
    }
    // Following the play position must not move it again.
    seekingView = tableParking->selectionModel();
    // The current-row change is emitted at once, so selectedParking would run inside this call,
    // while seekingView is still set.
    tableParking->selectionModel()->setCurrentIndex(proxyParking->index(row, 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    seekingView = nullptr;
    return row;
}

void Player::queryParkingDetail(PlayRoute* route, uint start, uint end)
{
    QString error;
    if (!loadParkingPoints(route, start, end, &error))
        qWarning() << "Player: parking points of object" << route->id << "from" << start << "not loaded:" << error;
}

// Adds the stored points after start, up to and including end, to the route, which must not be
// null. Finding no points is a success; false means the query failed and the track is untouched.
bool Player::loadParkingPoints(PlayRoute* route, uint start, uint end, QString* error)
{
    QList<PlayData> points;
    if (!PlayerTables::parkingPoints(currentDBase(), route->id, start, end, &points, error))
        return false;
    if (points.isEmpty())
        return true;
    // insertPart shifts the cursor's part, so the cursor keeps naming the same point.
    // The period only ever grows: points of one track's last stop never cut the others short.
    if (route->insertPart(points) && points.last().time > periodTo) {
        // With periodTo 1000 and a last point at 1300, the slider, the edit and the bound of timed
        // playback move to 1300; a last point at 900 changes none of them.
        periodTo = points.last().time;
        slider->setMaximum(int(qMin<uint>(periodTo, INT_MAX)));
        dateTimeEdit->setMaximumDateTime(QDateTime::fromSecsSinceEpoch(periodTo));
    }
    return true;
}

void Player::activatedParking(const QModelIndex& index)
{
    if (index.isValid())
        setCheckStateObj(proxyParking->index(index.row(), 1).data(PlayerTables::ObjectRole).toInt());
}

void Player::selectedParking(const QModelIndex& current, const QModelIndex& previous)
{
    Q_UNUSED(previous);
    if (!current.isValid() || seekingView == tableParking->selectionModel())
        return;
    // The selection model goes along as sender, so setPos does not search the parking table again.
    setPos(proxyParking->index(current.row(), 0).data(PlayerTables::TimeRole).toUInt(), tableParking->selectionModel());
}

void Player::changedCheckParking(QStandardItem* item)
{
    if (checkingParking || !item || item->checkState() != Qt::Checked)
        return;
    // The ticks and tool tips set below emit itemChanged again; this flag makes such nested calls
    // return.
    checkingParking = true;
    if (loading) {
        // The route query holds the connection and the tracks: nothing is loaded meanwhile.
        item->setCheckState(Qt::Unchecked);
        item->setToolTip(tr("Parking points not loaded: a load is running"));
        checkingParking = false;
        return;
    }
    // A set, so a route with several loaded rows is moved back to the play position once.
    QSet<PlayRoute*> loaded;
    // The selected rows are loaded, not just the ticked one, so viewParking has to select its row
    // before ticking it.
    const QModelIndexList rows = tableParking->selectionModel()->selectedRows(0);
    for (const QModelIndex& shown : rows) {
        QStandardItem* start = modelParking->itemFromIndex(proxyParking->mapToSource(shown));
        // A selected row that already has a tick is passed over, except the one just ticked, whose
        // tick is the request itself.
        if (!start || !start->isCheckable() || (start->checkState() != Qt::Unchecked && start != item))
            continue;
        const QStandardItem* object = modelParking->item(start->row(), 1);
        const QStandardItem* duration = modelParking->item(start->row(), 2);
        PlayRoute* route = object ? routes.value(object->data(PlayerTables::ObjectRole).toInt()) : nullptr;
        if (!route || !duration)
            continue;
        const int id = route->id;
        const uint from = start->data(PlayerTables::TimeRole).toUInt();
        // A negative length counts as 0, which gives an empty range. A start of 1000 with length
        // 300 loads times 1001 to 1300.
        const uint length = uint(qMax(0, duration->data(TraceViewer::RoleLength).toInt()));
        QString error;
        if (!loadParkingPoints(route, from, from + length, &error)) {
            // Stays checkable, so the operator may try again.
            qWarning() << "Player: parking points of object" << id << "from" << from << "not loaded:" << error;
            start->setCheckState(Qt::Unchecked);
            start->setToolTip(tr("Parking points not loaded: %1").arg(error));
            continue;
        }
        // These points came after onPeakFilter ran over the tracks, so the filter has to run on
        // this route again.
        if (actPeakFilter->isChecked())
            PeakFilter::oneRoute(route, from, 0);
        start->setToolTip(QString());
        // The tick stays as a mark, but the box can no longer be changed, and the isCheckable test
        // above keeps the same points from being loaded twice.
        start->setCheckable(false);
        start->setCheckState(Qt::Checked);
        loaded.insert(route);
    }
    checkingParking = false;
    if (loaded.isEmpty())
        return;
    // The tracks return to the play position (the filter may have moved their cursors).
    const uint now = uint(slider->value());
    for (PlayRoute* route : qAsConst(loaded)) {
        if (!route->searchByTime(now))
            route->gotoNext();
    }
    traceViewer->setup(&routes, proxyParking);
    traceViewer->showObjects();
}

void Player::viewParking(int iconNumber)
{
    for (int row = 0; row < proxyParking->rowCount(); ++row) {
        const QVariant icon = proxyParking->index(row, 2).data(TraceViewer::RoleIcon);
        // An absent icon number converts to 0 and would match icon 0 without the isValid test.
        if (!icon.isValid() || icon.toInt() != iconNumber)
            continue;
        tableParking->selectRow(row);
        QStandardItem* start = modelParking->itemFromIndex(proxyParking->mapToSource(proxyParking->index(row, 0)));
        if (start)
            start->setCheckState(Qt::Checked);
        return;
    }
}

void Player::setViewMode(QAction* action)
{
    if (action)
        traceViewer->setViewMode(TraceViewer::RouteViewMode(action->data().toInt()));
}

void Player::setRouteColorGen()
{
    traceViewer->setColorGen(QColorDialog::getColor(traceViewer->colorGen(), nullptr, tr("Select color for all routes")));
}

void Player::setRouteColorOne()
{
    if (!currentRoute)
        return;
    const QColor c = QColorDialog::getColor(currentRoute->color, nullptr, tr("Select color for one route"));
    // A cancelled dialog returns an invalid colour; the route then keeps its own.
    if (!c.isValid())
        return;
    currentRoute->color = c;
    traceViewer->setup(&routes, proxyParking);
}

void Player::onPeakFilter(bool checked)
{
    if (!checked)
        return;
    if (loading) {
        actPeakFilter->setChecked(false);
        return;
    }
    // The action stays ticked after it is disabled below, and changedCheckParking reads that tick
    // to filter parking points loaded later.
    PeakFilter::general(&routes);
    viewRoutes(periodFrom);
    // Once per loaded period: the next run of the dialog enables it again.
    actPeakFilter->setEnabled(false);
}
