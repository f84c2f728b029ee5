#include "inputs/blockcore/inputpoint.h"

#include "bus/servermain.h"
#include "common/dblookup.h"
#include "common/settings.h"
#include "common/tlog.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/devicetemplate.h"
#include "receivers/skeleton/receiverkernel.h"
#include "receivers/skeleton/receivermain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QSet>
#include <QSettings>
#include <QSqlQuery>
#include <QTimer>
#include <QTimerEvent>
#include <QTranslator>
#include <QUdpSocket>
#include <QVariant>

#include <limits>
#include <memory>

TKernelInputPoint::TKernelInputPoint(BlockCore::Variant variant, QObject* parent)
    : TServerPlugin(parent)
    , core(variant, *this)
{
    socket = new QUdpSocket(this);
    connect(socket, SIGNAL(readyRead()), this, SLOT(UdpDatagrams()));
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
    connect(socket, SIGNAL(error(QAbstractSocket::SocketError)), this, SLOT(UDPSocketError(QAbstractSocket::SocketError)));
    connect(connector, &TConnector::dataWritten, this, &TKernelInputPoint::releaseDatagrams);
}

TKernelInputPoint::~TKernelInputPoint()
{
    socket->disconnect(this);
}

void TKernelInputPoint::checkSettingsStruct(QSettings& settings)
{
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("UDP_Port"), QStringLiteral("9104"));
    templ->setValue(QStringLiteral("Subdivision"), QStringLiteral("*"));
    templ->setValue(QStringLiteral("SilentAcknowledgment"), QStringLiteral("true"));
    templ->setValue(QStringLiteral("EnableAcknowledgment"), QStringLiteral("true"));
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
}

bool TKernelInputPoint::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    checkSettingsStruct(settings);
    settings.beginGroup(QStringLiteral("Main"));
    core.udpPort = settings.value(QStringLiteral("UDP_Port"), QStringLiteral("9104")).toString().toInt();
    core.subdivision = settings.value(QStringLiteral("Subdivision"), QStringLiteral("*")).toString();
    core.silentAcknowledgment = settings.value(QStringLiteral("SilentAcknowledgment"), QStringLiteral("true")).toBool();
    core.enableAcknowledgment = settings.value(QStringLiteral("EnableAcknowledgment"), QStringLiteral("true")).toBool();
    // Not in the template: lets tests wait seconds instead of half a minute.
    const int retry = settings.value(QStringLiteral("FlashRetryTimeout"), 30).toInt();
    core.flashRetryTimeout = retry > 0 ? retry : 30;
    settings.endGroup();

    dbConnectionName = connector->GetServerName() + QStringLiteral("_Browser");
    const bool opened = openDataBaseBySettings(dbConnectionName, settings, QStringLiteral("Base"), QString());
    loadHash();
    return opened;
}

QSqlDatabase TKernelInputPoint::database() const
{
    return QSqlDatabase::database(dbConnectionName, true);
}

void TKernelInputPoint::loadHash()
{
    const QSqlDatabase db = database();
    if (!db.isOpen())
        return;
    const quint32 t = core.now();
    // The archive holds a column only for sensors it has stored: the last state is read for the
    // block's sensors that have one, so a missing column does not lose the whole state.
    QSet<int> columns;
    {
        QSqlQuery c(db);
        if (c.exec(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = 'archive'"
                                  " AND table_name = 'lastdata'"))) {
            while (c.next()) {
                const QString name = c.value(0).toString();
                if (name.startsWith(QLatin1String("sens_")))
                    columns.insert(name.mid(5).toInt());
            }
        }
    }
    QString error;
    const bool ok = forEachModemRow(db, core.subdivision, [&](int objectId, const QByteArray& modem) {
        quint32 number = 0;
        // Blocks carry their number in 24 bits: a larger one could never be addressed.
        if (objectId == 0 || !deviceKeyFromModem(modem, number) || number > 0xFFFFFF) {
            logMessage(tr("Object %1: 'modem' value \"%2\" is no block number; the object is not loaded")
                           .arg(objectId)
                           .arg(QString::fromUtf8(modem)));
            return;
        }
        ParvekObj b;
        b.objectId = objectId;
        b.modem = modem;
        b.blockNumber = number;
        appendNativeSensors(b.lastState);
        b.lastState.id = objectId;

        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'time_connect'"
                                 " ORDER BY \"Id\" LIMIT 1"));
        q.addBindValue(objectId);
        if (q.exec() && q.next()) {
            const qint64 minutes = q.value(0).toString().trimmed().toLongLong();
            b.timeConnect = qint32(qBound<qint64>(0, minutes * 60, std::numeric_limits<qint32>::max()));
        }
        MobData stored;
        stored.id = objectId;
        for (const Sensor& s : qAsConst(b.lastState.sensors)) {
            if (columns.contains(s.type))
                stored.sensors.append(s);
        }
        if (stored.sensors.isEmpty())
            stored.sensors.append(Sensor(255, 1, 0)); // sens_1 always exists: time and position only
        // The last-state table is written only now and then: a gap counted from it would reach
        // back past records already stored, so a newer stored record wins.
        if (readLatestState(stored, db)) {
            b.lastState.time_unix = stored.time_unix;
            b.lastState.sens_1 = stored.sens_1;
            b.lastState.sens_2 = stored.sens_2;
            b.lastState.sens_3 = stored.sens_3;
            b.lastState.sens_4 = stored.sens_4;
            for (const Sensor& s : qAsConst(stored.sensors)) {
                if (columns.contains(s.type))
                    updateSensor(b.lastState, s);
            }
        }
        b.lastState.id = objectId;
        if (b.lastState.time_unix < 0)
            b.lastState.time_unix = 0;
        if (b.lastState.time_unix != 0 && qint64(b.lastState.time_unix) + b.timeConnect < qint64(t)) {
            TimeInterval g;
            g.from = quint32(b.lastState.time_unix) + 1;
            g.data = b.lastState;
            g.notify = true;
            b.gaps.append(g);
        }
        for (const Sensor& s : qAsConst(b.lastState.sensors)) {
            if (s.type == 66) {
                b.sensor66Value = int(s.value);
                break;
            }
        }
        QSqlQuery r(db);
        r.prepare(QStringLiteral("SELECT \"Rate\" FROM \"Sensors\" WHERE \"Type\" = 150 AND \"Id_objects\" = ? ORDER BY \"Id\" LIMIT 1"));
        r.addBindValue(objectId);
        if (r.exec() && r.next())
            b.fuelRate = r.value(0).toByteArray();
        core.addBlock(b);
    });
    if (!ok)
        qWarning("block table query failed: %s", qPrintable(error));
}

