/*
 * Runs one ReplayWorker thread at a time on command from the bus and hands the worker's pages of
 * records to the connector. AdminCommand checks rights through mayReplay, startReplay decodes the
 * request and starts the thread, and onPage sends each payload out. pageWaits is the flow control
 * between the two sides: pageSent is called only from releasePage, once the bus backlog is small
 * enough. onWorkerFinished reports the end, while the finished worker object stays until the next
 * start or the destructor deletes it.
 */
#include "servers/Replayserver/tkernelreplay.h"

#include "servers/StreamPeer/streampeer.h"

#include "bus/commandlist.h"
#include "common/dblookup.h"
#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSqlDatabase>
#include <QSqlError>

TKernelReplay::TKernelReplay(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    // A page held back in onPage is released from here: each write to the peers asks releasePage
    // again whether the backlog has shrunk enough, so no timer has to poll it.
    connect(connector, &TConnector::dataWritten, this, &TKernelReplay::releasePage);
}

TKernelReplay::~TKernelReplay()
{
    if (worker) {
        // The thread must have ended before the delete, because destroying a QThread that still
        // runs aborts the program.
        worker->requestStop();
        worker->wait();
        delete worker;
    }
}

bool TKernelReplay::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    QSettings settings(iniPath, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("ReplayRate"), 1000);
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
    settings.beginGroup(QStringLiteral("Main"));
    bool ok = false;
    rate = settings.value(QStringLiteral("ReplayRate"), 1000).toString().toInt(&ok);
    // Text that is no whole number and a negative number both fall back to 1000; 0 passes and
    // means no limit.
    if (!ok || rate < 0) {
        logMessage(tr("ReplayRate %1 is not usable: 1000 is used").arg(settings.value(QStringLiteral("ReplayRate")).toString()));
        rate = 1000;
    }
    settings.endGroup();
    dbConnectionName = QStringLiteral("Replayserver");
    openDataBaseBySettings(dbConnectionName, settings, QStringLiteral("Base"), QString());
    return true;
}

bool TKernelReplay::mayReplay(const QByteArray& command, int id)
{
    // The server (0) and the supervisor (-1) pass; a user must be an administrator.
    if (id == 0 || id == -1)
        return true;
    QSqlDatabase db = QSqlDatabase::database(dbConnectionName, false);
    QSqlError error;
    bool admin = false;
    // An answer without an error is final, even when it is no. Only an error leads to the second
    // try, and the command is refused when neither try says yes.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!db.isOpen())
            db.open();
        admin = userIsAdminByID(static_cast<unsigned int>(id), db, &error);
        if (admin || error.type() == QSqlError::NoError)
            break;
        db.close(); // a dropped connection: open it again once
    }
    if (!admin) {
        if (error.type() != QSqlError::NoError)
            logMessage(tr("%1 from user %2 refused: rights cannot be checked (%3)")
                           .arg(QString::fromUtf8(command))
                           .arg(id)
                           .arg(error.text()));
        else
            logMessage(tr("%1 from user %2 refused: not an administrator").arg(QString::fromUtf8(command)).arg(id));
    }
    return admin;
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: a replay reads stored
// records and sends them on; "Pause_go" and "Stop" steer the running replay.
namespace {

const char* const kReaders[] = {"GedOvariro", "Pause_go", "Stop", "About", "QuitSignal"};

} // namespace

QList<QByteArray> TKernelReplay::writingCommands()
{
    return {};
}

QList<QByteArray> TKernelReplay::readingCommands()
{
    return commandList(kReaders);
}

