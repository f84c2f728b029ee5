#include "supervisor/tkernelkeldrun.h"

#include "bus/dbsession.h"
#include "common/records.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QTranslator>

#include <sched.h>
#include <sys/resource.h>

// The supervisor's own translations and those of the update library, for the whole process.
static QTranslator& ownTranslator()
{
    static QTranslator translator;
    return translator;
}

static QTranslator& renewalTranslator()
{
    static QTranslator translator;
    return translator;
}

TKernelKeldrun::Options TKernelKeldrun::defaultOptions()
{
    Options o;
    o.appDir = QCoreApplication::applicationDirPath();
    o.programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0);
    return o;
}

TKernelKeldrun::TKernelKeldrun(const Options& options)
    : QObject(nullptr)
    , opts(options)
{
    const Options defaults = defaultOptions();
    if (opts.appDir.isEmpty())
        opts.appDir = defaults.appDir;
    opts.appDir = QDir(opts.appDir).absolutePath();
    if (opts.programName.isEmpty())
        opts.programName = QStringLiteral("Keldrun");
    if (opts.tickMs <= 0)
        opts.tickMs = 1000;
    if (opts.handshakeLimit <= 0) {
        // Half of the descriptors beyond a reserve for logged-in clients, links, database and files.
        rlimit files{};
        qint64 open = 1024;
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0)
            open = files.rlim_cur == RLIM_INFINITY ? qint64(1) << 20 : qint64(files.rlim_cur);
        opts.handshakeLimit = int(qBound<qint64>(64, (open - 256) / 2, 8192));
    }

    // Missing files only leave the texts untranslated.
    if (ownTranslator().load(opts.appDir + QStringLiteral("/Keldrun.qm")))
        QCoreApplication::installTranslator(&ownTranslator());
    if (renewalTranslator().load(opts.appDir + QStringLiteral("/Renewal.qm")))
        QCoreApplication::installTranslator(&renewalTranslator());

    delete pLog;
    pLog = new TLog(logDirFor(opts.programName));
    pLog->Enabled(true);
    pLog->Message(tr("Start Programm\n"));

    adminServer = new TAdminServer(this);
    connect(adminServer, SIGNAL(newConnection(MySSlSocket*)), this, SLOT(newConnection(MySSlSocket*)));
    // Out of descriptors the listener stops accepting for good: a connection not logged in makes
    // room and it listens on.
    connect(adminServer, &QTcpServer::acceptError, this, &TKernelKeldrun::acceptFailed);

    connector = new TConnector(this);
    // The hub's reconnect tick keeps its ratio to the watchdog tick (5 s at 1 s).
    connector->setTickInterval(opts.tickMs * 5);
    connect(connector, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
            SLOT(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewBusMessage(QByteArray,QByteArray,int)), this,
            SLOT(SendBusMessage(QByteArray,QByteArray,int)));
    connect(connector, &TConnector::PeerHello, this, &TKernelKeldrun::busHelloAnswered);

    tickTimerId = startTimer(opts.tickMs);

    connectionListTimer = new QTimer(this);
    connect(connectionListTimer, SIGNAL(timeout()), this, SLOT(SendConnectionList()));

    strangerNotices = new QTimer(this);
    strangerNotices->setSingleShot(true);
    strangerNotices->setInterval(1000);
    connect(strangerNotices, &QTimer::timeout, this, &TKernelKeldrun::sendStrangerNotices);
    handshakeSweep = new QTimer(this);
    connect(handshakeSweep, &QTimer::timeout, this, &TKernelKeldrun::sweepHandshakes);
    handshakeSweep->start(100);
    clientMemoryWatch = new QTimer(this);
    connect(clientMemoryWatch, &QTimer::timeout, this, &TKernelKeldrun::watchClientMemory);
    clientMemoryWatch->start(qMax(10, opts.clientMemoryCheckMs));

    updateTimer = new QTimer(this);
    updateTimer->setSingleShot(true);
    connect(updateTimer, SIGNAL(timeout()), this, SLOT(timerUpdates_timeout()));

    // One check per core at a time; each holds its hash memory (19 MiB) only while it runs.
    loginPool = new QThreadPool(this);
    loginPool->setMaxThreadCount(opts.loginThreads > 0 ? opts.loginThreads : qBound(1, usableCores(), 16));
    loginClock.start();
    addressHolds.setLimits({opts.loginAddressFailures, opts.loginAddressWindowMs, opts.loginFailureDelayMs, opts.loginMaxDelayMs});
    loginMemory.setSpan(opts.loginRememberMs);
    nameHolds.setLimits({opts.loginNameFailures, opts.loginNameWindowMs, opts.loginFailureDelayMs, opts.loginMaxDelayMs});

    tickCount = 0;
}

