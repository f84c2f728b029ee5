// Settings of the supervisor, the program entries, the scheme and the keys the supervisor owns in
// every server's ini.

#include "supervisor/tkernelkeldrun.h"

#include "bus/recordkeepers.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

// An empty result means the name cannot stand for an ini file, and callers must test for it:
// LoadSettings skips such a scheme record and checkIniFile returns without writing. For "Admin"
// with appDir "/opt/app", pathInside is asked for "Admin.ini" under "/opt/app/Settings".
QString getIniFilePath(const QString& appDir, const QString& name)
{
    if (!isSafeBusName(name))
        return QString();
    return pathInside(appDir + QStringLiteral("/Settings"), name + QStringLiteral(".ini"));
}

QString TKernelKeldrun::getIniFilePath(const QString& name) const
{
    // The leading :: reaches the free function; inside the class the bare name would find this
    // one-argument member first, and the call would not compile.
    return ::getIniFilePath(opts.appDir, name);
}

QString TKernelKeldrun::shemaFilePath() const
{
    return opts.appDir + QStringLiteral("/Settings/shema.conf");
}

// The given set replaces the file's permissions instead of adding to them, so group and others
// lose what they had. Callers run it after their writes.
void TKernelKeldrun::secureIniFile(const QString& path)
{
    // Server ini files hold database passwords: owner only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Writes a short-lived template of the Base group and hands it with the live ini to
// rebuildSettingsByTemplate. Keys that LoadSettings reads but the template lacks, such as
// ClientSqlLogin or EnableSslCompression, have only the default given where they are read.
void TKernelKeldrun::checkSettingsStruct(QSettings& ini)
{
    const QString templPath = opts.appDir + QLatin1Char('/') + opts.programName + QStringLiteral(".ini_def");
    {
        QSettings templ(templPath, QSettings::IniFormat);
        templ.setFallbacksEnabled(false);
        templ.beginGroup(QStringLiteral("Base"));
        templ.setValue(QStringLiteral("PluginColor"), QColor(0, 255, 0).name());
        templ.setValue(QStringLiteral("AdminServerName"), QStringLiteral("Admin"));
        templ.setValue(QStringLiteral("CountPlugins"), QStringLiteral("0"));
        templ.setValue(QStringLiteral("AdminPort"), QStringLiteral("8810"));
        templ.setValue(QStringLiteral("BaseName"), QStringLiteral("Dorvex"));
        templ.setValue(QStringLiteral("SqlHostName"), QStringLiteral("127.0.0.1"));
        templ.setValue(QStringLiteral("SqlLogin"), QStringLiteral("postgres"));
        templ.setValue(QStringLiteral("SqlPassword"), QString());
        templ.setValue(QStringLiteral("SqlPort"), QStringLiteral("-1"));
        templ.setValue(QStringLiteral("ExtSqlHostName"), QString());
        templ.setValue(QStringLiteral("ExtSqlHostPort"), QString());
        templ.setValue(QStringLiteral("SendConnectionListInterval"), QStringLiteral("30"));
        templ.setValue(QStringLiteral("DelayedStartTimeout"), QStringLiteral("60"));
        templ.setValue(QStringLiteral("RequestCertificates"), QStringLiteral("1"));
        templ.endGroup();
        rebuildSettingsByTemplate(ini, templ);
    }
    // The template object is gone by now, and its destructor has written its pending values.
    // Removing the file inside the block would let that last write create it again.
    QFile::remove(templPath);
    secureIniFile(ini.fileName());
}

// Builds one server of the scheme: what describes the program comes from the entry, the bus name
// and the place on the scheme from the record. The instance joins plugins but is not started here;
// the watchdog in timerEvent does that once it has stood still long enough. One entry may serve
// several records, each with its own instance and ini.
TPlugin* TKernelKeldrun::makeInstance(TPlugin* entry, const SchemeRecord& record, qint16 number)
{
    auto* instance = new TPlugin();
    instance->name = entry->name;
    instance->color = entry->color;
    instance->path = entry->path;
    instance->maxId = entry->maxId;
    instance->typeFlag = entry->typeFlag;
    instance->serverName = record.busName;
    instance->number = number;
    const QString iniPath = getIniFilePath(record.busName);
    // Holds until the first start, when prepareArguments replaces the list and adds the keepers.
    instance->arguments = QStringList{QStringLiteral("-settings"), iniPath};
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        // A missing key, or a missing ini, counts as enabled. As text, only an empty value, "0"
        // and "false" in any case turn into false.
        instance->enabled = ini.value(QStringLiteral("Keldrun/Enabled"), QStringLiteral("True")).toBool();
        instance->connections = RecordKeepers::busNames(ini.value(QStringLiteral("Base/Connections")));
        instance->takers = RecordKeepers::busNames(ini.value(QStringLiteral("Base/Takers")));
    }
    instance->rect = record.rect();
    instance->point = record.point();
    // The working directory is the application directory, so relative program paths hold.
    instance->setWorkingDirectory(opts.appDir);
    plugins.append(instance);
    // The handlers find their instance through sender(), so each instance is connected by itself.
    // These string signatures are matched at run time: a renamed slot would still compile and only
    // leave a warning and a handler that is not called.
    connect(instance, SIGNAL(finished(int,QProcess::ExitStatus)), this, SLOT(PluginFinished(int,QProcess::ExitStatus)));
    connect(instance, SIGNAL(errorOccurred(QProcess::ProcessError)), this, SLOT(PluginError(QProcess::ProcessError)));
    connect(instance, SIGNAL(started()), this, SLOT(PluginStarted()));
    log(tr("Load Plugin: %1\n").arg(record.busName));
    return instance;
}

