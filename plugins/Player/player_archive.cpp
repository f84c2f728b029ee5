// Player: the plug-in's own archive connection, the route query, the showing of loaded tracks,
// the point sink of the black-box readers and the request log ("Write_Log").
#include "plugins/Player/player.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDataStream>
#include <QDateTimeEdit>
#include <QDebug>
#include <QItemSelectionModel>
#include <QProgressDialog>
#include <QRadioButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <libpq-fe.h>

#include "common/dialogs.h"
#include "common/treeobjcheckable.h"
#include "plugins/Player/asyncstatement.h"
#include "plugins/Player/formcursor.h"
#include "plugins/Player/mtoolbar.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

// Filled with numbers of the program only (QString::arg of integers), never with text.
const QString Player::queryCondObject = QStringLiteral("id_object=%1 ");
const QString Player::queryCondTimeUnix = QStringLiteral("time_unix >= %1 AND time_unix < %2 ");
const QString Player::queryXYSC =
    QStringLiteral("SELECT id_object, time_unix, sens_1, sens_2, sens_3, sens_4 FROM  archive.master_table WHERE %0 AND %1 ");
const QString Player::queryRouteOpen = QStringLiteral("SELECT archive.player_open('a', %1, %2, '{%3}')");
const QString Player::queryRouteGet = QStringLiteral("SELECT * FROM archive.player_get_route('a', %1)");
const QString Player::queryRouteClose = QStringLiteral("SELECT archive.player_close('a')");

