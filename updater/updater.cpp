#include "updater/updater.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include "renewal/archiveentries.h"
#include "renewal/archiveunpack.h"
#include "renewal/insidefile.h"
#include "renewal/logs.h"
#include "renewal/renewal.h"
#include "renewal/zipper.h"
#include "updater/backupshelf.h"
#include "updater/gatewayprobe.h"
#include "updater/killpoint.h"
#include "updater/packageswitch.h"
#include "updater/settingbounds.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString dashes(int n) { return QString(n, QLatin1Char('-')); }

// The processor an ELF file is built for (e_machine), or -1 when the file is no ELF file.
int elfMachine(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(20);
    if (head.size() < 20 || !head.startsWith("\x7f" "ELF"))
        return -1;
    const auto b = [&head](int i) { return int(uchar(head.at(i))); };
    return head.at(5) == 2 ? (b(18) << 8) | b(19) : b(18) | (b(19) << 8); // EI_DATA 2: big-endian
}

// A program or library of the staged packages built for another processor than this updater:
// installed, the server would not start. Empty when every ELF file fits.
QString foreignProgram(const QString& stage)
{
    const int own = elfMachine(QCoreApplication::applicationFilePath());
    if (own < 0)
        return QString();
    QDirIterator it(stage, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const int machine = elfMachine(path);
        if (machine >= 0 && machine != own)
            return QStringLiteral("%1 is built for another processor (ELF machine %2, this one %3).")
                .arg(path.mid(stage.size() + 1))
                .arg(machine)
                .arg(own);
    }
    return QString();
}

} // namespace

Updater::Updater(QObject* parent) : QObject(parent) {}

