/*
 * Sets up the link kernel for VKB-1 modems: settings first, then the database, then the table of
 * modem numbers. LoadSettings has to run before Start, which uses the control period read there.
 * prepareDeviceQuery and loadDevice decide which objects enter the table and under which key, and
 * the decoder looks up the modem byte of each frame in that same table.
 */
#include "inputs/Serialinlet/serialinlet.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QSettings>
#include <QSqlQuery>

namespace {
const char* const kRevision = "23:45e7f0d7b480";
}

TKernelInputPoint::TKernelInputPoint(QObject* parent)
    : TLinkKernel(parent)
{
    udpPort = 9104;
}

void TKernelInputPoint::checkSettingsStruct(QSettings& settings)
{
    completeMainSettings(settings, {
        {QStringLiteral("ComPort"), QStringLiteral("/dev/ttyUSB0")},
        {QStringLiteral("UDP_Port"), QStringLiteral("9104")},
        {QStringLiteral("Subdivision"), QStringLiteral("*")},
    });
}

// Returns whether the database opened. LoadHash runs in either case, so the result is kept until
// after it.
bool TKernelInputPoint::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    checkSettingsStruct(settings);

    settings.beginGroup(QStringLiteral("Main"));
    const QString port = settings.value(QStringLiteral("ComPort"), QStringLiteral("/dev/ttyUSB0")).toString();
    subdivision = subdivisionText(settings.value(QStringLiteral("Subdivision"), QStringLiteral("*")).toString());
    udpPort = quint16(settings.value(QStringLiteral("UDP_Port"), QStringLiteral("9104")).toString().toInt());
    // Not in the template: tests shorten the 10 s control period with it.
    controlPeriodMs = qMax(100, settings.value(QStringLiteral("ControlPeriod_ms"), 10000).toInt());
    settings.endGroup();

    makeSerialPort(port, 9600);
    connectionName = QStringLiteral("BrowserNB");
    const bool opened = openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
    databaseServer = currentDatabase().hostName();
    LoadHash();
    return opened;
}

void TKernelInputPoint::Start()
{
    startControl(controlPeriodMs);
    // Runs one control pass now instead of leaving the first to the timer, 10 s later by default.
    ControlCore();
}

void TKernelInputPoint::prepareDeviceQuery(QSqlQuery& q) const
{
    // The VKB-1 objects, and of them those of the subdivision: a frame of another device type
    // must never land on an object.
    QString sql = QStringLiteral("SELECT d.\"Id_objects\", d.\"Value\" FROM \"Objects_property\" d"
                                 " JOIN \"Objects_property\" h ON h.\"Id_objects\" = d.\"Id_objects\""
                                 " AND h.\"Name\" = 'hard_type' AND h.\"Value\" = 'VKB-1'");
    // "*" stands for all subdivisions: without the join, objects that have no subdivision property
    // are loaded too. With any other text the inner join drops them.
    if (subdivision != QLatin1String("*"))
        sql += QStringLiteral(" JOIN \"Objects_property\" c ON c.\"Id_objects\" = d.\"Id_objects\""
                              " AND c.\"Name\" = 'subdivision' AND c.\"Value\" LIKE ?");
    // Objects that share a modem number reach loadDevice in the same order on every load.
    sql += QStringLiteral(" WHERE d.\"Name\" = 'modem' ORDER BY d.\"Id\"");
    q.prepare(sql);
    // Has to keep the same condition as the join above, which holds the one placeholder.
    if (subdivision != QLatin1String("*"))
        q.addBindValue(subdivision.toUtf8());
}

bool TKernelInputPoint::loadDevice(const DeviceRecord& base, const QSqlDatabase&)
{
    quint32 key = 0;
    if (!deviceKeyFromModem(base.modem, key))
        return false;
    // Logged but still inserted, so the object counts in deviceCount. The decoder looks up a
    // single byte, at most 255, and so never asks for a key such as 300.
    if (key > 255)
        logMessage(tr("Object %1: modem number %2 does not fit the one byte the frames carry; no frame can reach it")
                       .arg(base.objectId)
                       .arg(key));
    table.insert(key, base);
    return true;
}

void TKernelInputPoint::chunkDecoded(const QString&, const QByteArray& chunk, DecodeOutput& out)
{
    // The whole chunk once, before the frames of it.
    if (inputDataFlag)
        out.display.prepend(OutDisplay{tr("InData:"), chunk, QColor(Qt::blue)});
}

QString TKernelInputPoint::aboutText() const
{
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                           "Информация о работе модуля.\nПодразделение: %2\nСервер базы данных: %3\n"
                                           "Последовательный порт: %4\nUDP порт: %7\nЗагружено объектов: %5");
    // Markers are paired by number, not by place in the text: %6 is the Tessil version, %7 the UDP
    // port. One arg call fills all seven, so a "%1" inside a setting is not replaced in turn.
    return text.arg(QStringLiteral("5.4.") + QLatin1String(kRevision), subdivision, databaseServer, portName,
                    QString::number(table.size()), getTessilVersion(), QString::number(udpPort));
}