// Returns true only when the database is open and the scheme was read to its end; until then
// timerEvent calls it again. A failure may leave programs and some instances behind, which the
// next call clears first. nameHub allows the bus name to be set, and hubNamed keeps that to one
// time over all the retries.
bool TKernelKeldrun::LoadSettings(bool nameHub)
{
    // A load starts from empty lists: what a failed load built goes now.
    clearInstances();
    clearPrograms();

    // Opening a file for writing creates the file but not its folder, so the folder has to exist
    // before the ini and the scheme are touched.
    QDir().mkpath(opts.appDir + QStringLiteral("/Settings"));
    QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
    checkSettingsStruct(ini);

    ini.beginGroup(QStringLiteral("Base"));
    // The same bounds of the log folder as the servers'.
    if (pLog)
        pLog->readLimits(ini);
    // timerEvent compares this with its tick count; zero or less lets the gateway open without
    // waiting for the servers.
    delayedStartTimeout = ini.value(QStringLiteral("DelayedStartTimeout"), QStringLiteral("60")).toInt();
    requestCertificates = ini.value(QStringLiteral("RequestCertificates"), true).toBool();
    // Written on every load over whatever was stored; the text form is "#00ff00".
    ini.setValue(QStringLiteral("PluginColor"), QColor(0, 255, 0).name());
    const QString hub = ini.value(QStringLiteral("AdminServerName"), QString()).toString();
    // An empty name is only logged: the load goes on and the connector keeps the name it has.
    if (hub.isEmpty()) {
        log(tr("Error load settings ServerName: NoName\n"));
    } else if (nameHub && !hubNamed) {
        connector->SetServerName(hub);
        hubNamed = true;
    }
    countPlugins = ini.value(QStringLiteral("CountPlugins"), QStringLiteral("0")).toInt();
    adminPort = ini.value(QStringLiteral("AdminPort"), QStringLiteral("8810")).toInt();
    enableSslCompression = ini.value(QStringLiteral("EnableSslCompression"), QStringLiteral("true")).toBool();
    adminServer->enableSslCompression(enableSslCompression);

    connectionListInterval = ini.value(QStringLiteral("SendConnectionListInterval"), QStringLiteral("30")).toInt();
    // The timer wants milliseconds, so 30 becomes 30000. Text that is no number reads as 0 and
    // ends in the other branch together with zero and negative values.
    if (connectionListInterval > 0) {
        connectionListTimer->start(connectionListInterval * 1000);
    } else {
        connectionListTimer->stop();
        log(tr("SendConnectionListInterval %1 is not a number of seconds: no periodic connection list\n")
                .arg(connectionListInterval));
    }
    // The period must be set before the call, which reads it from the member.
    pingPeriod = ini.value(QStringLiteral("CheckSslConnectionsPeriod"), QStringLiteral("20")).toInt();
    restartPingTimer();

    // The list carries no keys, so each value is known only by its position: base, host, login,
    // password, port, then the external host and port. A new value in the middle would shift those
    // after it.
    databaseParams = QStringList{
        ini.value(QStringLiteral("BaseName"), QStringLiteral("Dorvex")).toString(),
        ini.value(QStringLiteral("SqlHostName"), QString()).toString(),
        ini.value(QStringLiteral("SqlLogin"), QStringLiteral("postgres")).toString(),
        ini.value(QStringLiteral("SqlPassword"), QString()).toString(),
        ini.value(QStringLiteral("SqlPort"), QStringLiteral("-1")).toString(),
        ini.value(QStringLiteral("ExtSqlHostName"), QString()).toString(),
        ini.value(QStringLiteral("ExtSqlHostPort"), QString()).toString(),
    };
    // An empty login also switches off the watch over client sessions, in watchClientSessions as
    // well as in watchClientMemory.
    clientSqlLogin = ini.value(QStringLiteral("ClientSqlLogin"), QString()).toString();
    clientSqlHost = ini.value(QStringLiteral("ClientSqlHostName"), QString()).toString();
    clientSqlPort = ini.value(QStringLiteral("ClientSqlPort"), QString()).toString();
    if (!clientSqlLogin.isEmpty() && clientSqlHost.isEmpty() && clientSqlPort.isEmpty())
        log(tr("No clients' database door is set (ClientSqlHostName, ClientSqlPort): \"Get_connection\" hands out "
               "the servers' own database address, whose connections anyone who reaches it can take\n"));
    // The group must be closed before the Plugin groups are opened, or "Plugin0" would be looked
    // up as "Base/Plugin0". The sync puts the changes on disk before the permissions are narrowed.
    ini.endGroup();
    ini.sync();
    secureIniFile(ini.fileName());

    // The session watch runs its queries over the connection of this name too.
    dbConnectionName = QStringLiteral("Browser1");
    const QSqlError error = openDataBaseBySettings(dbConnectionName, ini, QStringLiteral("Base"), QString());
    // The driver keeps the error of an earlier failed open after a good one: the state decides.
    if (!QSqlDatabase::database(dbConnectionName, false).isOpen()) {
        log(tr("Cannot open database: %1\n").arg(error.text()));
        return false;
    }

    log(tr("Count Plugins: %1\n").arg(countPlugins));
    // Groups run from "Plugin0" to one below the count, and each entry keeps its group's index as
    // its number. If Plugin1 of three is left out, the programs carry the numbers 0 and 2.
    for (int i = 0; i < countPlugins; ++i) {
        ini.beginGroup(QStringLiteral("Plugin%1").arg(i));
        const QColor colour(ini.value(QStringLiteral("PluginColor"), QStringLiteral("#ff0000")).toString());
        const QString name = ini.value(QStringLiteral("PluginName"), QStringLiteral("NoName")).toString();
        const QString path = ini.value(QStringLiteral("PluginPath"), QStringLiteral("NoName")).toString();
        const int maxId = ini.value(QStringLiteral("MaxID"), 0).toInt();
        const QString type = ini.value(QStringLiteral("PluginType"), QStringLiteral("Rect")).toString();
        // Closed before the checks, because their continue would otherwise leave the group open
        // and nest the next one inside it.
        ini.endGroup();
        if (name == QLatin1String("NoName")) {
            log(tr("Error load settings PluginName: NoName\n"));
            continue;
        }
        if (path == QLatin1String("NoName")) {
            log(tr("Error load settings PluginPath: NoName\n"));
            continue;
        }
        if (!programPathAllowed(i, path))
            continue;
        auto* entry = new TPlugin();
        entry->name = name;
        entry->color = colour;
        entry->path = path;
        entry->number = qint16(i);
        entry->maxId = qint16(maxId);
        // Any type other than "Rect" sets the flag; addNewPlugin writes "1" for a set flag, which
        // reads back the same way.
        entry->typeFlag = type != QLatin1String("Rect");
        programs.append(entry);
    }

    // Opening for append creates a missing scheme file without harming an existing one, so a first
    // run reads an empty scheme instead of failing.
    QFile file(shemaFilePath());
    if (file.open(QIODevice::Append))
        file.close();
    if (!file.open(QIODevice::ReadOnly)) {
        log(tr("Can not open file %1").arg(QFileInfo(file).absoluteFilePath()));
        return false;
    }
    SchemeReader reader(&file);
    SchemeRecord record;
    int counter = 0;
    for (;;) {
        const SchemeReader::Status status = reader.next(record);
        if (status == SchemeReader::End)
            break;
        // Counts every record, the skipped ones too, so an instance's number is its place in the
        // file: with record 2 skipped, the next instance gets number 3.
        ++counter;
        if (status == SchemeReader::Error) {
            const QString line = tr("Scheme file %1: record %2 has a field missing or not a number; the "
                                    "scheme is not loaded\n")
                                     .arg(QFileInfo(file).absoluteFilePath())
                                     .arg(counter);
            // The load is retried while it fails, so the same complaint is logged once; another
            // record number or path makes another line and is logged again.
            if (line != schemeErrorLogged)
                log(line);
            schemeErrorLogged = line;
            return false;
        }
        if (getIniFilePath(record.busName).isEmpty()) {
            log(tr("Scheme record %1: bus name \"%2\" cannot name an ini file; skipped\n").arg(counter).arg(record.busName));
            continue;
        }
        // Each entry whose name equals the record's program gives an instance, so a record that
        // matches none adds nothing.
        const QList<TPlugin*> entries = programs;
        for (TPlugin* entry : entries) {
            if (entry->name == record.program)
                makeInstance(entry, record, qint16(counter));
        }
    }
    // A scheme read to its end forgets the last complaint, so the same error coming back later is
    // logged anew.
    schemeErrorLogged.clear();
    LoadPermisions();
    return true;
}

