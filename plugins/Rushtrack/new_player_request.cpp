// new_player: the request and cancel cycle with the route data server, the reading of its answer
// (or of a track file) into tracks, bands and parking rows, and the track files.
#include "plugins/Rushtrack/new_player.h"

#include "common/treeobjcheckable.h"
#include "plugins/Rushtrack/complextimescale.h"
#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtracktrackfile.h"
#include "plugins/Rushtrack/subscale.h"
#include "plugins/Rushtrack/widgetobjsfromto.h"
#include "plugins/track/paramtable.h"
#include "plugins/track/parkingrows.h"
#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QQmlEngine>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

// ---- Connection state ----

void new_player::ConnectToServer(QByteArray& connectionName)
{
    Q_UNUSED(connectionName);
    panel->editFrom->setDateTime(QDateTime::fromSecsSinceEpoch(qint64(timeScale->timeFrom())));
    panel->editTo->setDateTime(QDateTime::fromSecsSinceEpoch(qint64(timeScale->timeTo())));
    reloadTree();
    panel->tree->getTreeView()->collapseAll();
    panel->showWithStatus(QString());
    panel->btnUpdate->setEnabled(true);
}

void new_player::ChangeStateToServer(bool connected, QString text)
{
    if (!connected) {
        panel->btnUpdate->setEnabled(false);
        panel->btnInReport->setEnabled(false);
    }
    // Two reports of a link that is up naming one server; two losts in a row (both with an
    // empty text) must not enable it.
    if (connected && text == connectionText)
        panel->btnInReport->setEnabled(true);
    connectionText = text;
}

void new_player::reloadTree()
{
    if (kernelInterface && kernelInterface->GetObjectsModel())
        panel->tree->setModelAndCheckedO(kernelInterface->GetObjectsModel(), &selectedObjects);
}

// ---- Request and cancel ----

void new_player::clickedUpdate()
{
    if (refuseWhileLoading())
        return;
    discardResult();
    selectedObjects.clear();
    cancelled = false;
    panel->tree->getCheckedObjs(&selectedObjects, QModelIndex());
    if (selectedObjects.isEmpty()) {
        panel->showWithStatus(tr("No objects selected"));
        return;
    }
    requestFrom = uint(panel->editFrom->dateTime().toSecsSinceEpoch());
    requestTo = uint(panel->editTo->dateTime().toSecsSinceEpoch());
    if (requestFrom > requestTo) {
        panel->showWithStatus(tr("Time entered incorrectly"));
        return;
    }
    enterBusy();
    request.sent();
    QByteArray receiver = RushtrackRequest::receiver();
    QByteArray command = RushtrackRequest::routesCommand();
    QByteArray payload = RushtrackRequest::routesPayload(selectedObjects, requestFrom, requestTo, minParkingSeconds);
    if (connection)
        connection->SetCommand(receiver, command, payload, this);
}

void new_player::clickedCancel()
{
    QByteArray receiver = RushtrackRequest::receiver();
    QByteArray command = RushtrackRequest::cancelCommand();
    QByteArray empty;
    cancelled = true;
    request.cancelled();
    panel->btnCancel->setEnabled(false);
    if (connection)
        connection->SetCommand(receiver, command, empty, this);
    panel->showWithStatus(tr("Canceled user"));
    if (loading)
        return; // the running load returns to idle itself
    timeScale->setEnabled(true);
    timeScale->setStatus(ComplexTimeScale::Ready);
    returnToIdle();
    panel->btnSaveInFile->setEnabled(true);
    panel->btnInReport->setEnabled(true);
}

// Before a new request: nothing may refer to the old tracks or bands once they are freed.
void new_player::discardResult()
{
    freeTracks();
    modelParking->setRowCount(0);
    data.clearForRequest();
    freeSubscales();
}

void new_player::freeTracks()
{
    stop();
    currentRoute = nullptr;
    traceViewer->clear();
    qDeleteAll(routes);
    routes.clear();
}

void new_player::freeSubscales()
{
    timeScale->clearSubscales();
    for (const QList<Subscale*>& bands : qAsConst(subscales))
        qDeleteAll(bands);
    subscales.clear();
}

void new_player::enterBusy()
{
    panel->btnUpdate->setEnabled(false);
    panel->btnUpdate->hide();
    panel->btnCancel->show();
    panel->btnCancel->setEnabled(true);
    panel->btnSaveInFile->setEnabled(false);
    panel->btnReadFromFile->setEnabled(false);
    panel->btnInReport->setEnabled(false);
    actPeakFilter->setEnabled(false);
    timeScale->setStatus(ComplexTimeScale::Loading);
}

void new_player::returnToIdle()
{
    panel->btnUpdate->show();
    panel->btnUpdate->setEnabled(true);
    panel->btnCancel->setEnabled(true);
    panel->btnCancel->hide();
    panel->btnReadFromFile->setEnabled(true);
}