Updater::~Updater()
{
    delete backups;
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

QDateTime Updater::openLog()
{
    renewal = new Renewal;
    zipper = new Zipper;
    const QDateTime startTime = QDateTime::currentDateTime();
    appDir = QCoreApplication::applicationDirPath();
    logFolder = appDir + QStringLiteral("/log");
    logFile = QStringLiteral("log-") + startTime.toString(QStringLiteral("yyyy-MM-dd-hhmmss"));
    // A run in the same second as another gets a log of its own: its lines, such as that another
    // run holds the installation, never read as that run's.
    const QString firstName = logFile;
    for (int n = 2; QFileInfo::exists(appDir + QStringLiteral("/log/") + logFile); ++n)
        logFile = firstName + QLatin1Char('-') + QString::number(n);
    root = QFileInfo(appDir + QStringLiteral("/../")).canonicalFilePath() + QDir::separator();
    // Everything this run writes in its folder is opened step by step from the root.
    updatesName = QFileInfo(QFileInfo(appDir).canonicalFilePath()).fileName();
    renewal->logs->root = zipper->logs->root = root;
    renewal->logs->folder = zipper->logs->folder = updatesName + QStringLiteral("/log");
    renewal->logs->fileName = zipper->logs->fileName = logFile;
    renewal->setApplicationDir(appDir);
    backupsFolder = appDir + QStringLiteral("/../Backups/");
    return startTime;
}

int Updater::recoverAtServiceStart()
{
    const QDateTime startTime = openLog();
    QString lockError;
    if (!lockRoot(&lockError)) {
        // An update holds the installation. While it has the server down for the switch, a
        // start by a watchdog or an operator would run the daemon on half-switched packages: it
        // waits for the update to end or to start the server itself, and else does not start.
        const QByteArray wait = qgetenv("VELTUPDATER_START_WAIT_S");
        const int seconds = wait.isEmpty() ? 300 : wait.toInt();
        for (int tick = 0;; ++tick) {
            QFile state(appDir + QStringLiteral("/.update.lock"));
            const QByteArray now = state.open(QIODevice::ReadOnly) ? state.readAll().trimmed() : QByteArray();
            if (now != "down") {
                // Its own start, or a run with the server up: it checks the start itself.
                qWarning().noquote() << lockError;
                return Whole;
            }
            if (lockRoot(&lockError))
                break;
            if (tick >= seconds * 10) {
                std::fprintf(stderr, "An update holds %s with the server stopped for its switch: the service is not started now.\n",
                             QFile::encodeName(root).constData());
                return UpdateRunning;
            }
            QThread::msleep(100);
        }
    }
    printlog(dashes(126));
    printlog(dashes(31) + startTime.toString(QStringLiteral("yyyy-MM-dd.hh:mm:ss")) + dashes(31));
    printlog(QStringLiteral("VeltUpdater: recovery before the service starts"));
    loadServerSwitch();
    packages = new PackageSwitch(root, appDir, renewal, zipper->logs);
    if (!recoverCutRun(true)) {
        printlog(QStringLiteral("ERROR RESTORE! The unfinished update could not be undone."));
        return NotWhole;
    }
    printlog(QStringLiteral("The installation is whole."));
    if (backups->hasPending() || !packages->pendingStart().isEmpty()) {
        // Packed by a run of its own once this one has ended, so the service need not wait; that
        // run first checks the start of a revision no run has seen start yet.
        const QString self = QCoreApplication::applicationFilePath();
        if (QProcess::startDetached(self, {QStringLiteral("--pack-backups")}))
            printlog(QStringLiteral("Backups left by the cut-off run are packed in the background."));
        else
            printlog(QStringLiteral("ERROR! %1 --pack-backups could not be started; the next run packs the backups.").arg(self));
    }
    return Whole;
}

void Updater::packLeftBackups()
{
    const QDateTime startTime = openLog();
    printlog(dashes(31) + startTime.toString(QStringLiteral("yyyy-MM-dd.hh:mm:ss")) + dashes(31));
    printlog(QStringLiteral("VeltUpdater: packing the backups a cut-off run left"));
    // Waits for the run that started this one to end.
    QString error;
    lockFd = openLockFile(&error);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        printlog(lockFd < 0 ? error : QStringLiteral("The lock file could not be locked: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    packages = new PackageSwitch(root, appDir, renewal, zipper->logs);
    if (QFileInfo::exists(appDir + QStringLiteral("/.update.journal"))) {
        QString phase;
        packages->readJournal(&phase);
        if (packages->pendingStart() != QLatin1String("unchecked")) {
            printlog(QStringLiteral("An unfinished update is left for the next run."));
            return;
        }
        loadServerSwitch();
        if (!checkCutStart())
            return;
    }
    recoverCutRun();
    packBackups();
    result();
}

bool Updater::checkCutStart()
{
    // A cut-off run had switched to this revision and not yet seen the server start on it.
    revision = packages->revisionSwitchedTo();
    QString error;
    if (!packages->markStartChecking(&error)) {
        printlog(error);
        return false;
    }
    if (serverRuns()) {
        printlog(QStringLiteral("The server runs on revision %1.").arg(revision));
        packages->dropJournal();
        installedNow = true;
        writeOutcome();
        return true;
    }
    printlog(QStringLiteral("The server did not start on revision %1: the packages go back to the backup's.").arg(revision));
    setRunState("down");
    if (!stopStartedServer()) {
        writeOutcome();
        return false;
    }
    const bool back = packages->returnToBackup();
    switchedBack = back;
    if (!back)
        appendExitCodeErrorList(-1, QStringLiteral("ERROR RESTORE! The packages could not go back to the backup's."));
    startServer(back);
    writeOutcome();
    return back;
}

void Updater::start(QString revisionArgument, QString runKey, bool graphical)
{
    const QDateTime startTime = openLog();

    extension = renewal->returnExpantionOS();
    prefix = renewal->returnPrefixOS();
    revision = revisionArgument.mid(1);
    key = runKey;
    if (!renewal->examineRunTimeQtVersion(revision, graphical)) {
        appendExitCodeErrorList(-1, QStringLiteral("Update is impossible!")); // for the exit code only
        return;
    }

    printlog(dashes(126));
    printlog(dashes(31) + startTime.toString(QStringLiteral("yyyy-MM-dd.hh:mm:ss")) + dashes(31));
    printlog(dashes(126));
    printlog(graphical ? QStringLiteral("Start VeltUpdater with X") : QStringLiteral("Start VeltUpdater without X"));
    printlog(QStringLiteral("Grevision: %1 ").arg(revision));
    printlog(QStringLiteral("Gprefix: %1 ").arg(prefix));
    printlog(QStringLiteral("Gexpntion: %1 ").arg(extension));
    printlog(QStringLiteral("Who: %1 ").arg(key));
    printlog(QStringLiteral("pathCurrent: %1 ").arg(appDir));
    printlog(QStringLiteral("pathUpdates: %1 ").arg(appDir));
    printlog(QStringLiteral("pathBackups: %1 ").arg(backupsFolder));
    printlog(QStringLiteral("pathLogs: %1 ").arg(logFolder + QLatin1Char('/') + logFile));

    QString lockError;
    // The admin panel and the client closed themselves for this run: one that meets another
    // run waits for it, and starts its program again whatever happens.
    const bool ownProgram = key == QLatin1String("-admin") || key == QLatin1String("-client");
    const QByteArray wait = qgetenv("VELTUPDATER_LOCK_WAIT_S");
    if (!lockRoot(&lockError, ownProgram ? (wait.isEmpty() ? 600 : wait.toInt()) : 0)) {
        lockedOut = true;
        printlog(lockError);
        if (ownProgram)
            startOwnProgram();
        return;
    }
    killPoint(QStringLiteral("locked"));
    loadServerSwitch();
    packages = new PackageSwitch(root, appDir, renewal, zipper->logs);
    if (!recoverCutRun()) {
        appendExitCodeErrorList(-1, QStringLiteral("ERROR RESTORE! The unfinished update could not be undone."));
        stopFailed = true; // install nothing over a half-restored installation
    }

    QFile::remove(appDir + QStringLiteral("/.unpacked.tar")); // left by a run of an older updater
    QDir updates(appDir);
    const QStringList files = updates.entryList(QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (!stopFailed && !olderRefused && Renewal::examineArchive(file, revision, prefix, extension) && !olderThanInstalled())
            installArchive(file);
    }
    // A server stopped by this run is started again; with nothing to install it was never
    // stopped.
    restart();
    packBackups();
    result();
    writeOutcome();
}

bool Updater::recoverCutRun(bool serviceStart)
{
    // Undoes or finishes a cut-off switch, then takes up the backups it left.
    const bool recovered = packages->recover(serviceStart);
    if (recovered && packages->undidSwitch()) {
        // The editor learns from the outcome what is installed: the cut-off revision is not.
        const QString own = revision;
        revision = packages->revisionSwitchedTo();
        switchedBack = true;
        writeOutcome();
        switchedBack = false;
        revision = own;
    }
    QFileInfo folder(backupsFolder);
    QString canonical = folder.canonicalFilePath();
    struct stat link;
    if (::geteuid() == 0 && ::lstat(QFile::encodeName(QDir::cleanPath(backupsFolder)).constData(), &link) == 0 && S_ISLNK(link.st_mode)
        && link.st_uid != 0) {
        // Put there by another account: a run as root writes no backup where it leads.
        printlog(QStringLiteral("%1 is a link of uid %2: a run as root does not follow it.").arg(QDir::cleanPath(backupsFolder)).arg(link.st_uid));
        canonical.clear();
    }
    backups = new BackupShelf(canonical.isEmpty() ? QDir::cleanPath(backupsFolder) : canonical, packages->rootRelative(),
                              zipper->logs);
    backups->setNearFolder(root + QStringLiteral(".velt.backups"));
    if (::geteuid() == 0) {
        // Packages another account owns are packed with its rights: root reads nothing for a
        // backup that account may then read but could not before.
        for (const QString& name : QStringList{updatesName} + PackageSwitch::packageNames()) {
            struct stat st;
            if (::lstat(QFile::encodeName(root + name).constData(), &st) == 0 && st.st_uid != 0) {
                backups->setPackingAccount(st.st_uid, st.st_gid);
                break;
            }
        }
    }
    if (!canonical.isEmpty())
        backups->collectLeftovers();
    return recovered;
}

int Updater::openLockFile(QString* error)
{
    // Hidden, as the journal is: the archive store lists every other plain file of Updates/ as
    // an archive an administrator could delete. Never followed when it is a link.
    const QString path = appDir + QStringLiteral("/.update.lock");
    QString why;
    const int fd = InsideFile::open(root, updatesName + QStringLiteral("/.update.lock"), O_RDWR, &why);
    if (fd < 0)
        *error = QStringLiteral("The lock file %1 could not be made: %2 - this run ends without touching the installation.")
                     .arg(path, why);
    return fd;
}

bool Updater::lockRoot(QString* error, int waitSeconds)
{
    const QString path = appDir + QStringLiteral("/.update.lock");
    if (lockFd < 0)
        lockFd = openLockFile(error);
    if (lockFd < 0)
        return false;
    for (int tick = 0;; ++tick) {
        if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK) {
            *error = QStringLiteral("The lock file %1 could not be locked: %2 - this run ends without touching the installation.")
                         .arg(path, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        if (tick == 0 && waitSeconds > 0)
            printlog(QStringLiteral("Another VeltUpdater run holds %1 - this run waits for it up to %2 s.").arg(path).arg(waitSeconds));
        if (tick >= waitSeconds * 10) {
            *error = QStringLiteral("Another VeltUpdater run holds %1 - this run ends without touching the installation.").arg(path);
            return false;
        }
        QThread::msleep(100);
    }
    setRunState(QByteArray());
    adoptOwner(path);
    adoptOwner(logFolder);
    adoptOwner(logFolder + QLatin1Char('/') + logFile);
    return true;
}

void Updater::setRunState(const QByteArray& state)
{
    if (lockFd < 0)
        return;
    if (::ftruncate(lockFd, 0) != 0 || (!state.isEmpty() && ::pwrite(lockFd, state.constData(), size_t(state.size()), 0) != state.size()))
        printlog(QStringLiteral("Cannot note the run's state in the lock file: %1").arg(QString::fromLocal8Bit(strerror(errno))));
}

void Updater::adoptOwner(const QString& path)
{
    // What a run as root makes for the installation belongs to the installation's owner.
    PackageSwitch::adoptOwner(path, root);
}

void Updater::loadServerSwitch()
{
    // Read from the file as opened, never through a link. A run as root takes settings only
    // from a file no one but root can change: in an installation that belongs to the service's
    // account, the account writes this one, and it names the programs root runs.
    const QString relative = QStringLiteral("velt_server/Settings/keldrun.ini");
    QString error;
    const int fd = InsideFile::openExisting(root, relative, O_RDONLY, &error);
    if (fd < 0)
        return;
    struct stat st;
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!read || (::geteuid() == 0 && (st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH))))) {
        if (read)
            printlog(QStringLiteral("%1 belongs to uid %2 with mode %3: a run as root takes none of its settings "
                                    "and switches the server through sudo %4.")
                         .arg(relative)
                         .arg(st.st_uid)
                         .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))
                         .arg(renewal->initScript()));
        ::close(fd);
        return;
    }
    QSettings settings(QStringLiteral("/proc/self/fd/%1").arg(fd), QSettings::IniFormat);
    settings.sync();
    ::close(fd);
    settings.beginGroup(QStringLiteral("Renewal"));
    const QString sudo = settings.value(QStringLiteral("Sudo")).toString();
    const QString script = settings.value(QStringLiteral("InitScript")).toString();
    // Out of bounds, a number is said in the log and replaced: 0 s would keep a server that
    // dies a moment after its start, a year would hold the run.
    const auto bounded = [&](const QString& name, qint64 fallback, qint64 least, qint64 most, const QString& unit) {
        const QVariant raw = settings.value(name);
        qint64 value = fallback;
        const SettingBounds::Verdict verdict = SettingBounds::read(raw, fallback, least, most, &value);
        const QString note = SettingBounds::note(verdict, name, raw, least, most, value, unit);
        if (!note.isEmpty())
            printlog(QStringLiteral("velt_server/Settings/keldrun.ini: ") + note);
        return value;
    };
    // The largest member a release plausibly carries; a header declaring more is refused before
    // anything is decompressed into it (the most only keeps the bytes within a number).
    maxMemberSize = bounded(QStringLiteral("MaxMemberMB"), maxMemberSize >> 20, 1, qint64(1) << 40, QStringLiteral("MB")) << 20;
    startCheckSeconds = int(bounded(QStringLiteral("StartCheckSeconds"), startCheckSeconds, 1, 3600, QStringLiteral("s")));
    startSettleSeconds = int(bounded(QStringLiteral("StartSettleSeconds"), startSettleSeconds, 1, 3600, QStringLiteral("s")));
    allowOlder = settings.value(QStringLiteral("AllowOlderRevision"), false).toBool();
    if (!sudo.isEmpty())
        renewal->setSudoProgram(sudo);
    if (!script.isEmpty())
        renewal->setInitScript(script);
    settings.endGroup();
    // The supervisor's own settings: where its gateway listens, and how long it may keep the
    // port closed while it waits for its servers.
    settings.beginGroup(QStringLiteral("Base"));
    const QVariant port = settings.value(QStringLiteral("AdminPort"));
    qint64 portNumber = 0;
    const SettingBounds::Verdict portVerdict = SettingBounds::read(port, 0, 1, 65535, &portNumber);
    gatewayPort = portVerdict == SettingBounds::Taken ? quint16(portNumber) : 0;
    if (portVerdict != SettingBounds::Taken && portVerdict != SettingBounds::Missing)
        printlog(QStringLiteral("velt_server/Settings/keldrun.ini: AdminPort = \"%1\" is no port from 1 to 65535: "
                                "the server's start is judged by its status alone.")
                     .arg(port.toString()));
    gatewayOpenSeconds = int(bounded(QStringLiteral("DelayedStartTimeout"), gatewayOpenSeconds, 0, 3600, QStringLiteral("s")));
}