// Runs before the entry is created, so a refused path gets no place in programs and no instance
// can take it over from there. The index serves only the log line.
bool TKernelKeldrun::programPathAllowed(int index, const QString& path)
{
    // The supervisor starts only its own programs: a settings write must not make it run another.
    if (!TPlugin::programFile(path).isEmpty())
        return true;
    log(tr("Plugin%1: PluginPath \"%2\" names no program file of the application folder; entry left out\n")
            .arg(index)
            .arg(path));
    return false;
}

// Completes the server's own ini before each start. Values already present stay, except
// ServerName, which follows the scheme, the enabled mark, and a BaseIni whose file is gone.
void TKernelKeldrun::checkIniFile(TPlugin* instance)
{
    const QString path = getIniFilePath(instance->serverName);
    if (path.isEmpty())
        return;
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Base"));
    if (!ini.contains(QStringLiteral("Connections")))
        ini.setValue(QStringLiteral("Connections"), QString());
    ini.setValue(QStringLiteral("ServerName"), instance->serverName);
    if (!ini.contains(QStringLiteral("LogName")))
        ini.setValue(QStringLiteral("LogName"), logDirFor(instance->serverName));
    if (!ini.contains(QStringLiteral("Log")))
        ini.setValue(QStringLiteral("Log"), QStringLiteral("1"));
    if (!ini.contains(QStringLiteral("AdminServerName")))
        ini.setValue(QStringLiteral("AdminServerName"), QStringLiteral("Admin"));
    const QString baseIni = ini.value(QStringLiteral("BaseIni"), QString()).toString();
    // Points the server at the supervisor's database settings in two cases: it has neither BaseIni
    // nor BaseName, or its BaseIni names a file that does not exist. A server with a BaseName of
    // its own and no BaseIni is left alone.
    if ((baseIni.isEmpty() && !ini.contains(QStringLiteral("BaseName")))
        || (!baseIni.isEmpty() && !QFileInfo::exists(baseIni)))
        ini.setValue(QStringLiteral("BaseIni"), getIniFilePath(QStringLiteral("keldrun")));
    ini.endGroup();
    // Written after endGroup, since inside the group the key would become "Base/Keldrun/Enabled".
    // The next load therefore takes a server that was started as enabled.
    ini.setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("True"));
    ini.sync();
    secureIniFile(path);
}

