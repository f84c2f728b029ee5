#include "servers/Sightkeeper/tkernelsightkeeper.h"

#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QRegularExpression>

TKernelSightkeeper::TKernelSightkeeper(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

bool TKernelSightkeeper::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    iniFile = iniPath.isEmpty() ? getIniNameDefault(false) : iniPath;
    QSettings settings(iniFile, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->beginGroup(QStringLiteral("Main"));
    templ->setValue(QStringLiteral("OutOfMonitoring"), QString());
    templ->endGroup();
    templ->sync();
    rebuildSettingsByTemplate(settings, *templ);
    readList();
    return true;
}

void TKernelSightkeeper::readList()
{
    QSettings settings(iniFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Main"));
    const QVariant v = settings.value(QStringLiteral("OutOfMonitoring"));
    // A list written by QSettings comes back as a list; a hand-written one as one text.
    const QString text = v.type() == QVariant::StringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
    settings.endGroup();
    hidden.clear();
    const QStringList items = text.split(QRegularExpression(QStringLiteral("[ ,;.]")), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        bool ok = false;
        const int id = item.toInt(&ok);
        if (ok)
            hidden.insert(id);
        else
            logMessage(tr("OutOfMonitoring: \"%1\" is not an object id").arg(item));
    }
    logMessage(tr("%1 objects taken out of monitoring").arg(hidden.size()));
}

void TKernelSightkeeper::markOutOfMonitoring(MobData& rec)
{
    for (Sensor& s : rec.sensors) {
        if (s.type == ModeSensor) {
            s.value = OutOfMonitoringMode;
            s.status = 0;
            return;
        }
    }
    rec.sensors.append(Sensor(255, ModeSensor, OutOfMonitoringMode, 0));
}

void TKernelSightkeeper::NewData(uchar type, QByteArray& data, TMyLocalSocket*)
{
    if (type == BusDataRecord && !hidden.isEmpty()) {
        RecordMessage msg;
        if (RecordMessage::decode(data, msg) && hidden.contains(msg.record.id)) {
            markOutOfMonitoring(msg.record);
            connector->SetOutDataAll(type, msg.encode());
            return;
        }
    }
    connector->SetOutDataAll(type, data);
}

void TKernelSightkeeper::AdminCommand(QByteArray& command, QByteArray&, int, TMyLocalSocket*)
{
    if (command == "ReloadConfig") {
        readList();
    } else if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        if (exitOnQuit)
            QCoreApplication::exit(0);
    }
}
