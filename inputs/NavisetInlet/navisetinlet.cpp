#include "inputs/NavisetInlet/navisetinlet.h"

#include "common/dblookup.h"
#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QNetworkDatagram>
#include <QSettings>
#include <QTimerEvent>

namespace {
const char* const kRevision = "31:bb0e2bad6115";
// Watchdog ticks (seconds) without a datagram before the silence is reported and the socket rebound.
constexpr int SilenceTicks = 300;
} // namespace

TKernelInputPoint::TKernelInputPoint(QObject* parent)
    : TDeviceKernel(parent)
{
    quitFromSupervisorOnly = true;
    watchdog = new QTimer(this);
    connect(&udpSocket, &QUdpSocket::readyRead, this, &TKernelInputPoint::UdpDatagrams);
    connect(&udpSocket, &QAbstractSocket::errorOccurred, this,
            &TKernelInputPoint::UDPSocketError);
    connect(watchdog, &QTimer::timeout, this, &TKernelInputPoint::ControlCore);
}

TKernelInputPoint::~TKernelInputPoint()
{
    udpSocket.disconnect(this);
}

void TKernelInputPoint::checkSettingsStruct(QSettings& settings)
{
    completeMainSettings(settings, {
        {QStringLiteral("UDP_Port"), QStringLiteral("9096")},
        {QStringLiteral("Subdivision"), QStringLiteral("*")},
    });
}

bool TKernelInputPoint::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    checkSettingsStruct(settings);
    settings.beginGroup(QStringLiteral("Main"));
    udpPort = quint16(settings.value(QStringLiteral("UDP_Port"), QStringLiteral("9096")).toString().toInt());
    subdivision = subdivisionText(settings.value(QStringLiteral("Subdivision"), QStringLiteral("*")).toString());
    settings.endGroup();
    connectionName = QStringLiteral("Browser1");
    const bool opened = openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
    LoadHash();
    return opened;
}

bool TKernelInputPoint::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    quint32 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    NavisetDevice dev;
    static_cast<DeviceRecord&>(dev) = base;
    dev.deviceId = key;
    // The last record starts empty: the archive's state would make the poll ask for old alarms.
    dev.lastState = MobData();
    dev.lastState.id = base.objectId;
    table.insert(key, dev);
    return true;
}

void TKernelInputPoint::Start()
{
    pollTimerId = startTimer(10000);
    noDataTicks = 0;
    watchdog->start(1000);
    if (!connector->firstRun)
        bindPort();
}

bool TKernelInputPoint::bindPort()
{
    udpSocket.abort();
    // A failed bind also signals a socket error: it is reported here, not there.
    binding = true;
    const bool bound = udpSocket.bind(QHostAddress::AnyIPv4, udpPort);
    binding = false;
    if (bound) {
        if (bindFailureReported)
            logMessage(tr("UDP port %1 open").arg(udpPort));
        bindFailureReported = false;
        return true;
    }
    if (!bindFailureReported) {
        bindFailureReported = true;
        logMessage(tr("Error: Cannot open UDP port!!!") + QStringLiteral(" %1: %2").arg(udpPort).arg(udpSocket.errorString()));
    }
    return false;
}