namespace {
const QString kTimeFormat = QStringLiteral("hh:mm:ss dd.MM.yyyy");
// A load hands the event loop a turn this often, not per row.
const qint64 kEventsEveryMs = 20;
// Progress runs over this many steps per object, whatever the period's length.
const int kProgressPerObject = 1000;

QString localTime(uint t)
{
    return QDateTime::fromSecsSinceEpoch(t).toString(kTimeFormat);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The loading guard.

bool Player::beginLoad(const QString& what)
{
    if (loading) {
        qWarning("Player: %s refused: a load is running", qPrintable(what));
        return false;
    }
    loading = true;
    hasPendingPos = false;
    loadClock.start();
    lastEvents = 0;
    return true;
}

void Player::endLoad()
{
    loading = false;
    if (forgetAfterLoad) {
        hasPendingPos = false;
        forgetSession();
        return;
    }
    if (hasPendingPos) {
        hasPendingPos = false;
        setPos(pendingPos, nullptr);
    }
}

void Player::paceEvents()
{
    const qint64 now = loadClock.elapsed();
    if (now - lastEvents < kEventsEveryMs)
        return;
    lastEvents = now;
    QCoreApplication::processEvents();
}

// Before tracks are freed: no timer, no current track, no marker or hit on them.
void Player::freeTracks()
{
    stop();
    currentRoute = nullptr;
    traceViewer->clear();
    qDeleteAll(routes);
    routes.clear();
}

// ---------------------------------------------------------------------------------------------
// The objects and period dialog.

void Player::onOpen()
{
    if (!paramsDialog || !pIKernel)
        return;
    if (loading) {
        paramsDialog->showWithStatus(tr("A load is running: wait for it or cancel it"));
        return;
    }
    QStandardItemModel* objects = pIKernel->GetObjectsModel();
    if (!paramsDialog->checkRememberSelection->isChecked())
        selectedObjects.clear();
    paramsDialog->treeObjs->setModelAndCheckedO(objects, &selectedObjects);
    paramsDialog->treeObjs->getTreeView()->collapseAll();
    paramsDialog->showWithStatus(QString());
}

void Player::onEnterParams()
{
    if (!paramsDialog)
        return;
    if (loading) {
        // The dialog of the running load stays as it is: this confirmation changes nothing.
        paramsDialog->showWithStatus(tr("A load is running: wait for it or cancel it"));
        return;
    }
    notifyer.OnSelectObjects();
    requestFrom = static_cast<uint>(qMax<qint64>(0, paramsDialog->dateTimeEditFrom->dateTime().toSecsSinceEpoch()));
    requestTo = static_cast<uint>(qMax<qint64>(0, paramsDialog->dateTimeEditTo->dateTime().toSecsSinceEpoch()));
    selectedObjects.clear();
    paramsDialog->treeObjs->getCheckedObjs(&selectedObjects, QModelIndex());
    actInterval->setText(tr("from ") + paramsDialog->dateTimeEditFrom->dateTime().toString(kTimeFormat) + tr(" to ")
                         + paramsDialog->dateTimeEditTo->dateTime().toString(kTimeFormat));
    if (selectedObjects.isEmpty()) {
        loadFailed(tr("No objects selected"));
        return;
    }
    if (activeMap < 0)
        return;
    if (paramsDialog->radioOnlyReports->isChecked()) {
        showPlayerWidgets(false);
        return;
    }
    showPlayerWidgets(true);

    if (!beginLoad(QStringLiteral("route query")))
        return;
    freeTracks();
    modelObjects->clear();
    modelParking->clear();
    modelLogs->clear();
    modelPackets->clear();
    if (!openDBase()) {
        endLoad();
        loadFailed(tr("Can not open Data base"));
        return;
    }
    disconnect(modelParking, &QStandardItemModel::itemChanged, this, &Player::changedCheckParking);
    QElapsedTimer clock;
    clock.start();
    queryRoute(&periodFrom, &periodTo);
    const qint64 routeMs = clock.elapsed();
    if (periodTo == 0) {
        endLoad();
        loadFailed(tr("There are not data for this interval these objects"));
        return;
    }
    traceViewer->setup(&routes, proxyParking);
    qDebug() << "Player::onOpen Finish queryRoute(). Time elapsed" << routeMs;
    qint64 tablesMs = 0;
    if (paramsDialog->checkViewPackets->isChecked()) {
        clock.restart();
        queryPackets();
        tablesMs += clock.elapsed();
        qDebug() << "Player::onOpen Finish queryPackets(). Time elapsed" << clock.elapsed();
    }
    if (paramsDialog->checkViewLogs->isChecked()) {
        clock.restart();
        queryLogs();
        tablesMs += clock.elapsed();
        qDebug() << "Player::onOpen Finish queryLogs(). Time elapsed" << clock.elapsed();
    }
    loading = false;
    clock.restart();
    viewRoutes(periodFrom);
    qDebug() << "Player::onOpen Finish viewRoute(). Time elapsed" << clock.elapsed();
    qDebug() << "Player::onOpen General finish. Time elapsed" << routeMs + tablesMs + clock.elapsed();
    actPeakFilter->setChecked(false);
    actPeakFilter->setEnabled(true);
    connect(modelParking, &QStandardItemModel::itemChanged, this, &Player::changedCheckParking, Qt::UniqueConnection);
    endLoad();
}

// The dialog comes back with the status, and the request log says the same.
void Player::loadFailed(const QString& status)
{
    paramsDialog->showWithStatus(status);
    writeLog(status);
}

void Player::showPlayerWidgets(bool visible)
{
    if (pIKernel)
        if (MapInterface* map = pIKernel->GetMapInterface())
            map->SetVisible(activeMap, visible);
    if (pluginsTabWidget) {
        pluginsTabWidget->setVisible(visible);
        toolBar->setVisible(visible);
    }
    if (journalTabWidget)
        journalTabWidget->setVisible(visible);
}

// ---------------------------------------------------------------------------------------------
// Connection and route query.

// The packets and logs cursors (WITH HOLD) and the shared query model live on the connection:
// it stays while its parameters do, and is only opened again when it went dead.
bool Player::openDBase()
{
    ConnectionInterface* link = pIKernel ? pIKernel->GetConnectionInterface() : nullptr;
    const QStringList params = link ? link->GetConnectionString() : QStringList();
    if (params.size() < 5) {
        qWarning("Player: no archive connection parameters yet");
        return false;
    }
    if (!connectionName.isEmpty()) {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.databaseName() == params.at(0) && db.hostName() == params.at(1) && db.userName() == params.at(2)
            && db.password() == params.at(3) && db.port() == params.at(4).toInt()) {
            if (db.isOpen() && QSqlQuery(db).exec(QStringLiteral("SELECT 1")))
                return true;
            db.close();
            return openConnection(db, params);
        }
    }
    dropConnection();
    const QString name = QStringLiteral("Velt_Player");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL7"), name);
    db.setDatabaseName(params.at(0));
    db.setHostName(params.at(1));
    db.setPort(params.at(4).toInt());
    db.setUserName(params.at(2));
    db.setPassword(params.at(3));
    connectionName = name;
    return openConnection(db, params);
}

bool Player::openConnection(QSqlDatabase db, const QStringList& params)
{
    if (db.open())
        return true;
    // The password never goes to the log.
    qWarning("Player: cannot open the archive as %s at %s: %s", qPrintable(params.at(2)), qPrintable(params.at(1)),
             qPrintable(db.lastError().text()));
    return false;
}

// Everything that holds a query on the connection lets go of it first: removed while in use,
// the connection would leave them running failing statements.
void Player::dropConnection()
{
    if (connectionName.isEmpty())
        return;
    cursorPackets->release();
    cursorLogs->release();
    modelPackets->clear();
    modelLogs->clear();
    if (queryModel && queryModel->query().driver() == QSqlDatabase::database(connectionName, false).driver())
        queryModel->clear();
    QSqlDatabase::database(connectionName, false).close();
    QSqlDatabase::removeDatabase(connectionName);
    connectionName.clear();
}

void Player::queryRoute(uint* first, uint* last)
{
    *first = 4294967295u;
    *last = 0;
    // The list of this load: a hand-off from a report during the load changes only the next one.
    const QList<int> objects = selectedObjects;
    QWidget* active = QApplication::activeWindow();
    progressDialog->setWindowTitle(active ? active->windowTitle() + tr(". Player") : tr("Please wait..."));
    progressDialog->reset();
    progressDialog->setRange(0, qMax(1, objects.size()) * kProgressPerObject);
    progressDialog->setValue(0);

    QSqlDatabase db = currentDBase();
    int failed = 0;
    bool cancelled = false;
    for (int i = 0; i < objects.size() && !cancelled; ++i) {
        // Each object's handle lives in a transaction of its own, ended by a rollback.
        db.transaction();
        if (!readRoute(i, objects.at(i)))
            ++failed;
        // An object without points gets no track: its row would jump the play time to 1970.
        if (PlayRoute* r = routes.value(objects.at(i)); r && r->count(0) == 0) {
            routes.remove(objects.at(i));
            delete r;
        }
        db.rollback();
        progressDialog->setValue((i + 1) * kProgressPerObject);
        lastEvents = -kEventsEveryMs;
        paceEvents();
        cancelled = progressDialog->wasCanceled();
    }
    cancelled = cancelled || progressDialog->wasCanceled();
    progressDialog->close();
    if (cancelled)
        writeLog(tr("Query route.Cancelled"));
    else if (failed > 0)
        writeLog(tr("Query route.Failed for %1 of %2 objects").arg(failed).arg(objects.size()));
    else
        writeLog(tr("Query route.Successfully"));
}

// One object's rows; false when a statement failed. A cancel stops the rows (the caller sees it).
// Both statements go through libpq on the connection's own handle: while the server computes,
// the event loop runs (the loading guard refuses a second load meanwhile).
bool Player::readRoute(int index, int id)
{
    AsyncStatement statement(currentDBase(), [this] { return progressDialog->wasCanceled(); });
    const QString open = queryRouteOpen.arg(requestFrom).arg(requestTo).arg(id);
    QString error;
    if (!runOpen(statement, open, &error)) {
        if (statement.wasCancelled())
            return true;
        qDebug() << "Player::queryRoute," << open << ", error: " << error;
        return false;
    }
    const QString get = queryRouteGet.arg(minParkingSeconds);
    if (!statement.start(get.toLatin1(), true, &error)) {
        qDebug() << "Player::queryRoute," << get << ", error: " << error;
        return false;
    }
    RouteReader reader{index, id};
    while (PGresult* res = statement.next(&error)) {
        const ExecStatusType status = PQresultStatus(res);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            const bool go = readRouteRows(reader, res);
            PQclear(res);
            if (!go) {
                statement.cancel();
                return true;
            }
        } else {
            error = AsyncStatement::resultError(res);
            PQclear(res);
        }
    }
    if (statement.wasCancelled())
        return true;
    if (!error.isEmpty()) {
        qDebug() << "Player::queryRoute," << get << ", error: " << error;
        return false;
    }
    return true;
}