TKernelKeldrun::~TKernelKeldrun()
{
    // With no server linked there is no one to wait for.
    if (!connector->inConnections.isEmpty())
        SendSignalToPluginAndWait(QByteArrayLiteral("QuitSignal"), nullptr, 1000);
    clearInstances();
    clearPrograms();

    // Connections go with the listener; their notifications must not reach a half-destroyed kernel,
    // and password checks that have not begun are not worth waiting for.
    const QList<MySSlSocket*> sockets = adminServer->findChildren<MySSlSocket*>();
    for (MySSlSocket* socket : sockets) {
        disconnect(socket, nullptr, this, nullptr);
        dropLoginCheck(socket);
    }
    loginPool->clear();
    adminSockets.clear();
    disconnect(connector, nullptr, this, nullptr);

    if (!dbConnectionName.isEmpty() && QSqlDatabase::contains(dbConnectionName)) {
        QSqlDatabase::database(dbConnectionName, false).close();
    }
    if (pLog) {
        pLog->Message(tr("Stop Programm\n"));
        delete pLog;
        pLog = nullptr;
    }
}

int TKernelKeldrun::usableCores()
{
    // The cores this process may run on (taskset, a container's cpuset), not the machine's.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return QThread::idealThreadCount();
}

QSqlDatabase TKernelKeldrun::currentDatabase() const
{
    // Opened again when the database server has ended the session (a restart, a cut).
    return liveDatabase(dbConnectionName);
}

bool TKernelKeldrun::execSql(QSqlQuery& query, const QString& sql, const QVariantList& values)
{
    if (execLive(query, dbConnectionName, sql, values))
        return true;
    log(tr("Database query failed: %1\n").arg(query.lastError().text()));
    return false;
}

QString TKernelKeldrun::logDirFor(const QString& name) const
{
    return opts.appDir + QStringLiteral("/Logs/Log_") + name;
}

void TKernelKeldrun::log(const QString& text)
{
    if (pLog)
        pLog->Message(text);
}

void TKernelKeldrun::clearInstances()
{
    while (!plugins.isEmpty()) {
        TPlugin* instance = plugins.takeFirst();
        // Its end is still reported to the connections; after that it is no news any more.
        instance->stop();
        disconnect(instance, nullptr, this, nullptr);
        delete instance;
    }
}

qint16 TKernelKeldrun::unusedRecordNumber(int wanted) const
{
    int highest = 0;
    bool taken = false;
    for (const TPlugin* instance : plugins) {
        highest = qMax(highest, int(instance->number));
        taken = taken || instance->number == wanted;
    }
    if (wanted > 0 && wanted <= 32767 && !taken)
        return qint16(wanted);
    if (highest < 32767)
        return qint16(highest + 1);
    // Numbers stay positive: 0 is the supervisor's own, and the frames carry a signed 16-bit field.
    for (int n = 1; n <= 32767; ++n) {
        bool used = false;
        for (const TPlugin* instance : plugins)
            used = used || instance->number == n;
        if (!used)
            return qint16(n);
    }
    return 0;
}

void TKernelKeldrun::clearPrograms()
{
    qDeleteAll(programs);
    programs.clear();
}

void TKernelKeldrun::PluginsSelfStop()
{
    const QByteArray frame = BusFrame::encodeCommand(QByteArrayLiteral("SelfStop"), QByteArrayLiteral("SelfStop"), -1);
    const QList<TMyLocalSocket*> links = connector->inConnections;
    for (TMyLocalSocket* link : links)
        writeToServer(link, frame, ToServer::Own);
}

void TKernelKeldrun::SendSignalToPluginAndWait(const QByteArray& command, TPlugin* instance, int ms)
{
    const QByteArray frame = BusFrame::encodeCommand(command, command, -1);
    const QList<TMyLocalSocket*> links = connector->inConnections;
    if (instance) {
        const QByteArray name = instance->serverName.toUtf8();
        for (TMyLocalSocket* link : links) {
            if (link->peerName == name) {
                writeToServer(link, frame, ToServer::Own);
                break;
            }
        }
    } else {
        for (TMyLocalSocket* link : links)
            writeToServer(link, frame, ToServer::Own);
    }
    // The frames are flushed already; the pause lets the servers act on them. No events are
    // handled meanwhile, so nothing can change the lists under the caller.
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void TKernelKeldrun::WriteToLog(const QByteArray& text, uchar level)
{
    MobData stamp;
    stamp.time_unix = int(QDateTime::currentSecsSinceEpoch());
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(BusFrame::StreamVersion);
    out << stamp << text << qint8(level);
    // The log server links in like any server (the supervisor links out to none): its records
    // share the link's bound, the oldest dropped while it takes nothing.
    const QByteArray frame = BusFrame::encodeData(1, payload);
    const QList<TMyLocalSocket*> links = connector->links(QStringLiteral("DOvariro1"));
    for (TMyLocalSocket* link : links) {
        if (connector->inConnections.contains(link))
            writeToServer(link, frame, ToServer::Notice);
    }
}

int TKernelKeldrun::loginThreadCount() const
{
    return loginPool->maxThreadCount();
}