void TKernelReplay::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    if (command == "GedOvariro") {
        // A request that comes during a run is dropped, not queued. This is asked before the
        // rights, so no database query is spent on it.
        if (isReplaying()) {
            logMessage(tr("GedOvariro ignored: a replay is running"));
            return;
        }
        if (mayReplay(command, id))
            startReplay(data);
    } else if (command == "Pause_go") {
        if (isReplaying() && mayReplay(command, id)) {
            const bool paused = worker->togglePause();
            logMessage(paused ? tr("Replay paused") : tr("Replay goes on"));
        }
    } else if (command == "Stop") {
        if (isReplaying() && mayReplay(command, id)) {
            // This only asks the thread to stop. The end itself is reported later by
            // onWorkerFinished, when the thread's finished signal arrives.
            worker->requestStop();
            logMessage(tr("Replay stopped"));
        }
    } else if (command == "About") {
        // The false argument fetches the connection without opening it, so the answer does not
        // depend on the database being reachable.
        const QString host = QSqlDatabase::database(dbConnectionName, false).hostName();
        const QString text = streamAboutText(QStringLiteral("38:a6d41f02c9e7"),
                                             {QString::fromUtf8("Сервер базы данных: %1").arg(host),
                                              QString::fromUtf8("Воспроизведение: %1").arg(isReplaying() ? QString::fromUtf8("идёт") : QString::fromUtf8("нет")),
                                              QString::fromUtf8("Записей в секунду: %1").arg(rate)});
        SetAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), id);
    } else if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        if (worker) {
            worker->requestStop();
            worker->wait();
        }
        if (exitOnQuit)
            QCoreApplication::exit(0);
    }
}

void TKernelReplay::startReplay(const QByteArray& data)
{
    // The payload is a qint32 count, that many qint32 object ids, then the two ends of the period;
    // the stream version must be the one the sender wrote with.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    ReplayRequest req;
    qint32 count = 0;
    in >> count;
    // The ids stop early at the end of the payload.
    for (qint32 i = 0; i < count && !in.atEnd(); ++i) {
        qint32 objectId = 0;
        in >> objectId;
        if (in.status() != QDataStream::Ok)
            break;
        req.objects.append(objectId);
    }
    in >> req.from >> req.to;
    SetAction(QByteArrayLiteral("InData"), tr("Got %1 objects").arg(req.objects.size()).toUtf8(), QByteArray(),
              QColor(Qt::blue), -1);
    // Equal ends are a valid period: 100 to 100 is replayed, 100 to 99 is not. The signal is
    // emitted here too, so a listener gets an end for a request that starts no thread.
    if (req.objects.isEmpty() || req.to < req.from) {
        logMessage(tr("Nothing to replay: %1 objects, period %2 to %3").arg(req.objects.size()).arg(req.from).arg(req.to));
        emit replayFinished(0, false);
        return;
    }
    // AdminCommand lets a start through only when no worker runs, so this clears away the object
    // of the run before.
    if (worker) {
        worker->wait();
        delete worker;
    }
    // A flag left over from the last run would let the next dataWritten call pageSent on a worker
    // that has not given a page yet.
    pageWaits = false;
    worker = new ReplayWorker(dbConnectionName, req, rate);
    connect(worker, &ReplayWorker::page, this, &TKernelReplay::onPage);
    connect(worker, &ReplayWorker::failed, this, &TKernelReplay::onFailed);
    connect(worker, &QThread::finished, this, &TKernelReplay::onWorkerFinished);
    logMessage(tr("Replay of %1 objects from %2 to %3").arg(req.objects.size()).arg(req.from).arg(req.to));
    worker->start();
}

void TKernelReplay::onPage(const QList<QByteArray>& payloads)
{
    for (const QByteArray& p : payloads)
        connector->SetDataAll(BusDataRecord, p);
    // The flag goes up before the call, since releasePage does nothing without it. With a small
    // backlog the page is released at once.
    pageWaits = true;
    releasePage();
}

void TKernelReplay::releasePage()
{
    // The limit itself still passes: 4 * 1024 * 1024 is 4194304, so a backlog of 4194304 bytes
    // releases the page and 4194305 keeps it waiting.
    if (!pageWaits || connector->peerBacklogBytes() > BusBacklogBytes)
        return;
    // Lowered before the worker is told, so each page gets one pageSent however many dataWritten
    // signals follow.
    pageWaits = false;
    if (worker)
        worker->pageSent();
}

void TKernelReplay::onFailed(const QString& error)
{
    // Only the reason is logged here; replayFinished is left to onWorkerFinished.
    logMessage(tr("Replay failed: %1").arg(error));
}

void TKernelReplay::onWorkerFinished()
{
    if (!worker)
        return;
    // Pages still queued for this thread reach onPage before this slot (same queue, in order).
    const qint64 n = worker->sentRecords();
    const bool stopped = worker->wasStopped();
    logMessage(tr("Replay ended: %1 records sent%2").arg(n).arg(stopped ? tr(" (stopped)") : QString()));
    emit replayFinished(n, stopped);
}