// The handle of the object's rows; false (error set) when it failed or was cancelled.
bool Player::runOpen(AsyncStatement& statement, const QString& open, QString* error)
{
    if (!statement.start(open.toLatin1(), false, error))
        return false;
    bool ok = true;
    while (PGresult* res = statement.next(error)) {
        if (PQresultStatus(res) != PGRES_TUPLES_OK) {
            *error = AsyncStatement::resultError(res);
            ok = false;
        }
        PQclear(res);
    }
    return ok && error->isEmpty() && !statement.wasCancelled();
}

// The rows of one result (one row in single-row mode); false when the user cancelled.
bool Player::readRouteRows(RouteReader& r, PGresult* res)
{
    if (!r.route) {
        r.cId = PQfnumber(res, "id_object");
        r.cTime = PQfnumber(res, "time_unix");
        r.cX = PQfnumber(res, "x");
        r.cY = PQfnumber(res, "y");
        r.cSpeed = PQfnumber(res, "speed");
        r.cCourse = PQfnumber(res, "course");
        r.cPark = PQfnumber(res, "len_park");
        r.route = createRoute(r.id);
        r.span = requestTo > requestFrom ? double(requestTo - requestFrom) : 1.0;
        // The first turn of the event loop comes after ~20 ms of rows (or after the object).
        lastEvents = loadClock.elapsed();
    }
    // A column the result lacks reads as 0, as a missing field of a query did.
    const auto value = [res](int row, int column) -> qint64 {
        return column < 0 ? 0 : QByteArray(PQgetvalue(res, row, column)).toLongLong();
    };
    const int rows = PQntuples(res);
    for (int row = 0; row < rows; ++row) {
        PlayData p;
        p.number = ++r.counter;
        p.objectId = static_cast<int>(value(row, r.cId));
        p.time = static_cast<uint>(value(row, r.cTime));
        p.x = static_cast<qint32>(value(row, r.cX));
        p.y = static_cast<qint32>(value(row, r.cY));
        p.speed = static_cast<qint32>(value(row, r.cSpeed));
        p.course = static_cast<qint32>(value(row, r.cCourse));
        if (!includeRepeatedNodes) {
            if (p.objectId == r.lastId && p.time == r.lastTime)
                continue;
        }
        r.lastId = p.objectId;
        r.lastTime = p.time;
        if (loadClock.elapsed() - lastEvents >= kEventsEveryMs) {
            const double part = qBound(0.0, (double(p.time) - requestFrom) / r.span, 1.0);
            progressDialog->setValue(r.index * kProgressPerObject + int(part * (kProgressPerObject - 1)));
            paceEvents();
            if (progressDialog->wasCanceled())
                return false;
        }
        periodFrom = qMin(periodFrom, p.time);
        periodTo = qMax(periodTo, p.time);
        if (r.newPart)
            r.route->appendPart();
        r.route->append(p);
        if (r.cPark < 0 || PQgetisnull(res, row, r.cPark)) {
            r.newPart = false;
        } else {
            insertParkingData(p, static_cast<long>(QByteArray(PQgetvalue(res, row, r.cPark)).toULongLong()), false);
            r.newPart = true;
        }
    }
    return true;
}