void TKernelInputPoint::CheckTemplate()
{
    DeviceTemplate t;
    t.family = QStringLiteral("KVB");
    t.templateDescription = QString::fromUtf8("КВБ");
    // The earlier build stored its bus name as Latin-1.
    t.serverName = core.variant() == BlockCore::TextReports ? connector->GetServerName().toLatin1()
                                                            : connector->GetServerName().toUtf8();
    auto command = [](const char* name, const char* description, bool inTemplate) {
        TemplateCommand c;
        c.name = QLatin1String(name);
        c.templateDescription = QString::fromUtf8(description);
        c.controlDescription = c.templateDescription;
        c.code = 3;
        c.specificInt = 3;
        c.inTemplate = inTemplate;
        return c;
    };
    t.commands << command("active_duty", "Активный-дежурство", true)
               << command("powersave_mode_on", "Вкл. режим энергосбережения", false)
               << command("powersave_mode_off", "Выкл. режим энергосбережения", false)
               << command("erase_flash", "Очистить черный ящик", true);
    ensureDeviceTemplate(database(), t, [](const QString& text) { logMessage(text); });
}

void TKernelInputPoint::Start()
{
    watchdogTimer = startTimer(60000);
    confirmTimer = startTimer(1000);
    flashRetryTimer = startTimer(1000);
    if (database().isOpen())
        CheckTemplate();
    if (!bindSocket())
        bindTimer = startTimer(1000);
}

bool TKernelInputPoint::bindSocket()
{
    if (socket->state() == QAbstractSocket::BoundState)
        return true;
    socket->abort();
    // A failed bind also signals a socket error: that one is reported here, not there.
    binding = true;
    const bool bound = socket->bind(QHostAddress::AnyIPv4, quint16(core.udpPort));
    binding = false;
    if (bound)
        return true;
    // Logged at the first failure and then once a minute while the port stays taken.
    if (bindFailures++ % 60 == 0)
        logMessage(tr("Error: Cannot open UDP port!!!") + QStringLiteral(" (%1)").arg(socket->errorString()));
    return false;
}

void TKernelInputPoint::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == confirmTimer) {
        core.confirmTick();
        // A peer link that dropped frees its frames without a word from the peer.
        readLater();
    } else if (id == watchdogTimer) {
        if (core.watchdogTick()) {
            // Long silence: open the port afresh.
            socket->abort();
            if (!bindSocket() && bindTimer == 0)
                bindTimer = startTimer(1000);
        }
    } else if (id == flashRetryTimer) {
        core.flashRetryTick();
    } else if (id == bindTimer) {
        if (bindSocket()) {
            killTimer(bindTimer);
            bindTimer = 0;
            bindFailures = 0;
            logMessage(tr("UDP port %1 open").arg(core.udpPort));
        }
    }
}

void TKernelInputPoint::UdpDatagrams()
{
    inputWaits = false;
    while (socket->hasPendingDatagrams()) {
        if (busBacklogged()) {
            inputWaits = true;
            if (!backlogLogged) {
                backlogLogged = true;
                logMessage(tr("Bus peers take nothing: more than %1 KiB wait for them; no datagram is read until they take some")
                               .arg(TReceiverKernel::BusBacklogBytes / 1024));
            }
            return;
        }
        const QNetworkDatagram d = socket->receiveDatagram();
        if (!d.isValid())
            break;
        core.datagram(d.data(), d.senderAddress(), quint16(d.senderPort()));
    }
}