bool new_player::refuseWhileLoading()
{
    if (!loading)
        return false;
    panel->showWithStatus(tr("Loading, please wait"));
    return true;
}

// ---- The session's end ----

void new_player::SessionEnded(SessionEnd why)
{
    Q_UNUSED(why)
    // The answer awaited never comes on a link that ended, and was asked for the last user's
    // objects when another logs in.
    const bool awaited = request.isAwaiting();
    request.cancelled();
    pendingAnswerSet = false;
    pendingAnswer.clear();
    if (awaited && !loading)
        returnToIdle();
    // A load under way holds the tracks: they go when it returns.
    if (loading) {
        forgetAfterLoad = true;
        return;
    }
    forgetSession();
}

// Nothing of the last user's objects stays: no track or marker, no bands, readings or parking
// rows, no chosen objects, nothing to save to a file or hand to a report.
void new_player::forgetSession()
{
    forgetAfterLoad = false;
    discardResult();
    data = RushtrackRouteData();
    selectedObjects.clear();
    modelParams->setRowCount(0);
    editDistance->setText(QStringLiteral("0.00"));
    editMotoTime->setText(QStringLiteral("00:00:00"));
    editKettleTime->setText(QStringLiteral("00:00:00"));
    lastClickedObject = -1;
    flagsMoved = false;
    panel->statusBar->showMessage(QString());
    panel->btnSaveInFile->setEnabled(false);
    panel->btnInReport->setEnabled(false);
    actPeakFilter->setEnabled(false);
    timeScale->setStatus(ComplexTimeScale::Ready);
}

// ---- Answer ----

void new_player::AnswerFromServer(QByteArray& command, QByteArray& answer)
{
    // Only the awaited "Get_routes": a late answer after Cancel or a file read is dropped, and
    // the answer of "Save_profile" only tells what was not stored.
    if (command == "Save_profile") {
        takeProfileSaved(answer);
        return;
    }
    if (!request.takeAnswer(command))
        return;
    if (loading) {
        pendingAnswer = answer;
        pendingAnswerSet = true;
        return;
    }
    readAnswer(answer);
}

void new_player::readAnswer(const QByteArray& answer)
{
    QString error;
    if (!data.readAnswer(answer, &error))
        qWarning().noquote() << "Rushtrack: route answer read in part:" << error;
    ReadData();
}

bool new_player::ReadData()
{
    if (refuseWhileLoading())
        return false;
    loading = true;
    resetView();
    const QList<int> objects = data.samples.keys();
    if (objects.isEmpty()) {
        timeScale->setStatus(ComplexTimeScale::Ready);
        returnToIdle();
        panel->showWithStatus(tr("No data for selected object"));
    } else {
        if (!cancelled)
            for (int id : objects)
                buildObject(id);
        closeLoad();
        selectFirstObject();
    }
    loading = false;
    if (forgetAfterLoad) {
        forgetSession();
        return true;
    }
    if (pendingAnswerSet) {
        pendingAnswerSet = false;
        const QByteArray answer = pendingAnswer;
        pendingAnswer.clear();
        readAnswer(answer);
    }
    return true;
}

// What every run of the reader starts from: no bands, no points, no parking rows. The tracks
// themselves are made anew, keeping what the user gave them (colour, followed window).
void new_player::resetView()
{
    panel->statusBar->showMessage(QString());
    QMap<int, QPair<QColor, int>> kept;
    for (PlayRoute* track : qAsConst(routes))
        kept.insert(track->id, {track->color, track->followMap});
    freeTracks();
    for (auto it = kept.constBegin(); it != kept.constEnd(); ++it) {
        PlayRoute* track = createRoute(it.key());
        track->color = it.value().first;
        track->followMap = it.value().second;
    }
    freeSubscales();
    modelParking->setRowCount(0);
    editDistance->setText(QStringLiteral("0.00"));
    editMotoTime->setText(QStringLiteral("00:00:00"));
    editKettleTime->setText(QStringLiteral("00:00:00"));
    modelParams->setRowCount(0);
    flagsMoved = false;
    lastClickedObject = -1;
}

void new_player::buildObject(int objectId)
{
    const RushtrackObjectRoute built = RushtrackRouteBuilder::build(
        objectId, data, requestFrom, requestTo, actMessages->isChecked(), actKettleTime->isChecked());
    if (built.points.isEmpty())
        return;
    // The bands are ours alone, without a parent: the host may delete the journal pane and its
    // time scale before the plug-in, which frees them itself.
    QList<Subscale*>& bands = subscales[objectId];
    bands << new Subscale(RushtrackRouteBuilder::motionName(), built.motion, built.marks);
    if (built.hasEngine)
        bands << new Subscale(RushtrackRouteBuilder::engineName(), built.engine, {});
    if (built.hasHeater)
        bands << new Subscale(RushtrackRouteBuilder::heaterName(), built.heater, {});
    for (Subscale* band : qAsConst(bands))
        QQmlEngine::setObjectOwnership(band, QQmlEngine::CppOwnership);
    PlayRoute* track = createRoute(objectId);
    for (const PlayData& point : built.points) {
        track->append(point);
        const auto stop = built.stops.constFind(point.time);
        if (stop != built.stops.constEnd())
            insertParkingData(point, stop.value() - point.time);
    }
}