// Stores a program entry in the supervisor's ini; it does not add it to programs. The caller sets
// entry->number beforehand, and it has to equal the old count for the load to find the group: with
// 3 programs, number 3 writes "Plugin3" and the count becomes 4, so the load reads 0 to 3.
void TKernelKeldrun::addNewPlugin(TPlugin* entry)
{
    QSettings ini(getIniFilePath(QStringLiteral("keldrun")), QSettings::IniFormat);
    ++countPlugins;
    ini.setValue(QStringLiteral("Base/CountPlugins"), countPlugins);
    ini.beginGroup(QStringLiteral("Plugin%1").arg(quint16(entry->number)));
    ini.setValue(QStringLiteral("PluginName"), entry->name);
    ini.setValue(QStringLiteral("PluginPath"), entry->path);
    ini.setValue(QStringLiteral("PluginColor"), entry->color.name());
    ini.setValue(QStringLiteral("PluginType"), entry->typeFlag ? QStringLiteral("1") : QStringLiteral("Rect"));
    ini.setValue(QStringLiteral("MaxID"), 0);
    ini.endGroup();
    ini.sync();
    secureIniFile(ini.fileName());
}

void TKernelKeldrun::restartPingTimer()
{
    // Zero stands for no running timer. Without the kill, the old timer would go on firing under
    // an id that timerEvent no longer knows.
    if (pingTimerId != 0)
        killTimer(pingTimerId);
    pingTimerId = 0;
    if (pingPeriod > 0)
        pingTimerId = startTimer(pingPeriod * 1000);
    else
        log(tr("CheckSslConnectionsPeriod %1 is not a number of seconds: no pings\n").arg(pingPeriod));
}

