#include "updater/updater.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include "renewal/archiveentries.h"
#include "renewal/logs.h"
#include "renewal/renewal.h"
#include "renewal/zipper.h"
#include "updater/killpoint.h"
#include "updater/packageswitch.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString dashes(int n) { return QString(n, QLatin1Char('-')); }

QString commandLine(const QString& program, const QStringList& args)
{
    QString text = program;
    for (const QString& a : args)
        text += QLatin1Char(' ') + a;
    return text;
}

// Links must stay inside their own package: a link from velt_client/ into libs/ would tie the
// packages together across a switch.
QStringList packageEscapes(const QVector<ArchiveEntry>& entries)
{
    QStringList refusals;
    for (const ArchiveEntry& e : entries) {
        if (e.type != ArchiveEntry::SymLink && e.type != ArchiveEntry::HardLink)
            continue;
        const QString top = e.name.section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
        const QString resolved = e.type == ArchiveEntry::HardLink
                                     ? QDir::cleanPath(e.target)
                                     : QDir::cleanPath(QFileInfo(e.name).path() + QLatin1Char('/') + e.target);
        if (resolved.section(QLatin1Char('/'), 0, 0) != top || resolved == top)
            refusals << QStringLiteral("%1: link leads out of its package (%2)").arg(e.name, e.target);
    }
    return refusals;
}

// Same bzip2 format; lbzip2 packs and unpacks on every core.
QString bzip2Program()
{
    const QString lbzip2 = QStandardPaths::findExecutable(QStringLiteral("lbzip2"));
    return lbzip2.isEmpty() ? QStringLiteral("bzip2") : lbzip2;
}

} // namespace

Updater::Updater(QObject* parent) : QObject(parent) {}

Updater::~Updater()
{
    delete packages;
    delete zipper;
    delete renewal;
    if (lockFd >= 0)
        ::close(lockFd);
}

void Updater::printlog(QString text) { zipper->logs->appendLog(text); }

void Updater::appendExitCodeErrorList(int code, QString text)
{
    QMap<int, QString> entry;
    entry.insert(code, text);
    errorList << entry;
}

bool Updater::isExistFolder(QString path) { return QFileInfo(path).isDir(); }

void Updater::start(QString revisionArgument, QString runKey, bool graphical)
{
    renewal = new Renewal;
    zipper = new Zipper;
    const QDateTime startTime = QDateTime::currentDateTime();
    appDir = QCoreApplication::applicationDirPath();
    const QString logFolder = appDir + QStringLiteral("/log");
    const QString logFile = QStringLiteral("log-") + startTime.toString(QStringLiteral("yyyy-MM-dd-hhmmss"));
    renewal->logs->folder = zipper->logs->folder = logFolder;
    renewal->logs->fileName = zipper->logs->fileName = logFile;
    renewal->setApplicationDir(appDir);

    extension = renewal->returnExpantionOS();
    prefix = renewal->returnPrefixOS();
    revision = revisionArgument.mid(1);
    key = runKey;
    if (!renewal->examineRunTimeQtVersion(revision, graphical))
        return;

    printlog(dashes(126));
    printlog(dashes(31) + startTime.toString(QStringLiteral("yyyy-MM-dd.hh:mm:ss")) + dashes(31));
    printlog(dashes(126));
    printlog(graphical ? QStringLiteral("Start VeltUpdater with X") : QStringLiteral("Start VeltUpdater without X"));
    root = QFileInfo(appDir + QStringLiteral("/../")).canonicalFilePath() + QDir::separator();
    backupsFolder = appDir + QStringLiteral("/../Backups/");
    printlog(QStringLiteral("Grevision: %1 ").arg(revision));
    printlog(QStringLiteral("Gprefix: %1 ").arg(prefix));
    printlog(QStringLiteral("Gexpntion: %1 ").arg(extension));
    printlog(QStringLiteral("Who: %1 ").arg(key));
    printlog(QStringLiteral("pathCurrent: %1 ").arg(appDir));
    printlog(QStringLiteral("pathUpdates: %1 ").arg(appDir));
    printlog(QStringLiteral("pathBackups: %1 ").arg(backupsFolder));
    printlog(QStringLiteral("pathLogs: %1 ").arg(logFolder + QLatin1Char('/') + logFile));

    if (!lockRoot()) {
        printlog(QStringLiteral("Another VeltUpdater run holds %1 - this run ends without touching the installation.")
                     .arg(appDir + QStringLiteral("/.update.lock")));
        return;
    }
    killPoint(QStringLiteral("locked"));
    loadServerSwitch();
    packages = new PackageSwitch(root, appDir, renewal, zipper->logs);
    if (!packages->recover()) {
        appendExitCodeErrorList(-1, QStringLiteral("ERROR RESTORE! The unfinished update could not be undone."));
        stopFailed = true; // install nothing over a half-restored installation
    }

    QFile::remove(plainTar()); // left by a cut-off run
    QDir updates(appDir);
    const QStringList files = updates.entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (!stopFailed && Renewal::examineArchive(file, revision, prefix, extension))
            installArchive(file);
    }
    if (key == QLatin1String("-server") && !stopDone)
        stopServer();
    restart();
    compressBackups();
    result();
}