void new_player::closeLoad()
{
    const QList<int> objects = data.samples.keys();
    // Runs the event loop: the loading flag keeps other loads out meanwhile.
    timeScale->setSubscales(subscales.value(objects.first()));
    timeScale->setTimeBound(requestFrom, requestTo);
    timeScale->setEnabled(true);
    timeScale->setStatus(ComplexTimeScale::Ready);
    panel->btnSaveInFile->setEnabled(true);
    returnToIdle();
    panel->btnInReport->setEnabled(true);
    actPeakFilter->setChecked(false);
    actPeakFilter->setEnabled(true);
    traceViewer->setup(&routes, modelParking);
}

void new_player::selectFirstObject()
{
    const QList<int> objects = data.samples.keys();
    PlayRoute* track = routes.value(objects.first());
    if (!track)
        return;
    currentRoute = track;
    panel->showWithStatus(track->name);
    QTreeView* view = panel->tree->getTreeView();
    auto* proxy = qobject_cast<QAbstractProxyModel*>(view->model());
    auto* items = proxy ? qobject_cast<QStandardItemModel*>(proxy->sourceModel()) : nullptr;
    if (!items)
        return;
    const QList<QStandardItem*> found = items->findItems(track->name, Qt::MatchExactly | Qt::MatchRecursive, 0);
    if (found.isEmpty())
        return;
    const QModelIndex index = proxy->mapFromSource(found.first()->index());
    view->setCurrentIndex(index);
    // The bounds just set moved the flags: that was no move of the user's, so the first
    // object puts them on its own times.
    flagsMoved = false;
    ObjsClicked(index);
    doubleClicked(index);
}

// ---- Rows of the side tables ----

void new_player::insertParkingData(const PlayData& point, uint duration)
{
    ParkingRows::insertRoute(modelParking, point, duration);
}

void new_player::setOperativeData(int objectId, uint time)
{
    ParamTable::fillRoute(modelParams, tableParams, objectId, time, data.samples, data.sensorTypes,
                          kernelInterface ? kernelInterface->GetSensorsCatalog() : nullptr);
}

// ---- Track files ----

QString new_player::askFileName(bool save)
{
    if (testFileNameSet)
        return testFileName;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString filter = tr("Velt files ( *.dat )");
    return save ? QFileDialog::getSaveFileName(nullptr, tr("Save file"), dir, filter)
                : QFileDialog::getOpenFileName(nullptr, tr("Open file"), dir, filter);
}

void new_player::SaveInFile()
{
    const QString path = askFileName(true);
    if (path.isEmpty()) {
        qDebug() << "File not open for writing... (saving cancelled)";
        return;
    }
    saveToFile(path);
}

void new_player::saveToFile(const QString& path)
{
    RushtrackTrackFile file;
    file.from = requestFrom;
    file.to = requestTo;
    file.objects = selectedObjects;
    QString error;
    // A failed save leaves the old file whole and the button usable for another try.
    if (!file.save(path, data, &error)) {
        qDebug().noquote() << "File not open for writing..." << path << error;
        return;
    }
    panel->btnSaveInFile->setEnabled(false);
}

void new_player::ReadOutOfFile()
{
    if (refuseWhileLoading())
        return;
    const QString path = askFileName(false);
    if (path.isEmpty()) {
        qDebug() << "File not open for reading... (reading cancelled)";
        return;
    }
    readFromFile(path);
}

void new_player::readFromFile(const QString& path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "File not open for reading..." << path << in.errorString();
        return;
    }
    data.clearForRequest();
    freeSubscales();
    selectedObjects.clear();
    RushtrackTrackFile file;
    QString error;
    if (!file.read(&in, &data, &error))
        qDebug().noquote() << "Rushtrack: track file read in part:" << path << error;
    in.close();
    requestFrom = file.from;
    requestTo = file.to;
    selectedObjects = file.objects;
    // The file is what the user now looks at: an answer still under way is dropped.
    request.fileRead();
    cancelled = false;

    panel->statusBar->showMessage(QString());
    timeScale->clearSubscales();
    panel->btnSaveInFile->setEnabled(false);
    freeTracks();
    resetView();
    panel->editFrom->setDateTime(QDateTime::fromSecsSinceEpoch(requestFrom));
    panel->editTo->setDateTime(QDateTime::fromSecsSinceEpoch(requestTo));
    panel->btnUpdate->setEnabled(false);
    timeScale->setStatus(ComplexTimeScale::Loading);
    ReadData();
    QList<int> shown = routes.keys();
    if (kernelInterface && kernelInterface->GetObjectsModel())
        panel->tree->setModelAndCheckedO(kernelInterface->GetObjectsModel(), &shown);
}