// Refreshes the instance's links and arguments, and returns the keepers so that startInstance can
// check that they are on the bus.
QStringList TKernelKeldrun::prepareArguments(TPlugin* instance)
{
    // The links as the ini holds them now: the scheme or the server's settings may have changed
    // them since the load. Of them, only the peers whose program in the scheme stores records
    // hold the server's answers back, told to it on its command line; every other peer (the
    // monitoring server, the route check, relays, notifiers), whatever the scheme, only takes.
    const QString iniPath = getIniFilePath(instance->serverName);
    {
        QSettings ini(iniPath, QSettings::IniFormat);
        instance->connections = RecordKeepers::busNames(ini.value(QStringLiteral("Base/Connections")));
        instance->takers = RecordKeepers::busNames(ini.value(QStringLiteral("Base/Takers")));
    }
    // The lambda turns a bus name into the name of its program in the scheme, or into an empty
    // string for a peer the scheme does not hold.
    QStringList keepers = RecordKeepers::of(instance->connections, [this](const QString& name) {
        const TPlugin* peer = findInstance(name);
        return peer ? peer->name : QString();
    });
    // Being listed as a taker outweighs being a keeper: with keepers "A1 B1" and taker "B1", only
    // "A1" is passed on and waited for.
    for (const QString& taker : qAsConst(instance->takers))
        keepers.removeAll(taker);
    // All keepers travel as one argument, separated by spaces. With none the option is still
    // followed by an argument, an empty one.
    instance->arguments = QStringList{QStringLiteral("-settings"), iniPath, RecordKeepers::option(),
                                      keepers.join(QLatin1Char(' '))};
    return keepers;
}