void TKernelInputPoint::ControlCore()
{
    // The port is bound on the first tick after the bus is up, and again while it is not.
    if (!connector->firstRun && udpSocket.state() != QAbstractSocket::BoundState)
        bindPort();
    if (++noDataTicks <= SilenceTicks)
        return;
    MobData m;
    m.time_unix = int(now());
    const QString text = QString::fromUtf8("Нет данных с трекеров Naviset по каналу UDP. Проверьте соединение с интернет. ")
        + QStringLiteral("{111}");
    QByteArray third;
    {
        QDataStream s(&third, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << m;
    }
    sendAction(QByteArrayLiteral("Information"), text.toUtf8(), third, QColor(Qt::red), -1);
    WriteToLog(m, text, 1);
    noDataTicks = 0;
    if (!connector->firstRun)
        bindPort();
}

void TKernelInputPoint::UDPSocketError(QAbstractSocket::SocketError error)
{
    if (binding)
        return;
    const QString text = tr("Error in UDP-socket: %1").arg(int(error));
    showInData(text);
    logMessage(text + QStringLiteral(" (%1)").arg(udpSocket.errorString()));
    // A failed send (an unreachable tracker) leaves the socket bound with its queue intact; an
    // unbound one is bound again here or on the next watchdog tick.
    if (udpSocket.state() != QAbstractSocket::BoundState && !connector->firstRun)
        bindPort();
    if (error == QAbstractSocket::UnknownSocketError)
        QCoreApplication::exit(-1);
}

void TKernelInputPoint::UdpDatagrams()
{
    noDataTicks = 0;
    while (udpSocket.hasPendingDatagrams()) {
        const QNetworkDatagram d = udpSocket.receiveDatagram();
        if (!d.isValid())
            break;
        DecodeEnv env;
        env.now = now();
        env.inputData = inputDataFlag;
        DecodeOutput out;
        NavisetDevice* dev = nullptr;
        decoder.ParseBuffer(d.data(), d.senderAddress(), quint16(d.senderPort()), env, out, &dev);
        for (const OutRecord& r : qAsConst(out.records))
            sendData(BusDataRecord, r.message.encode());
        if (dev) {
            for (const QByteArray& a : qAsConst(out.answers))
                sendToDevice(*dev, a);
        }
        for (const OutAction& a : qAsConst(out.actions))
            sendAction(a.command, a.second, a.data, a.colour, a.id);
        for (const QString& w : qAsConst(out.warnings))
            logMessage(w);
        showInData(QStringLiteral("Reseved data from %1:%2").arg(d.senderAddress().toString()).arg(d.senderPort()), d.data());
    }
}

void TKernelInputPoint::sendToDevice(const NavisetDevice& device, const QByteArray& bytes)
{
    if (device.peerPort == 0)
        return;
    udpSocket.writeDatagram(bytes, device.peerAddress, quint16(device.peerPort));
}

void TKernelInputPoint::GetCoordinates(quint32 deviceId)
{
    if (const NavisetDevice* dev = table.find(deviceId))
        sendToDevice(*dev, naviset::coordinatesRequest(deviceId));
}

void TKernelInputPoint::SetAlarmViaGPRS(quint32 deviceId, quint8 sos, quint8 b, quint8 c)
{
    if (const NavisetDevice* dev = table.find(deviceId))
        sendToDevice(*dev, naviset::alarmConfiguration(deviceId, sos, b, c));
}

void TKernelInputPoint::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == pollTimerId)
        pollCoordinates();
}

void TKernelInputPoint::pollCoordinates()
{
    for (auto it = table.hash().constBegin(); it != table.hash().constEnd(); ++it) {
        for (const Sensor& s : it.value()->lastState.sensors) {
            if (s.type != 15)
                continue;
            if (s.value != 0.0f) // NaN too
                GetCoordinates(it.key());
            break;
        }
    }
}

QSet<QByteArray> TKernelInputPoint::deviceCommands() const
{
    return {QByteArrayLiteral("get_coordinates"), QByteArrayLiteral("guard_off"), QByteArrayLiteral("alarm_configure")};
}

bool TKernelInputPoint::deviceReachable(const DeviceRecord& device, const QByteArray&) const
{
    // A tracker that has not reported since the table was loaded has no address to send to.
    return device.peerPort != 0 && static_cast<const NavisetDevice&>(device).deviceId != 0;
}

void TKernelInputPoint::commandLog(int objectId, const QByteArray& command, int userId)
{
    const QSqlDatabase db = currentDatabase();
    const QString login = userId > 0 ? userNameByID(uint(userId), db, nullptr) : QString();
    const QString description = descCommandByName(quint32(objectId), command, db, nullptr);
    const QString text = QString::fromUtf8("Пользователь '%1' отправил команду '%2'").arg(login, description)
        + QStringLiteral("{263}");
    MobData m;
    m.id = objectId;
    m.time_unix = int(now());
    WriteToLog(m, text, 0);
}

void TKernelInputPoint::deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd,
                                      int userId)
{
    auto& dev = static_cast<NavisetDevice&>(device);
    if (command == "get_coordinates") {
        commandLog(cmd.objectId, command, userId);
        GetCoordinates(dev.deviceId);
        return;
    }
    if (command != "alarm_configure")
        return; // "guard_off": the trackers have nothing for it
    if (cmd.declaredCount != 3 || cmd.params.size() != 3)
        return;
    // A value none of the pairs names is sent as '0'.
    quint8 values[3] = {0, 0, 0};
    const QByteArray names[3] = {"sos", "b", "c"};
    for (const auto& p : cmd.params) {
        for (int i = 0; i < 3; ++i) {
            if (p.first == names[i])
                values[i] = quint8(p.second.trimmed().toInt());
        }
    }
    commandLog(cmd.objectId, command, userId);
    SetAlarmViaGPRS(dev.deviceId, values[0], values[1], values[2]);
}

QString TKernelInputPoint::aboutText() const
{
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                           "Информация о работе модуля.\nПодразделение: %2\nСервер базы данных: %3\n"
                                           "Слушается порт: %4\nЗагружено объектов: %5");
    return text.arg(QStringLiteral("5.4.") + QLatin1String(kRevision), subdivision, QString(), QString::number(udpPort),
                    QString::number(table.size()), getTessilVersion());
}
