/*
 * Configures the input from its ini file, fills the device table that the decoder looks modems up
 * in, and raises a notice when the line goes quiet. LoadSettings has to run first: it sets the
 * decoder's CRC switch, opens the database and the port, and starts the timer behind the watch.
 * Each accepted device enters the table through loadDevice under a 16-bit key. chunkDecoded and
 * noDataTick share noDataTicks: the first clears it when new delimited frames have been counted,
 * the second raises it once a minute.
 */
#include "inputs/Radioinlet/radioinlet.h"

#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QDataStream>
#include <QSettings>
#include <QTimerEvent>

namespace {
const char* const kRevision = "33:1c77d70d9f61";
}

TKernelInputPoint::TKernelInputPoint(QObject* parent)
    : TLinkKernel(parent)
{
    udpPort = 9102;
}

void TKernelInputPoint::checkSettingsStruct(QSettings& settings)
{
    completeMainSettings(settings, {
        {QStringLiteral("ComPort"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("BaudRate"), QStringLiteral("115200")},
        {QStringLiteral("Subdivision"), QStringLiteral("*")},
        {QStringLiteral("CheckCRC"), QStringLiteral("1")},
        {QStringLiteral("LogLevel"), QStringLiteral("0")},
        {QStringLiteral("UDP_Port"), QStringLiteral("9102")},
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
    const QString port = settings.value(QStringLiteral("ComPort"), QStringLiteral("/dev/ttyS0")).toString();
    baudRate = settings.value(QStringLiteral("BaudRate"), QStringLiteral("115200")).toString().toInt();
    subdivision = subdivisionText(settings.value(QStringLiteral("Subdivision"), QStringLiteral("*")).toString());
    radioDecoder.checkCrc = settings.value(QStringLiteral("CheckCRC"), QStringLiteral("1")).toString().toInt() != 0;
    logLevel = qint8(settings.value(QStringLiteral("LogLevel"), QStringLiteral("0")).toString().toInt());
    udpPort = quint16(settings.value(QStringLiteral("UDP_Port"), QStringLiteral("9102")).toString().toInt());
    settings.endGroup();

    connectionName = QStringLiteral("Browser1");
    // A failed open does not end the load: the port is still made and the timer still started, and
    // the caller learns of the failure only from the return value.
    const bool opened = openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
    databaseServer = currentDatabase().hostName();

    makeSerialPort(port, lineSpeed(baudRate, {2400, 4800, 9600, 19200, 38400}));
    LoadHash();
    noDataTimerId = startTimer(60000);
    startControl(1000);
    return opened;
}

bool TKernelInputPoint::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    // Frames carry 16 bits of the number: a larger one would alias another device.
    quint16 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    RadioDevice dev;
    // Copies the common part only. The radio fields keep their defaults, so lastCrewStatus is -1
    // and the first crew status received counts as a change.
    static_cast<DeviceRecord&>(dev) = base;
    table.insert(key, dev);
    return true;
}

void TKernelInputPoint::prepareSource(ConnectionState& conn, const QString&)
{
    // UDP frames are shown under the port's title too.
    static_cast<RadioSource&>(conn).title = tr("InData ComPort: %1").arg(portName);
}

void TKernelInputPoint::chunkDecoded(const QString&, const QByteArray&, DecodeOutput&)
{
    // Compares frame counts, not bytes, so line noise that yields no delimited frame leaves the
    // watch running.
    if (radioDecoder.delimitedFrames != framesAtLastTick) {
        framesAtLastTick = radioDecoder.delimitedFrames;
        noDataTicks = 0;
    }
}

void TKernelInputPoint::datagramReceived(const QHostAddress& from, quint16 port, const QByteArray& datagram)
{
    showInData(tr("Received data from %1:%2").arg(from.toString()).arg(port), datagram);
}

void TKernelInputPoint::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == noDataTimerId)
        noDataTick();
}

void TKernelInputPoint::noDataTick()
{
    // Ten ticks return here and the eleventh goes on, so the notice comes after about eleven
    // minutes without frames. The reset at the end makes it repeat at the same interval while the
    // silence lasts.
    if (++noDataTicks <= 10)
        return;
    MobData m;
    m.time_unix = int(now());
    const QString text = QString::fromUtf8("Неисправно оборудование для приема данных по УКВ. ") + QStringLiteral("{104}");
    QByteArray third;
    {
        QDataStream s(&third, QIODevice::WriteOnly);
        // The fixed stream version keeps the byte layout the same whichever Qt the module is built
        // with.
        s.setVersion(QDataStream::Qt_4_5);
        s << m << QByteArray() << quint8(1);
    }
    sendAction(QByteArrayLiteral("Information"), text.toUtf8(), third, QColor(Qt::green), -1);
    WriteToLog(m, text, 1);
    noDataTicks = 0;
}

QString TKernelInputPoint::aboutText() const
{
    // The multi-argument arg() fills the lowest numbers first in a single pass, so a percent sign
    // inside a port name or subdivision is not taken for a placeholder.
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                           "Информация о работе модуля.\nПодразделение: %2\nПоследовательный порт: %4\n"
                                           "Скорость порта: %7\nUDP порт: %8\nЗагружено объектов: %5");
    // No %3 in this text: the arguments fill %1, %2, %4 ... %8 in order.
    return text.arg(QStringLiteral("5.4.") + QLatin1String(kRevision), subdivision, portName,
                    QString::number(table.size()), getTessilVersion(), QString::number(baudRate),
                    QString::number(udpPort));
}