bool Updater::lockRoot()
{
    // Hidden, as the journal and the unpacked tar are: the archive store lists every other plain
    // file of Updates/ as an archive an administrator could delete.
    lockFd = ::open(QFile::encodeName(appDir + QStringLiteral("/.update.lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    return lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0;
}

void Updater::loadServerSwitch()
{
    const QString ini = root + QStringLiteral("velt_server/Settings/keldrun.ini");
    if (!QFile::exists(ini))
        return;
    QSettings settings(ini, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Renewal"));
    const QString sudo = settings.value(QStringLiteral("Sudo")).toString();
    const QString script = settings.value(QStringLiteral("InitScript")).toString();
    if (!sudo.isEmpty())
        renewal->setSudoProgram(sudo);
    if (!script.isEmpty())
        renewal->setInitScript(script);
}

bool Updater::stopServer()
{
    stopDone = true;
    printlog(QStringLiteral("----------------Info about stop server----------------"));
    const int code = renewal->offServer();
    if (code != 0) {
        printlog(QStringLiteral("Please stop the server and repeat start of VeltUpdater."));
        appendExitCodeErrorList(code, QStringLiteral("ERORR! The server is not stoped!"));
        stopFailed = true;
    }
    printlog(dashes(62));
    killPoint(QStringLiteral("stopped"));
    return !stopFailed;
}

bool Updater::decompress(const QString& archivePath, QString* error)
{
    // Decompressed once, on every core; listing, check and unpacking then read plain tar.
    const QString program = bzip2Program();
    QFile::remove(plainTar());
    QProcess process;
    process.setStandardOutputFile(plainTar());
    process.start(program, {QStringLiteral("-dc"), archivePath});
    process.closeWriteChannel();
    while (!process.waitForFinished(30000) && process.state() != QProcess::NotRunning) {
    }
    if (process.error() == QProcess::FailedToStart || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = QString::fromUtf8(process.readAllStandardError()) + QStringLiteral("\n%1 -dc %2: exitCode=%3")
                                                                        .arg(program, archivePath)
                                                                        .arg(process.exitCode());
        QFile::remove(plainTar());
        return false;
    }
    return true;
}

QString Updater::plainTar() const { return appDir + QStringLiteral("/.unpacked.tar"); }

bool Updater::checkArchive(const QString& archivePath)
{
    printlog(QString());
    printlog(QStringLiteral("----------------Show the archive list files: "));
    QString error;
    const QStringList args{QStringLiteral("-tvf"), plainTar()};
    int code = 2;
    if (decompress(archivePath, &error))
        code = renewal->processStart(QStringLiteral("tar"), args);
    else
        printlog(error);
    if (code != 0) {
        const QString message = QStringLiteral("ERROR SHOW ARCHIVE LIST FILES!  - The process was finished with error. \n")
                                + commandLine(QStringLiteral("tar"), args) + QStringLiteral("\nexitCode")
                                + QStringLiteral("=%1").arg(code);
        printlog(message);
        appendExitCodeErrorList(code, message);
        return false;
    }
    killPoint(QStringLiteral("listed"));
    QVector<ArchiveEntry> entries;
    QStringList refusals;
    if (!readArchiveEntries(plainTar(), &entries, &error))
        refusals << error;
    refusals << archiveRefusals(entries) << packageEscapes(entries);
    if (!refusals.isEmpty()) {
        const QString message = QStringLiteral("ERROR ARCHIVE CHECK! Nothing is installed from %1:\n").arg(archivePath)
                                + refusals.join(QLatin1Char('\n'));
        printlog(message);
        appendExitCodeErrorList(1, message);
        return false;
    }
    return true;
}

bool Updater::stagePackages(const QString& archivePath, QStringList* staged)
{
    const bool ok = unpackPackages(archivePath, staged);
    QFile::remove(plainTar());
    if (ok)
        syncStages();
    return ok;
}

void Updater::syncStages()
{
    // The staged files reach the disk before any folder is exchanged and the old ones are
    // dropped: after a power cut the switched folders hold whole files, not empty ones that
    // delayed allocation had not written yet. Done before the server stops, so not downtime.
    const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0)
        printlog(QStringLiteral("Cannot sync the staged packages to disk: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    if (fd >= 0)
        ::close(fd);
}

bool Updater::unpackPackages(const QString& archivePath, QStringList* staged)
{
    printlog(QStringLiteral("----------------Untar: %1").arg(QFileInfo(archivePath).fileName()));
    QStringList wanted;
    for (const QString& name : PackageSwitch::packageNames()) {
        const QString package = name + QLatin1Char('/');
        const QString folder = root + package;
        printlog(QStringLiteral("-----%1").arg(package));
        if (name == QLatin1String("velt_server") && (key == QLatin1String("-client") || key == QLatin1String("-admin"))) {
            printlog(QStringLiteral("velt_server/ belongs to the server's own update - skipped in a %1 run.").arg(key));
            continue;
        }
        if (!isExistFolder(folder)) {
            printlog(QStringLiteral("Not folder! - OFF"));
            continue;
        }
        if (Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), folder) == revision) {
            printlog(QStringLiteral("already suitable version - OK!"));
            continue;
        }
        wanted << package;
    }
    if (wanted.isEmpty()) {
        printlog(QStringLiteral("----------------end Untar."));
        return true;
    }
    // One pass over the archive for every package: it is decompressed once, not once a package.
    QString error;
    int code = -1;
    if (packages->prepareStage(&error)) {
        const QStringList args = QStringList{QStringLiteral("-xvf"), plainTar(), QStringLiteral("-C"), packages->stageFolder()}
                                 + wanted;
        printlog(QStringLiteral("Script untar") + QStringLiteral(": %1").arg(commandLine(QStringLiteral("tar"), args)));
        printlog(QStringLiteral("Process outtext:"));
        code = renewal->processStart(QStringLiteral("tar"), args);
    } else {
        printlog(error);
    }
    // Name the package whose member failed: the first one missing from the stage.
    QString failed;
    for (const QString& package : wanted) {
        if (failed.isEmpty() && !isExistFolder(packages->stagedPackage(package.chopped(1))))
            failed = package;
    }
    if (code != 0 || !failed.isEmpty()) {
        if (code == 0)
            code = 2;
        const QString message = QStringLiteral("ERROR UNTAR! File:\"%1\"\nexitCode").arg(root + (failed.isEmpty() ? wanted.first() : failed))
                                + QStringLiteral("=%1").arg(code);
        printlog(message);
        appendExitCodeErrorList(code, message);
        return false;
    }
    for (const QString& package : wanted) {
        *staged << package.chopped(1);
        killPoint(QStringLiteral("staged:") + package.chopped(1));
    }
    printlog(QStringLiteral("----------------end Untar."));
    return true;
}

bool Updater::backUp()
{
    if (!isExistFolder(backupsFolder)) {
        QDir().mkpath(backupsFolder);
        printlog(QStringLiteral("The folder \"%1\" is not exist, but was created - OK!").arg(backupsFolder));
    }
    printlog(QString());
    printlog(QStringLiteral("----------------Create backup:"));
    QStringList folders;
    for (const QString& name : PackageSwitch::packageNames()) {
        const QString path = QFileInfo(appDir + QStringLiteral("/../") + name + QLatin1Char('/')).canonicalFilePath();
        if (!path.isEmpty() && isExistFolder(path))
            folders << path;
    }
    // A backups folder that could not be made has no canonical path: the backup must then fail
    // there, not land in the file system's root.
    QString folder = QFileInfo(backupsFolder).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(backupsFolder);
    // Plain tar while the server is down (a copy at disk speed); it is compressed into the
    // backup archive after the restart. Hidden until then, as the run's other files are.
    QString name;
    QString plain;
    for (int tries = 0; tries < 40; ++tries) {
        name = QStringLiteral("velt-") + revision + QLatin1Char('-') + prefix + QLatin1Char('-')
               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss.")) + extension;
        plain = folder + QDir::separator() + QLatin1Char('.') + name + QStringLiteral(".tar");
        // A second archive in the same second must not overwrite the first one's backup, which
        // holds the installation as it was before either.
        if (!QFileInfo::exists(plain) && !QFileInfo::exists(folder + QDir::separator() + name))
            break;
        QThread::msleep(50);
    }
    const QStringList args = QStringList{QStringLiteral("-cvf"), plain} + folders;
    printlog(QStringLiteral("Script tar") + QStringLiteral(": %1").arg(commandLine(QStringLiteral("tar"), args)) + QLatin1Char('\n'));
    const int code = renewal->processStart(QStringLiteral("tar"), args);
    if (code != 0) {
        QFile::remove(plain);
        const QString message = QStringLiteral("ERROR CREATE BACKUPS! - The process was finished with error.\nexitCode")
                                + QStringLiteral("=%1").arg(code);
        printlog(message);
        appendExitCodeErrorList(code, message);
        return false;
    }
    printlog(QStringLiteral("Create backup success done - OK!"));
    pendingBackups << qMakePair(plain, folder + QDir::separator() + name);
    killPoint(QStringLiteral("backup"));
    return true;
}

void Updater::compressBackups()
{
    for (const QPair<QString, QString>& backup : qAsConst(pendingBackups)) {
        const QString program = bzip2Program();
        // Same bzip2 format as tar -j writes; the plain tar stays when this fails.
        const QString packed = backup.first + QStringLiteral(".bz2");
        QFile::remove(packed);
        const int code = renewal->processStart(program, {QStringLiteral("-z"), backup.first});
        if (code != 0 || !QFileInfo(packed).isFile() || ::rename(QFile::encodeName(packed).constData(),
                                                                 QFile::encodeName(backup.second).constData()) != 0) {
            const QString message = QStringLiteral("ERROR COMPRESS BACKUP! %1 kept uncompressed.\nexitCode").arg(backup.first)
                                    + QStringLiteral("=%1").arg(code == 0 ? -1 : code);
            printlog(message);
            appendExitCodeErrorList(code == 0 ? -1 : code, message);
            continue;
        }
        printlog(QStringLiteral("Backup compressed: %1").arg(backup.second));
    }
    pendingBackups.clear();
}

void Updater::switchPackages(const QStringList& staged)
{
    QString error;
    for (const QString& name : staged) {
        if (!packages->completeStage(name, revision, &error)) {
            printlog(QStringLiteral("ERROR STAGE! %1").arg(error));
            appendExitCodeErrorList(-1, QStringLiteral("ERROR STAGE! %1").arg(error));
            return;
        }
        printlog(QStringLiteral("Change on new revision") + QStringLiteral(" = ") + revision + QStringLiteral(" to ")
                 + root + name + QStringLiteral("/version.ini"));
        killPoint(QStringLiteral("recorded:") + name);
    }
    if (!packages->beginSwitch(revision, staged, &error)) {
        printlog(error);
        appendExitCodeErrorList(-1, error);
        return;
    }
    killPoint(QStringLiteral("journal"));
    QStringList switched;
    for (const QString& name : staged) {
        if (failPoint(QStringLiteral("switch:") + name) || !packages->exchange(name, &error)) {
            printlog(QStringLiteral("ERROR SWITCH! %1").arg(error));
            appendExitCodeErrorList(-1, QStringLiteral("ERROR SWITCH! %1").arg(error));
            packages->rollBack(switched);
            return;
        }
        switched << name;
        killPoint(QStringLiteral("switched:") + name);
    }
    if (!packages->commitSwitch(&error)) {
        // Every package switched: the journal saying "switch" would only undo a good update.
        printlog(error);
    }
    killPoint(QStringLiteral("committed"));
}

void Updater::installArchive(const QString& fileName)
{
    const QString archivePath = QFileInfo(appDir + QDir::separator() + fileName).canonicalFilePath();
    // Nothing is written until the whole archive is listed and every member passed.
    if (!checkArchive(archivePath)) {
        QFile::remove(plainTar());
        return;
    }
    bool anyPackage = false;
    for (const QString& name : PackageSwitch::packageNames())
        anyPackage = anyPackage || isExistFolder(root + name);
    if (!anyPackage) {
        QFile::remove(plainTar());
        printlog(QStringLiteral("No package folder in %1 - backup and unpacking skipped.").arg(root));
        return;
    }
    QStringList staged;
    const bool unpacked = stagePackages(archivePath, &staged);
    // The server is down only for the backup, the links and the switch.
    const bool serverDown = !unpacked || key != QLatin1String("-server") || stopDone || stopServer();
    if (unpacked && serverDown && !stopFailed && backUp())
        switchPackages(staged);
    packages->dropStages();
    killPoint(QStringLiteral("dropped"));
}

void Updater::restart()
{
    QString program;
    if (key == QLatin1String("-admin"))
        program = QFileInfo(appDir + QStringLiteral("/../velt_admin/Morvane")).canonicalFilePath();
    else if (key == QLatin1String("-client"))
        program = QFileInfo(appDir + QStringLiteral("/../velt_client/MainWindow")).canonicalFilePath();
    if (!program.isEmpty()) {
        printlog(QStringLiteral("Start program: \"%1\"").arg(program));
        if (!QProcess::startDetached(program, {})) {
            printlog(QStringLiteral("ERROR start program!"));
            appendExitCodeErrorList(-1, QStringLiteral("ERROR start program!"));
        }
    }
    if (key == QLatin1String("-server")) {
        printlog(QStringLiteral("----------------Info about start server----------------"));
        const int code = renewal->onServer();
        if (code != 0)
            appendExitCodeErrorList(code, QStringLiteral("ERORR! The server is not started!"));
        printlog(dashes(63));
    }
    killPoint(QStringLiteral("restarted"));
}

void Updater::result()
{
    if (errorList.isEmpty()) {
        printlog(QStringLiteral("Done!"));
        printlog(QStringLiteral("Exit 0"));
        return;
    }
    printlog(dashes(126));
    printlog(QStringLiteral("-------------------------------Error list:-------------------------------"));
    printlog(dashes(126));
    printlog(QStringLiteral("Error list:"));
    int n = 1;
    for (const QMap<int, QString>& entry : errorList) {
        printlog(QStringLiteral("%1. ").arg(n++) + QStringLiteral("exitCode=%1: ").arg(entry.firstKey()) + entry.first());
    }
}