bool Updater::stopServer()
{
    stopDone = true;
    printlog(QStringLiteral("----------------Info about stop server----------------"));
    setRunState("down");
    const int code = renewal->offServer();
    if (code != 0) {
        printlog(QStringLiteral("Please stop the server and repeat start of VeltUpdater."));
        appendExitCodeErrorList(code, QStringLiteral("ERORR! The server is not stoped!"));
        stopFailed = true;
        setRunState(QByteArray());
    }
    printlog(dashes(62));
    killPoint(QStringLiteral("stopped"));
    return !stopFailed;
}

bool Updater::stagePackages(const QString& archivePath, QStringList* staged)
{
    const bool ok = unpackPackages(archivePath, staged);
    if (ok && !staged->isEmpty())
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
        wanted << name;
    }
    if (wanted.isEmpty()) {
        printlog(QStringLiteral("----------------end Untar."));
        return true;
    }
    QString error;
    if (!packages->prepareStage(&error)) {
        printlog(error);
        appendExitCodeErrorList(-1, error);
        return false;
    }
    // One pass: each header is checked before its data is written into the stage, which no one
    // sees until the switch; a refused archive leaves nothing behind.
    printlog(QString());
    printlog(QStringLiteral("----------------Show the archive list files: "));
    UnpackRequest request;
    request.archivePath = archivePath;
    request.wanted = [&wanted](const QString& top) { return wanted.contains(top); };
    const QString lbzip2 = QStandardPaths::findExecutable(QStringLiteral("lbzip2"));
    if (!lbzip2.isEmpty()) {
        // As many threads as the processors this run may use, not as the machine has.
        request.decompressor = lbzip2;
        request.decompressorArgs = QStringList{QStringLiteral("-dc"), QStringLiteral("-n"), QString::number(usableProcessors())};
    } else {
        request.decompressor = QStringLiteral("bzip2");
        request.decompressorArgs = QStringList{QStringLiteral("-dc")};
    }
    request.maxMemberSize = maxMemberSize;
    request.maxTotalSize = qMax(request.maxTotalSize, 2 * maxMemberSize);
    request.extraCheck = packageEscape;
    QStringList listing;
    request.listed = [&listing](const ArchiveEntry& e) {
        listing << (e.type == ArchiveEntry::SymLink || e.type == ArchiveEntry::HardLink
                        ? QStringLiteral("%1 -> %2").arg(e.name, e.target)
                        : QStringLiteral("%1\t%2").arg(e.name).arg(e.size));
    };
    // Written below the container as opened, never through its name: anyone who may write in
    // the installation's top folder could put a link there meanwhile. The run has no other
    // thread, so its working folder is the container's for the unpacking.
    request.destination = QStringLiteral(".");
    const int back = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    UnpackResult result;
    if (back < 0 || ::fchdir(packages->stageDescriptor()) != 0) {
        result.outcome = UnpackResult::WriteFailed;
        result.cause = QStringLiteral("Cannot enter %1: %2").arg(packages->stageShown(), QString::fromLocal8Bit(strerror(errno)));
    } else {
        result = unpackChecked(request);
    }
    if (back >= 0) {
        if (::fchdir(back) != 0)
            printlog(QStringLiteral("Cannot return to the working folder: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        ::close(back);
    }
    request.destination = packages->stageShown();
    if (!listing.isEmpty())
        printlog(listing.join(QLatin1Char('\n')));
    if (result.ok())
        printlog(QStringLiteral("Script untar: %1 %2 %3 | checked unpacking into %4: %5")
                     .arg(request.decompressor, request.decompressorArgs.join(QLatin1Char(' ')), archivePath,
                          request.destination, wanted.join(QLatin1Char(' '))));
    if (result.outcome == UnpackResult::Refused) {
        archiveRefused = true;
        const QString message = QStringLiteral("ERROR ARCHIVE CHECK! Nothing is installed from %1:\n").arg(archivePath) + result.text();
        printlog(message);
        appendExitCodeErrorList(1, message);
        return false;
    }
    if (result.outcome == UnpackResult::ReadFailed) {
        archiveUnreadable = true;
        const QString message = QStringLiteral("ERROR SHOW ARCHIVE LIST FILES!  - The process was finished with error. \n")
                                + archivePath + QStringLiteral(": ") + result.text() + QStringLiteral("\nexitCode=2");
        printlog(message);
        appendExitCodeErrorList(2, message);
        return false;
    }
    const QString foreign = result.ok() ? foreignProgram(packages->stageFolder()) : QString();
    if (!foreign.isEmpty()) {
        archiveRefused = true;
        const QString message = QStringLiteral("ERROR ARCHIVE CHECK! Nothing is installed from %1:\n").arg(archivePath) + foreign;
        printlog(message);
        appendExitCodeErrorList(1, message);
        return false;
    }
    killPoint(QStringLiteral("listed"));
    // Name the member that failed, or else the first package the archive does not carry.
    QString failed = result.member;
    QString cause = result.cause;
    if (result.ok()) {
        for (const QString& name : wanted) {
            if (failed.isEmpty() && !isExistFolder(packages->stagedPackage(name))) {
                failed = name + QLatin1Char('/');
                cause = QStringLiteral("not in the archive");
            }
        }
    }
    if (!failed.isEmpty() || !result.ok()) {
        const QString message = QStringLiteral("ERROR UNTAR! File:\"%1\"\nexitCode=2").arg(root + failed);
        printlog(cause);
        printlog(message);
        appendExitCodeErrorList(2, message);
        return false;
    }
    for (const QString& name : wanted) {
        *staged << name;
        killPoint(QStringLiteral("staged:") + name);
    }
    printlog(QStringLiteral("----------------end Untar."));
    return true;
}

bool Updater::backupsOnInstallationDevice()
{
    if (!isExistFolder(backupsFolder)) {
        // Made from the root without following a link put in its name's place.
        QString error;
        const int made = InsideFile::openFolder(root, QStringLiteral("Backups"), true, &error);
        if (made >= 0)
            ::close(made);
        adoptOwner(backupsFolder);
        printlog(QStringLiteral("The folder \"%1\" is not exist, but was created - OK!").arg(backupsFolder));
    }
    struct stat backupsStat;
    struct stat rootStat;
    if (::stat(QFile::encodeName(backupsFolder).constData(), &backupsStat) != 0
        || ::stat(QFile::encodeName(root).constData(), &rootStat) != 0)
        return true; // the backup itself fails and says why
    return backupsStat.st_dev == rootStat.st_dev;
}

bool Updater::backUp(const QStringList& staged, QString* holding)
{
    printlog(QString());
    printlog(QStringLiteral("----------------Create backup:"));
    // The old folders of the switched packages move into the backup folder during the switch;
    // the others are packed as they are installed. Packed after the restart.
    BackupShelf::Pending pending;
    for (const QString& name : PackageSwitch::packageNames()) {
        // As root named as installed, never resolved: tar keeps a link given by name as a link,
        // so a package folder another account swapped for one packs none of root's files.
        if (::geteuid() == 0) {
            const QString path = root + name;
            struct stat st;
            if (!staged.contains(name) && ::lstat(QFile::encodeName(path).constData(), &st) == 0
                && (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
                pending.installedItems << path;
            continue;
        }
        const QString path = QFileInfo(appDir + QStringLiteral("/../") + name + QLatin1Char('/')).canonicalFilePath();
        if (!staged.contains(name) && !path.isEmpty() && isExistFolder(path))
            pending.installedItems << path;
    }
    QString held = installedRevision();
    if (held.isEmpty())
        held = revision;
    QString name;
    for (int tries = 0; tries < 40; ++tries) {
        // Named by the revision it holds, not the one that replaces it.
        name = QStringLiteral("velt-") + held + QLatin1Char('-') + prefix + QLatin1Char('-')
               + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss.")) + extension;
        // A second archive in the same second must not overwrite the first one's backup, which
        // holds the installation as it was before either.
        if (!backups->taken(name))
            break;
        QThread::msleep(50);
    }
    QString error;
    if (holdNear)
        printlog(QStringLiteral("%1 is on another file system: the old packages wait in %2 until they are packed.")
                     .arg(backupsFolder, backups->nearFolder()));
    if (!backups->prepare(name, holdNear, holding, &error)) {
        printlog(error);
        const QString message = QStringLiteral("ERROR CREATE BACKUPS! - The process was finished with error.\nexitCode=2");
        printlog(message);
        appendExitCodeErrorList(2, message);
        return false;
    }
    pending.holding = *holding;
    pending.archive = backups->archivePath(name);
    backups->add(pending);
    printlog(QStringLiteral("Backup folder: %1; packed into %2 after the restart.").arg(*holding, pending.archive));
    printlog(QStringLiteral("Create backup success done - OK!"));
    killPoint(QStringLiteral("backup"));
    return true;
}

void Updater::packBackups()
{
    if (!backups || !backups->hasPending())
        return;
    printlog(QStringLiteral("----------------Pack backups:"));
    for (const BackupShelf::Failure& failure : backups->packAll(usableProcessors()))
        appendExitCodeErrorList(failure.code, failure.message.section(QStringLiteral("\nexitCode="), 0, 0));
}

void Updater::switchPackages(const QStringList& staged, const QString& holding)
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
    // A server's start on the new revision is checked before the journal goes.
    packages->awaitStart(key == QLatin1String("-server"));
    if (!packages->beginSwitch(revision, staged, holding, &error)) {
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
    installedNow = true;
    if (!packages->keepOldAsBackup(&error)) {
        // The old folders are still in the stage, the only copy of the old installation left.
        keepStage = true;
        printlog(QStringLiteral("ERROR BACKUP! %1").arg(error));
        appendExitCodeErrorList(-1, QStringLiteral("ERROR BACKUP! %1 - the old packages stay in %2.").arg(error, packages->stageShown()));
        return;
    }
    for (const QString& name : staged)
        switchedNow << qMakePair(name, packages->backupPackage(holding, name));
    holdingsNow << holding;
    killPoint(QStringLiteral("kept"));
}

void Updater::installArchive(const QString& fileName)
{
    const QString archivePath = QFileInfo(appDir + QDir::separator() + fileName).canonicalFilePath();
    bool anyPackage = false;
    for (const QString& name : PackageSwitch::packageNames())
        anyPackage = anyPackage || isExistFolder(root + name);
    if (!anyPackage) {
        printlog(QStringLiteral("No package folder in %1 - backup and unpacking skipped.").arg(root));
        return;
    }
    // Nothing is switched until the whole archive is read and every member passed.
    QStringList staged;
    const bool unpacked = stagePackages(archivePath, &staged);
    if (!unpacked) {
        packages->dropStages();
        return;
    }
    // Decided while the server still runs: the old folders can only be renamed into the
    // backups folder when it is on the installation's file system.
    holdNear = !backupsOnInstallationDevice();
    // The server is down only for the backup, the links and the switch, and only when there
    // is something to switch.
    const bool serverDown = staged.isEmpty() || key != QLatin1String("-server") || stopDone || stopServer();
    QString holding;
    if (serverDown && !stopFailed && backUp(staged, &holding) && !staged.isEmpty())
        switchPackages(staged, holding);
    if (keepStage)
        return;
    packages->dropStage();
    if (switchedNow.isEmpty() || key != QLatin1String("-server"))
        packages->dropJournal();
    killPoint(QStringLiteral("dropped"));
}

QString Updater::installedRevision() const
{
    // The packages of one installation carry one revision; the first one that records any.
    for (const QString& name : PackageSwitch::packageNames()) {
        const QString held = Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), root + name + QLatin1Char('/'));
        if (!held.isEmpty())
            return held;
    }
    return QString();
}

bool Updater::olderThanInstalled()
{
    // Going back is a decision of its own: an older archive left in Updates/ or sent by mistake
    // is not installed without a word.
    const auto number = [](const QString& rev) { return rev.section(QLatin1Char('.'), 0, 0).toLongLong(); };
    const QString held = installedRevision();
    if (allowOlder || held.isEmpty() || number(held) <= number(revision))
        return false;
    olderRefused = true;
    const QString message = QStringLiteral("ERROR OLDER REVISION! Revision %1 is older than the installed %2: nothing is installed "
                                           "(AllowOlderRevision=true in the [Renewal] group of velt_server/Settings/keldrun.ini "
                                           "installs it).")
                                .arg(revision, held);
    printlog(message);
    appendExitCodeErrorList(Older, message);
    return true;
}

int Updater::exitCode() const
{
    if (lockedOut)
        return Locked;
    if (switchedBack)
        return SwitchedBack;
    if (archiveRefused)
        return Refused;
    if (archiveUnreadable)
        return Unreadable;
    if (olderRefused)
        return Older;
    return errorList.isEmpty() ? Done : Failed;
}

void Updater::startOwnProgram()
{
    QString program;
    if (key == QLatin1String("-admin"))
        program = QFileInfo(appDir + QStringLiteral("/../velt_admin/Morvane")).canonicalFilePath();
    else if (key == QLatin1String("-client"))
        program = QFileInfo(appDir + QStringLiteral("/../velt_client/MainWindow")).canonicalFilePath();
    if (program.isEmpty())
        return;
    printlog(QStringLiteral("Start program: \"%1\"").arg(program));
    // A run as root starts no program another account can change.
    QString resolved;
    QString why;
    if (!Renewal::rootMayRun(program, &resolved, &why)) {
        printlog(QStringLiteral("ERROR start program! %1").arg(why));
        appendExitCodeErrorList(-1, QStringLiteral("ERROR start program!"));
        return;
    }
    if (!QProcess::startDetached(resolved, {})) {
        printlog(QStringLiteral("ERROR start program!"));
        appendExitCodeErrorList(-1, QStringLiteral("ERROR start program!"));
    }
}

int Updater::statusWaitMs()
{
    // A status that has not ended by then hangs: it is ended with all it started.
    static const int ms = [] {
        const QByteArray wait = qgetenv("VELTUPDATER_STATUS_WAIT_S");
        return wait.isEmpty() ? 30000 : qBound(1, wait.toInt(), 3600) * 1000;
    }();
    return ms;
}

bool Updater::serverRuns(bool startFailed)
{
    // The init script's start returns once the daemon has forked; only the service's own
    // status tells whether it came up and stayed. A server that fails at its first work dies
    // seconds after it said it runs: it is kept only once it ran for the whole settle time.
    // Where the gateway's port is known, it must then also take a TLS handshake: a daemon that
    // runs without serving leaves the site down as surely as one that died. The supervisor
    // opens the port once its servers are on the bus, at the latest after its own wait.
    // A test whose stand-in daemon never dies sets a shorter settle (VELTUPDATER_SETTLE_MS).
    static const QByteArray testSettle = qgetenv("VELTUPDATER_SETTLE_MS");
    const qint64 settleMs = testSettle.isEmpty() ? qint64(startSettleSeconds) * 1000 : qBound(1, testSettle.toInt(), 3600000);
    const qint64 gatewayMs = settleMs + qint64(gatewayOpenSeconds) * 1000;
    QString handshakeError;
    bool seen = false;
    QElapsedTimer since;
    QElapsedTimer bound;
    bound.start();
    for (;;) {
        QByteArray out;
        renewal->serviceStatus(statusWaitMs(), &out);
        const bool runs = out.contains(" and running");
        if (runs && !seen) {
            seen = true;
            since.start();
        } else if (!runs && seen) {
            serverState = QStringLiteral("no");
            printlog(QStringLiteral("The server stopped running %1 s after its start.").arg(bound.elapsed() / 1000));
            return false;
        } else if (!runs && startFailed) {
            // The start said it failed and nothing runs: nothing to wait for.
            serverState = QStringLiteral("no");
            printlog(QStringLiteral("The server's start failed and the server is not running."));
            return false;
        }
        if (seen && since.elapsed() >= settleMs) {
            if (gatewayPort == 0) {
                serverState = QStringLiteral("yes");
                return true;
            }
            if (GatewayProbe::handshake(gatewayPort, 3000, &handshakeError)) {
                serverState = QStringLiteral("yes");
                printlog(QStringLiteral("The server's gateway on port %1 takes a TLS handshake %2 s after the start.")
                             .arg(gatewayPort)
                             .arg(bound.elapsed() / 1000));
                return true;
            }
            if (since.elapsed() >= gatewayMs) {
                serverState = QStringLiteral("no");
                printlog(QStringLiteral("The server's gateway on port %1 took no TLS handshake within %2 s of the start (%3).")
                             .arg(gatewayPort)
                             .arg(gatewayMs / 1000)
                             .arg(handshakeError));
                return false;
            }
        }
        if (!seen && bound.elapsed() >= qint64(startCheckSeconds) * 1000) {
            serverState = QStringLiteral("no");
            printlog(QStringLiteral("The server is not running %1 s after its start.").arg(startCheckSeconds));
            return false;
        }
        QThread::msleep(250);
    }
}

bool Updater::stopStartedServer()
{
    // Whatever the new revision's start started runs on the new packages and holds the
    // gateway's port: the old revision could start on neither, and its start would be refused
    // as already running. Stopped before the packages go back, the port seen closed.
    printlog(QStringLiteral("What the start of revision %1 started is stopped before the packages go back.").arg(revision));
    const int code = renewal->offServer();
    bool stopped = true;
    if (gatewayPort != 0) {
        QElapsedTimer waited;
        waited.start();
        while (GatewayProbe::listening(gatewayPort, 1000) && waited.elapsed() < qint64(startCheckSeconds) * 1000)
            QThread::msleep(250);
        if (GatewayProbe::listening(gatewayPort, 1000)) {
            printlog(QStringLiteral("The gateway's port %1 is still open %2 s after the stop.").arg(gatewayPort).arg(waited.elapsed() / 1000));
            stopped = false;
        }
    }
    if (stopped && code != 0) {
        // A stop that finds nothing running may say so with its code: only a status that
        // still says running, or one that does not answer, leaves the server up.
        QByteArray out;
        const int status = renewal->serviceStatus(statusWaitMs(), &out);
        stopped = (status >= 0 || !out.isEmpty()) && !out.contains(" and running");
    }
    if (!stopped) {
        printlog(QStringLiteral("The server of revision %1 could not be stopped: the packages stay on it.").arg(revision));
        appendExitCodeErrorList(code != 0 ? code : -1, QStringLiteral("ERORR! The server is not stoped!"));
    }
    return stopped;
}

bool Updater::startServer(bool afterSwitchBack)
{
    setRunState("starting");
    const int code = renewal->onServer();
    bool runs = serverRuns(code != 0);
    if (afterSwitchBack && code != 0) {
        // What runs then is what the new revision left, not the old revision.
        if (runs)
            printlog(QStringLiteral("The start of the old revision was refused (exit code %1) while a server runs: "
                                    "it is not the old revision's.")
                         .arg(code));
        runs = false;
        serverState = QStringLiteral("no");
    }
    setRunState(runs ? QByteArray() : QByteArray("down"));
    if (code != 0 && runs)
        printlog(QStringLiteral("The server was started by another (exit code %1 of the start): it runs.").arg(code));
    else if (code == 0 && !runs)
        printlog(QStringLiteral("The server's start returned, but the server did not keep running."));
    if (!runs)
        appendExitCodeErrorList(code != 0 ? code : -1, QStringLiteral("ERORR! The server is not started!"));
    return runs;
}

void Updater::restart()
{
    startOwnProgram();
    if (key == QLatin1String("-server") && stopDone) {
        printlog(QStringLiteral("----------------Info about start server----------------"));
        if (!startServer() && !switchedNow.isEmpty() && switchBack())
            startServer(true);
        if (!switchedNow.isEmpty() && serverState == QLatin1String("yes"))
            packages->dropJournal(); // seen to start: the old folders are the backup now
        setRunState(QByteArray());
        printlog(dashes(63));
    }
    killPoint(QStringLiteral("restarted"));
}

bool Updater::switchBack()
{
    // The new revision does not run: the old folders are still whole in the backup.
    printlog(QStringLiteral("The server did not start on revision %1: the packages go back to the backup's.").arg(revision));
    setRunState("down");
    if (!stopStartedServer()) {
        installedNow = false;
        return false;
    }
    const bool ok = packages->returnToBackup();
    if (!ok)
        appendExitCodeErrorList(-1, QStringLiteral("ERROR RESTORE! The packages could not go back to the backup's."));
    // The backup folders now hold the revision that did not run: nothing to keep.
    for (const QString& holding : qAsConst(holdingsNow))
        backups->discard(holding);
    switchedNow.clear();
    holdingsNow.clear();
    switchedBack = ok;
    installedNow = false;
    return ok;
}

void Updater::writeOutcome()
{
    // For the archive store and the editor: how the last run ended, in one small file.
    QString outcome = QStringLiteral("nothing");
    if (switchedBack)
        outcome = QStringLiteral("switched back");
    else if (installedNow)
        outcome = QStringLiteral("installed");
    else if (archiveRefused || olderRefused)
        outcome = QStringLiteral("refused");
    else if (archiveUnreadable)
        outcome = QStringLiteral("unreadable");
    else if (!errorList.isEmpty())
        outcome = QStringLiteral("failed");
    QString detail;
    if (!errorList.isEmpty())
        detail = errorList.first().first().section(QLatin1Char('\n'), 0, 0);
    const QString path = appDir + QStringLiteral("/.update.outcome");
    QByteArray text = "revision=" + revision.toUtf8() + "\ntime="
                      + QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8() + "\noutcome=" + outcome.toUtf8()
                      + "\nrunning=" + serverState.toUtf8() + "\ndetail=" + detail.simplified().toUtf8() + "\n";
    // Root writes it: never through a link planted in the updates folder.
    QString error;
    if (!InsideFile::replace(root, updatesName + QStringLiteral("/.update.outcome"), text, &error))
        printlog(QStringLiteral("Cannot write %1: %2").arg(path, error));
    else
        adoptOwner(path);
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