void TKernelInputPoint::UDPSocketError(QAbstractSocket::SocketError error)
{
    if (binding)
        return;
    const QString text = tr("Error in UDP-socket: %1").arg(int(error));
    if (core.inputDataOn)
        sendAction(QByteArrayLiteral("InData"), text.toUtf8(), QByteArray(), QColor(Qt::blue), -1);
    logMessage(text + QStringLiteral(" (%1)").arg(socket->errorString()));
    // A failed send (an unreachable block) leaves the socket bound and its queue intact.
    if (socket->state() != QAbstractSocket::BoundState && !bindSocket() && bindTimer == 0)
        bindTimer = startTimer(1000);
    // An error Qt cannot name: the supervisor starts the program afresh.
    if (error == QAbstractSocket::UnknownSocketError)
        QCoreApplication::exit(-1);
}

void TKernelInputPoint::AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket*)
{
    core.AdminCommand(command, data, id);
}

void TKernelInputPoint::NewData(uchar type, QByteArray& data, TMyLocalSocket* from)
{
    core.NewData(type, data, from ? QString::fromUtf8(from->peerName) : QString());
}

// ---------------------------------------------------------------------------------------------
// Output

void TKernelInputPoint::sendData(uchar type, const QByteArray& payload)
{
    connector->SetDataAll(type, payload);
}

void TKernelInputPoint::sendDataTo(uchar type, const QString& server, const QByteArray& payload)
{
    connector->SetData(type, server, payload);
}

void TKernelInputPoint::sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                                   const QColor& colour, int id)
{
    SetAction(command, second, data, colour, id);
}

void TKernelInputPoint::sendDatagram(const QHostAddress& address, quint16 port, const QByteArray& data)
{
    const quint64 mark = connector->dataMark();
    if (heldDatagrams.empty() && connector->writtenMark() >= mark) {
        socket->writeDatagram(data, address, port);
        return;
    }
    heldDatagrams.push_back(HeldDatagram{address, port, data, mark});
    heldBytes += data.size();
}

void TKernelInputPoint::releaseDatagrams()
{
    const quint64 taken = connector->writtenMark();
    while (!heldDatagrams.empty() && heldDatagrams.front().mark <= taken) {
        const HeldDatagram d = std::move(heldDatagrams.front());
        heldDatagrams.pop_front();
        heldBytes -= d.data.size();
        socket->writeDatagram(d.data, d.address, d.port);
    }
    readLater();
}

bool TKernelInputPoint::busBacklogged() const
{
    return connector->peerBacklogBytes() + heldBytes > TReceiverKernel::BusBacklogBytes;
}

void TKernelInputPoint::readLater()
{
    if (backlogLogged && heldDatagrams.empty() && connector->peerBacklogBytes() == 0)
        backlogLogged = false;
    // The socket signals no more datagrams until the waiting ones are read.
    if (inputWaits && !busBacklogged()) {
        inputWaits = false;
        QMetaObject::invokeMethod(this, &TKernelInputPoint::UdpDatagrams, Qt::QueuedConnection);
    }
}

void TKernelInputPoint::sendToBlockLater(quint32 block, const QByteArray& data, int ms)
{
    QTimer::singleShot(ms, this, [this, block, data] { core.SendToBlock(block, data, QString()); });
}

void TKernelInputPoint::log(const QString& text)
{
    logMessage(text);
}

QString TKernelInputPoint::commandDescription(int objectId, const QByteArray& word)
{
    return descCommandByName(uint(objectId), word, database());
}

QString TKernelInputPoint::userName(int userId)
{
    return userNameByID(uint(userId), database());
}

bool TKernelInputPoint::previousRecord(MobData& record, quint32 t, quint32 window)
{
    return readPrevData(record, t, window, database());
}

bool TKernelInputPoint::userMayRun(int userId, int objectId, const QByteArray& command, QString* why)
{
    return userMayRunCommand(userId, objectId, command, database(), why);
}

void TKernelInputPoint::quit(int code)
{
    QCoreApplication::exit(code);
}

// ---------------------------------------------------------------------------------------------

int runInputPoint(const std::function<TKernelInputPoint*()>& makeKernel, int argc, char* argv[])
{
    preferPlainEventDispatcher();
    QCoreApplication app(argc, argv);
    // Both builds share one translation file.
    QTranslator translator;
    if (translator.load(QStringLiteral("Blockinlet")) || translator.load(QStringLiteral("Blockinlet"), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);
    StopSignals stops;
    std::unique_ptr<TKernelInputPoint> kernel(makeKernel());
    stopOnSignals(stops, *kernel);
    for (const QString& path : receiverSettingsLoads(QCoreApplication::arguments()))
        kernel->LoadSettings(path);
    kernel->Start();
    logMessage(QStringLiteral("Start Ok!"));
    const int code = app.exec();
    // What is still in the write buffers to the bus goes out before the links close.
    for (TMyLocalSocket* link : qAsConst(kernel->connector->outConnections))
        link->waitForBytesWritten(1000);
    return code;
}
