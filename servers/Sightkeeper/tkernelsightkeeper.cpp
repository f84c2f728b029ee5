#include "servers/Sightkeeper/tkernelsightkeeper.h"

#include "bus/commandlist.h"
#include "common/recordmessage.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QRegularExpression>

TKernelSightkeeper::TKernelSightkeeper(QObject* parent)
    : TStreamPeer(QStringLiteral("Sightkeeper"), QStringLiteral("52:7f3a9c1d60be"), parent)
{
}

bool TKernelSightkeeper::LoadSettings(QString iniPath)
{
    TStreamPeer::LoadSettings(iniPath);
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

void TKernelSightkeeper::transform(uchar type, QByteArray& data)
{
    if (type != BusDataRecord || hidden.isEmpty())
        return;
    RecordMessage msg;
    if (RecordMessage::decode(data, msg) && hidden.contains(msg.record.id)) {
        markOutOfMonitoring(msg.record);
        data = msg.encode();
    }
}

// Every command stageCommand below takes, with those of the stream peer, placed as one that changes
// what is stored or one that does not: a new branch adds its name to one of the two. "ReloadConfig"
// makes the keeper read its list again; none writes.
namespace {

const char* const kReaders[] = {"ReloadConfig"};

} // namespace

QList<QByteArray> TKernelSightkeeper::writingCommands()
{
    return TStreamPeer::writingCommands();
}

QList<QByteArray> TKernelSightkeeper::readingCommands()
{
    return TStreamPeer::readingCommands() + commandList(kReaders);
}

void TKernelSightkeeper::stageCommand(const QByteArray& command, const QByteArray&, int)
{
    if (command == "ReloadConfig")
        readList();
}

QStringList TKernelSightkeeper::workLines() const
{
    return TStreamPeer::workLines() << QString::fromUtf8("Объектов вне наблюдения: %1").arg(hidden.size());
}