PlayRoute* Player::createRoute(int id)
{
    if (PlayRoute* r = routes.value(id))
        return r;
    QMap<int, KalmoObject*>* table = nullptr;
    if (pIKernel)
        if (ConnectionInterface* link = pIKernel->GetConnectionInterface())
            table = link->GetObjectsInfo();
    KalmoObject* object = table ? table->value(id) : nullptr;
    PlayRoute* route = nullptr;
    if (object) {
        route = new PlayRoute(id, object->name);
        route->icon = object->icon;
    } else {
        route = new PlayRoute(id, id == 0 ? tr("Velt Server") : tr("Unknown %1").arg(id));
    }
    routes.insert(id, route);
    return route;
}

bool Player::drawingTracks() const
{
    return traceViewer && traceViewer->revealing();
}

void Player::viewRoutes(uint t)
{
    traceViewer->setup(&routes, proxyParking);
    currentRoute = routes.isEmpty() ? nullptr : routes.first();
    modelObjects->clear();
    for (auto it = routes.constBegin(); it != routes.constEnd(); ++it) {
        QStandardItem* item = createObjItem(it.key());
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        modelObjects->appendRow(item);
    }
    modelObjects->setHorizontalHeaderLabels({tr("Object")});
    if (modelObjects->rowCount() > 0) {
        tableObjects->selectionModel()->setCurrentIndex(modelObjects->index(0, 0),
                                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    modelParking->setHorizontalHeaderLabels({tr("Time"), tr("Object"), tr("Duration")});
    tableParking->resizeColumnsToContents();
    proxyParking->sort(0, Qt::AscendingOrder);

    const int from = static_cast<int>(qMin<uint>(periodFrom, INT_MAX));
    const int to = static_cast<int>(qMin<uint>(periodTo, INT_MAX));
    slider->setRange(from, to);
    dateTimeEdit->setDateTimeRange(QDateTime::fromSecsSinceEpoch(periodFrom), QDateTime::fromSecsSinceEpoch(periodTo));
    actInterval->setText(tr("from ") + localTime(periodFrom) + tr(" to ") + localTime(periodTo));
    setPos(t, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The point sink of the black-box readers.

void Player::insertPlayDataP(PlayData& point, int flag)
{
    // The closing call repeats the last record: it is no point of its own, it closes every stop
    // still open at the last record of its object.
    if (flag == 1) {
        for (auto it = stopStarts.constBegin(); it != stopStarts.constEnd(); ++it) {
            const PlayRoute* route = routes.value(it.key());
            const QList<PlayData>* part = route ? route->partAt(route->count() - 1) : nullptr;
            if (part && !part->isEmpty())
                closeStop(it.value(), part->last().time);
        }
        stopStarts.clear();
        return;
    }
    createRoute(point.objectId)->append(point);
    // Objects' records interleave in a file: each object's stop is its own.
    const auto open = stopStarts.constFind(point.objectId);
    if (point.speed == 0) {
        if (open == stopStarts.constEnd())
            stopStarts.insert(point.objectId, point);
        return;
    }
    if (open != stopStarts.constEnd()) {
        closeStop(open.value(), point.time);
        stopStarts.remove(point.objectId);
    }
}

void Player::closeStop(const PlayData& start, uint end)
{
    const long length = static_cast<long>(static_cast<qint64>(end) - static_cast<qint64>(start.time));
    if (length > minParkingSeconds)
        insertParkingData(start, length, true);
}

// ---------------------------------------------------------------------------------------------
// The request log.

QByteArray Player::logRecord(const QString& text, uint now)
{
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    MobData head;
    head.time_unix = static_cast<int>(now);
    s << head << text.toUtf8() << qint8(0);
    return data;
}

QString Player::objectNames() const
{
    if (selectedObjects.isEmpty())
        return QStringLiteral("every");
    QMap<int, KalmoObject*>* table = nullptr;
    if (pIKernel)
        if (ConnectionInterface* link = pIKernel->GetConnectionInterface())
            table = link->GetObjectsInfo();
    QStringList names;
    for (int id : selectedObjects)
        if (KalmoObject* o = table ? table->value(id) : nullptr)
            names << o->name;
    return names.join(QStringLiteral(", "));
}

void Player::writeLog(QString result)
{
    ConnectionInterface* link = pIKernel ? pIKernel->GetConnectionInterface() : nullptr;
    if (!link)
        return;
    const QString text = tr("Player request: Interval: %1..%2. Objects: %3. Login: '%4'. Result: %5")
                             .arg(localTime(requestFrom), localTime(requestTo), objectNames(), link->GetLogin(), result);
    QByteArray receiver("DOvariro1"), command("Write_Log");
    QByteArray data = logRecord(text, static_cast<uint>(QDateTime::currentSecsSinceEpoch()));
    link->SetCommand(receiver, command, data, this);
}
