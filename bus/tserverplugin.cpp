#include "bus/tserverplugin.h"

#include "bus/recordkeepers.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>

TServerPlugin::TServerPlugin(QObject* parent)
    : QObject(parent)
    , connector(new TConnector(this))
{
}

TServerPlugin::~TServerPlugin()
{
    if (templateSettings) {
        const QString file = templateSettings->fileName();
        delete templateSettings; // writes it to disk
        templateSettings = nullptr;
        QFile::remove(file);
    }
}

bool TServerPlugin::LoadSettings(QString iniPath)
{
    if (iniPath.isEmpty())
        iniPath = getIniNameDefault(false);
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Base"));

    QString logDir = settings.value(QStringLiteral("LogName"), QString()).toString();
    if (logDir.isEmpty())
        logDir = TLog::getDirPathDefault(QFileInfo(QCoreApplication::applicationFilePath()).baseName());
    delete pLog;
    pLog = new TLog(logDir);
    const int level = settings.value(QStringLiteral("Log"), QStringLiteral("0")).toString().toInt();
    pLog->level = level;
    // The folder's bounds: optional keys, a busy receiver's detail lines ran to 100 GB a day.
    pLog->readLimits(settings);
    pLog->Enabled(level != 0);

    // Bus timing and the peer queue: optional, only tests and unusual sites set them.
    bool ok = false;
    const int tick = settings.value(QStringLiteral("BusTickInterval")).toString().toInt(&ok);
    if (ok && tick > 0)
        connector->setTickInterval(tick);
    const int wait = settings.value(QStringLiteral("BusWaitTimeout")).toString().toInt(&ok);
    if (ok && wait >= 0)
        connector->setWaitTimeout(wait);
    const qint64 queue = settings.value(QStringLiteral("PeerQueueBytes")).toString().toLongLong(&ok);
    if (ok && queue >= 0)
        connector->setPeerQueueLimit(queue);
    const qint64 linkBytes = settings.value(QStringLiteral("LinkWriteBytes")).toString().toLongLong(&ok);
    if (ok && linkBytes >= 0)
        connector->setLinkWriteLimit(linkBytes);

    QString adminName = settings.value(QStringLiteral("AdminServerName"), QStringLiteral("NoName")).toString();
    if (adminName == QLatin1String("NoName")) {
        logMessage(tr("Error load settings AdminServerName: NoName "));
        adminName = QStringLiteral("No_AdminServer_name");
    }
    connector->adminConnection->peerName = adminName.toUtf8();

    const QString serverName = settings.value(QStringLiteral("ServerName"), QStringLiteral("NoName")).toString();
    if (serverName == QLatin1String("NoName"))
        logMessage(tr("Error load settings ServerName: NoName "));
    else
        connector->SetServerName(serverName);

    // A list write or a hand edit may separate the names with commas: the INI reader gives a list.
    const QStringList names = RecordKeepers::busNames(settings.value(QStringLiteral("Connections")));
    if (names.isEmpty() || names == QStringList{QStringLiteral("NoName")}) {
        logMessage(tr("Warrning: No Connections "));
    } else {
        // Empty items (doubled or trailing blanks) would name a link that never connects and hold
        // the program in its start-up: they are skipped.
        for (const QString& name : qAsConst(names))
            connector->addOutServerName(name);
    }
    // Which peers store records, as the supervisor tells from the scheme's program kinds; only
    // those hold a device's answer. "Takers" names more peers that only take.
    QStringList keepers;
    if (QCoreApplication::instance() && RecordKeepers::fromArguments(QCoreApplication::arguments(), &keepers))
        connector->setPeerKeepers(keepers);
    const QStringList takers = RecordKeepers::busNames(settings.value(QStringLiteral("Takers")));
    for (const QString& name : takers)
        connector->setPeerTakesOnly(name);
    logTakers(names, takers);
    settings.endGroup();
    return true;
}

void TServerPlugin::logTakers(const QStringList& connections, const QStringList& takers)
{
    // What each link is, said at every start: a peer counted as storing that does not would have
    // records answered before they are kept; one counted as only taking that stores would hold
    // every answer while it is stopped or hung.
    QStringList keepers;
    QStringList onlyTake;
    for (const QString& name : connections) {
        if (connector->peerTakesOnly(name.toUtf8()))
            onlyTake.append(name);
        else
            keepers.append(name);
    }
    if (!connections.isEmpty())
        logMessage(tr("Peers that only take records, never waited for: %1; peers that keep them: %2 (%3)")
                       .arg(onlyTake.isEmpty() ? tr("none") : onlyTake.join(QLatin1Char(' ')),
                            keepers.isEmpty() ? tr("none") : keepers.join(QLatin1Char(' ')),
                            connector->peerKeepersKnown()
                                ? tr("as the scheme's program kinds say")
                                : tr("not started by the supervisor: every peer not in Takers counts as keeping")));
    if (!takers.isEmpty() && !connections.isEmpty() && keepers.isEmpty())
        logMessage(tr("Warning: every peer of Connections is in Takers: no record written here waits for a peer that keeps it"));
    for (const QString& name : takers) {
        if (!connections.contains(name))
            logMessage(tr("Warning: Takers names %1, which is not in Connections").arg(name));
    }
}

QSettings* TServerPlugin::prepareTemplateSettings()
{
    if (!templateSettings) {
        templateSettings = new QSettings(getIniNameDefault(true), QSettings::IniFormat);
        templateSettings->setFallbacksEnabled(false);
    }
    return templateSettings;
}

bool TServerPlugin::openDataBaseBySettings(QString& connectionName, QSettings& settings, const QString& group,
                                           QString databaseName)
{
    const QSqlError error = ::openDataBaseBySettings(connectionName, settings, group, databaseName);
    if (error.type() == QSqlError::NoError)
        return true;
    logMessage(tr("Cannot open database %1: %2").arg(databaseName, error.text()));
    return false;
}

#ifndef TESSIL_BUS_NOGUI
void TServerPlugin::SetAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id)
{
    connector->writeAction(command, second, data, colour, id);
}

void TServerPlugin::SetAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                              const QColor& colour, int id)
{
    connector->writeAction(command, second, data, colour, id);
}

void TServerPlugin::answer(const QByteArray& command, const QByteArray& data, int id, const QColor& colour)
{
    connector->writeAction(command, command, data, colour, id);
}
#else
void TServerPlugin::SetAction(QByteArray& command, QByteArray& second, QByteArray& data, int id)
{
    connector->writeToAdmin(BusFrame::encodeActionRed(command, second, data, id));
}

void TServerPlugin::SetAction(const QByteArray& command, const QByteArray& second, const QByteArray& data, int id)
{
    connector->writeToAdmin(BusFrame::encodeActionRed(command, second, data, id));
}

void TServerPlugin::answer(const QByteArray& command, const QByteArray& data, int id)
{
    connector->writeToAdmin(BusFrame::encodeActionRed(command, command, data, id));
}
#endif

void TServerPlugin::SendBusMessage(const QByteArray& first, const QByteArray& second, int id)
{
    connector->writeBusMessage(first, second, id);
}

void TServerPlugin::Start()
{
}
