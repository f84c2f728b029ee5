// The real updater run as root over an installation whose folders belong to the service's
// account ("nobody"): that account racing every step the run reports, the programs its settings
// name, and what a new revision that never says its status leaves running.

#include "updater/tests/updaterrig.h"

#include "testsupport/testtime.h"

#include <QCryptographicHash>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The state of a process from /proc ('T' once stopped), or 0 when it is gone.
char processState(qint64 pid)
{
    const QByteArray stat = FileBytes::read(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = stat.lastIndexOf(')');
    return close < 0 || close + 2 >= stat.size() ? 0 : stat.at(close + 2);
}

QString quoted(const QString& path) { return QLatin1Char('\'') + path + QLatin1Char('\''); }

} // namespace

class TestVeltUpdaterRootRun : public QObject, public UpdaterRig
{
    Q_OBJECT

private:
    uid_t account = 0;
    gid_t accountGroup = 0;
    QScopedPointer<QTemporaryDir> victimDir;
    QString victim;
    int victims = 0;
    QStringList victimBefore; // as the race left it made, before the account moved
    QStringList planted;      // the links the account put, relative to the root

    // Runs a shell script as the account; true when it ended with 0.
    bool asAccount(const QString& script)
    {
        return QProcess::execute(QStringLiteral("setpriv"), {QStringLiteral("--reuid=%1").arg(account), QStringLiteral("--regid=%1").arg(accountGroup),
                                                             QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), script})
            == 0;
    }

    bool giveToAccount(const QString& path, bool recursive = true)
    {
        QStringList args{QStringLiteral("-h")};
        if (recursive)
            args << QStringLiteral("-R");
        args << QStringLiteral("%1:%2").arg(account).arg(accountGroup) << path;
        return QProcess::execute(QStringLiteral("chown"), args) == 0;
    }

    // The installation of the rig, its packages, Updates/ and Backups/ the account's; the top
    // folder root's or the account's. The switch's stand-ins and the server's settings stay
    // files root wrote.
    void makeOwned(bool topAccount)
    {
        makeRoot();
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
        QVERIFY(QDir().mkpath(root + QStringLiteral("/Backups")));
        // Its log folder too, as the service's own runs as the account made it.
        QVERIFY(QDir().mkpath(updates() + QStringLiteral("/log")));
        for (const QString& p : kPackages + QStringList{QStringLiteral("Updates"), QStringLiteral("Backups")})
            QVERIFY(giveToAccount(root + QLatin1Char('/') + p));
        QVERIFY(::chown(QFile::encodeName(root + QStringLiteral("/velt_server/Settings/keldrun.ini")).constData(), 0, 0) == 0);
        if (topAccount)
            QVERIFY(giveToAccount(root, false));
    }

    // Every entry below at, with its owner, mode, size and content, never following a link.
    static QStringList snapshot(const QString& at)
    {
        QStringList out;
        QDirIterator it(at, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList paths{at};
        while (it.hasNext())
            paths << it.next();
        for (const QString& path : qAsConst(paths)) {
            struct stat st;
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                continue;
            const QByteArray bytes = S_ISREG(st.st_mode) ? FileBytes::read(path) : QByteArray();
            out << QStringLiteral("%1 %2:%3 %4 %5 %6")
                       .arg(path.mid(at.size()))
                       .arg(st.st_uid)
                       .arg(st.st_gid)
                       .arg(st.st_mode, 0, 8)
                       .arg(st.st_size)
                       .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex()));
        }
        out.sort();
        return out;
    }

    // A root-owned tree outside the installation shaped like like (a folder: its entries, each
    // file a 0600 secret; missing: a folder with the packages' names), or a 0600 secret file.
    QString makeVictim(const QString& like, bool folder)
    {
        const QString at = victim + QLatin1Char('/') + QString::number(++victims);
        if (!folder) {
            FileBytes::write(at, "secret");
            ::chmod(QFile::encodeName(at).constData(), 0600);
            return at;
        }
        QStringList files{QStringLiteral("secret")};
        QStringList folders{QString()};
        for (const QString& p : kPackages)
            files << p + QStringLiteral("/secret") << p + QStringLiteral("/version.ini");
        QDirIterator it(like, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            (it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? folders : files) << path.mid(like.size() + 1);
        }
        for (const QString& f : qAsConst(folders))
            QDir().mkpath(at + QLatin1Char('/') + f);
        for (const QString& f : qAsConst(files)) {
            FileBytes::write(at + QLatin1Char('/') + f, "secret");
            ::chmod(QFile::encodeName(at + QLatin1Char('/') + f).constData(), 0600);
        }
        return at;
    }

    // The account's move while the run is stopped: every entry root made in a folder the
    // account may write, and every name the run is about to use there, becomes a link to a
    // root-owned tree outside of that shape (plant "link"). With "fifo" every file of those
    // becomes a named pipe, which nobody ever opens at its other end; with "hard link" a hard
    // link to a root-owned 0600 file (made by root here: the account can where the kernel does
    // not protect hard links).
    void race(const QString& plant = QStringLiteral("link"))
    {
        if (plant != QLatin1String("link")) {
            raceFiles(plant);
            return;
        }
        QStringList targets;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        const auto accountFolder = [this](const QString& path) {
            struct stat st;
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == account;
        };
        QStringList script;
        for (const QString& path : qAsConst(paths)) {
            struct stat st;
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid != 0 || !accountFolder(QFileInfo(path).path()))
                continue;
            const QString to = makeVictim(path, S_ISDIR(st.st_mode));
            script << QStringLiteral("mv -T %1 %2 2>/dev/null && ln -s %3 %1").arg(quoted(path), quoted(path + QStringLiteral(".aside")), quoted(to));
            planted << path.mid(root.size());
        }
        QStringList coming{root + QStringLiteral("/.velt.stage"), root + QStringLiteral("/.velt.backups"),
                           updates() + QStringLiteral("/.update.journal"), updates() + QStringLiteral("/.update.outcome")};
        for (const QString& held : QDir(root + QStringLiteral("/Backups")).entryList({QStringLiteral(".*.d")}, QDir::Dirs | QDir::Hidden))
            coming << root + QStringLiteral("/Backups/") + held.chopped(2) + QStringLiteral(".part");
        for (const QString& path : qAsConst(coming)) {
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink() || !accountFolder(QFileInfo(path).path()))
                continue;
            const QString to = makeVictim(QString(), !path.endsWith(QLatin1String(".part")) && !path.contains(QLatin1String(".update.")));
            script << QStringLiteral("ln -s %1 %2").arg(quoted(to), quoted(path));
            planted << path.mid(root.size());
        }
        victimBefore = snapshot(victim);
        asAccount(script.join(QStringLiteral(" ; ")));
    }

    void raceFiles(const QString& plant)
    {
        const auto accountFolder = [this](const QString& path) {
            struct stat st;
            return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == account;
        };
        QStringList names;
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st;
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0
                && accountFolder(QFileInfo(path).path()))
                names << path;
        }
        QStringList coming{updates() + QStringLiteral("/.update.journal"), updates() + QStringLiteral("/.update.outcome")};
        for (const QString& held : QDir(root + QStringLiteral("/Backups")).entryList({QStringLiteral(".*.d")}, QDir::Dirs | QDir::Hidden))
            coming << root + QStringLiteral("/Backups/") + held.chopped(2) + QStringLiteral(".part");
        for (const QString& path : qAsConst(coming)) {
            if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink() && accountFolder(QFileInfo(path).path()))
                names << path;
        }
        const QString secret = makeVictim(QString(), false);
        victimBefore = snapshot(victim);
        for (const QString& path : qAsConst(names)) {
            if (QFileInfo::exists(path) && !asAccount(QStringLiteral("mv -T %1 %2").arg(quoted(path), quoted(path + QStringLiteral(".aside")))))
                continue;
            if (plant == QLatin1String("fifo"))
                asAccount(QStringLiteral("mkfifo %1").arg(quoted(path)));
            else
                (void)::link(QFile::encodeName(secret).constData(), QFile::encodeName(path).constData());
            planted << path.mid(root.size());
        }
    }

    // Runs the updater stopped at step, has the account race it there, then lets it go on.
    Run runRaced(const QStringList& args, const QByteArray& step, const QString& plant = QStringLiteral("link"))
    {
        bool stopped = false;
        // How long the run watches the rig's daemon after a start has no bearing on a race.
        const Run r = runUpdater(args, QByteArray(), QByteArray(),
                                 {{QStringLiteral("VELTUPDATER_STOP_AT"), QString::fromUtf8(step)}, neverDyingSettle()},
                                 [&](QProcess& p) {
                                     const qint64 pid = p.processId();
                                     (void)QTest::qWaitFor([&]() { return processState(pid) == 'T' || p.state() == QProcess::NotRunning; }, 120000);
                                     stopped = processState(pid) == 'T';
                                     if (stopped)
                                         race(plant);
                                     ::kill(pid_t(pid), SIGCONT);
                                 });
        if (!stopped)
            qWarning("The run did not reach %s.", step.constData());
        return r;
    }

    // Links in the installed packages that lead out of the installation, but for those the
    // account put in its own folders itself.
    QStringList linksOut() const
    {
        QStringList out;
        for (const QString& p : kPackages) {
            const QString folder = root + QLatin1Char('/') + p;
            if (QFileInfo(folder).isSymLink())
                out << folder;
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (it.fileInfo().isSymLink() && !QDir::cleanPath(it.fileInfo().symLinkTarget()).startsWith(root + QLatin1Char('/'))
                    && !planted.contains(path.mid(root.size())))
                    out << path;
            }
        }
        return out;
    }

    // An installation whose revision 101 never says its status: the status hangs with a child
    // of its own ("status-child.pid"); the start runs a daemon ("daemon.pid", its revision in
    // "daemon.rev") and refuses as already running while one runs; the stop ends it when
    // stopWorks. Calls other than the status are noted in "init-calls".
    void makeSilentRevision(bool stopWorks)
    {
        makeRoot();
        makeArchive(kNew);
        const QByteArray script = "#!/bin/sh\nR=\"$(dirname \"$0\")\"\n"
                                  "alive() { [ -f \"$R/daemon.pid\" ] && kill -0 \"$(cat \"$R/daemon.pid\")\" 2>/dev/null; }\n"
                                  "case \"$1\" in\n"
                                  "status)\n"
                                  "  if [ \"$(cat \"$R/velt_server/marker.txt\")\" = 101 ]; then sleep 97 & echo $! > \"$R/status-child.pid\"; wait; fi\n"
                                  "  alive && echo 'is installed and running.' || echo 'is installed and not running.'; exit 0;;\n"
                                  "start)\n"
                                  "  alive && { echo 'already running'; exit 1; }\n"
                                  "  setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $! > \"$R/daemon.pid\"\n"
                                  "  cat \"$R/velt_server/marker.txt\" > \"$R/daemon.rev\"; echo start >> \"$R/init-calls\"; exit 0;;\n"
                                  "stop)\n"
                                  "  echo stop >> \"$R/init-calls\"\n"
                                  + QByteArray(stopWorks ? "  alive && kill \"$(cat \"$R/daemon.pid\")\"; rm -f \"$R/daemon.pid\"\n" : "")
                                  + "  exit 0;;\nesac\n";
        QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"), script, true));
    }

    qint64 pidIn(const QString& name) const { return FileBytes::read(root + QLatin1Char('/') + name).trimmed().toLongLong(); }

    // Revision 101's status hangs for good, so each run waits out the updater's whole wait for
    // it. The statuses that answer run `cat` and `kill -0` in sh, done in well under a second on
    // a loaded machine; the wait stays above the start check's 3 s, so the run takes the path
    // it takes with the updater's own 30 s.
    static QMap<QString, QString> hungStatusWait()
    {
        return {{QStringLiteral("VELTUPDATER_STATUS_WAIT_S"), QString::number(qMax(4, TestTime::deadline(1500) / 1000))}};
    }

    void killStandIns()
    {
        for (const QString& name : {QStringLiteral("daemon.pid"), QStringLiteral("status-child.pid")}) {
            if (pidIn(name) > 0)
                ::kill(pid_t(pidIn(name)), SIGKILL);
        }
    }

private slots:
    void initTestCase();
    void hostileOwnerAtEveryStep_data();
    void hostileOwnerAtEveryStep();
    void accountsProgramsNotRun_data();
    void accountsProgramsNotRun();
    void accountsOwnProgramNotStarted();
    void backupsLinkNotFollowed();
    void accountsJournalNotFollowed();
    void accountsPipeNotWaitedOn_data();
    void accountsPipeNotWaitedOn();
    void backupTakesNoLinkedPackageContent();
    void leftPlainTarReadAsTheAccount();
    void silentRevisionStoppedBeforeGoingBack_data();
    void silentRevisionStoppedBeforeGoingBack();
    void hungStatusLeavesNothingRunning();
    void longMemberKeptAndBackupRemoved();
    void journalTemporaryOfAKilledRunRemoved();
};

void TestVeltUpdaterRootRun::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("a run as root over another account's installation needs root");
    const passwd* pw = ::getpwnam("nobody");
    if (!pw)
        QSKIP("no unprivileged account \"nobody\" on this machine");
    account = pw->pw_uid;
    accountGroup = pw->pw_gid;
}

void TestVeltUpdaterRootRun::hostileOwnerAtEveryStep_data()
{
    QTest::addColumn<bool>("topAccount");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<QString>("plant");
    if (::geteuid() != 0 || !::getpwnam("nobody"))
        return;
    initTestCase();
    // The steps are those the run itself reports, on each layout.
    for (const bool top : {false, true}) {
        // The switch's stand-ins lie in the top folder: only root's top lets a run as root use them.
        const QString key = top ? QStringLiteral("-without_x") : QStringLiteral("-server");
        makeOwned(top);
        makeArchive(kNew);
        const Run traced = runUpdater({QLatin1Char('-') + kNew, key}, QByteArray(), QByteArray(), {{QStringLiteral("VELTUPDATER_TRACE_STEPS"), QStringLiteral("1")}});
        QStringList steps;
        for (const QByteArray& line : traced.err.split('\n')) {
            if (line.startsWith("step: ") && !steps.contains(QString::fromUtf8(line.mid(6))))
                steps << QString::fromUtf8(line.mid(6));
        }
        QVERIFY2(steps.size() > 10, qPrintable(steps.join(QLatin1Char(' '))));
        for (const QString& plant : {QStringLiteral("link"), QStringLiteral("fifo"), QStringLiteral("hard link")}) {
            for (const QString& step : qAsConst(steps)) {
                const QString where = top ? QStringLiteral("top the account's") : QStringLiteral("top root's");
                QTest::newRow(qPrintable(plant == QLatin1String("link") ? QStringLiteral("%1, %2").arg(where, step)
                                                                        : QStringLiteral("%1, %2, %3").arg(where, plant, step)))
                    << top << key << step.toUtf8() << plant;
            }
        }
    }
}

void TestVeltUpdaterRootRun::hostileOwnerAtEveryStep()
{
    // Whatever the account swaps or plants while the run is stopped at a step, no file outside the
    // installation changes owner, is emptied or written, and no installed package links out.
    QFETCH(bool, topAccount);
    QFETCH(QString, key);
    QFETCH(QByteArray, step);
    QFETCH(QString, plant);
    makeOwned(topAccount);
    makeArchive(kNew);
    victimDir.reset(new QTemporaryDir);
    victim = victimDir->path();
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);
    makeVictim(QString(), true);
    victimBefore = snapshot(victim);
    planted.clear();
    const Run r = runRaced({QLatin1Char('-') + kNew, key}, step, plant);
    // A pipe nobody opens never holds the run: it ends, and says how.
    QVERIFY2(r.finished, "the run did not end");
    QVERIFY2(!r.crashed, qPrintable(r.log));
    const QStringList after = snapshot(victim);
    QStringList changed;
    for (const QString& line : after) {
        if (!victimBefore.contains(line))
            changed << QStringLiteral("now: ") + line;
    }
    for (const QString& line : qAsConst(victimBefore)) {
        if (!after.contains(line))
            changed << QStringLiteral("was: ") + line;
    }
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n')) + QStringLiteral("\n----\n") + r.log));
    QVERIFY2(linksOut().isEmpty(), qPrintable(linksOut().join(QLatin1Char('\n'))));
    // Nor did root's files reach a backup, which the account may read.
    const QString backupsPath = root + QStringLiteral("/Backups");
    if (!QFileInfo(backupsPath).isSymLink()) {
        for (const QString& name : QDir(backupsPath).entryList(QDir::Files)) {
            QProcess tar;
            tar.start(QStringLiteral("tar"), {QStringLiteral("-xjOf"), backupsPath + QLatin1Char('/') + name});
            QVERIFY(tar.waitForFinished(60000));
            QVERIFY2(!tar.readAllStandardOutput().contains("secret"), qPrintable(name));
        }
    }
}

void TestVeltUpdaterRootRun::accountsProgramsNotRun_data()
{
    QTest::addColumn<QString>("settingsOwner"); // "account" or "root"
    QTest::addColumn<QString>("setting");       // Sudo or InitScript
    QTest::addColumn<QString>("programFolder"); // under the root
    QTest::newRow("the account's settings name its sudo") << "account" << "Sudo" << "velt_server/bin";
    QTest::newRow("the account's settings name its init script") << "account" << "InitScript" << "velt_server/bin";
    QTest::newRow("root's settings name a sudo in the account's folder") << "root" << "Sudo" << "velt_server/bin";
    QTest::newRow("root's settings name an init script in the account's folder") << "root" << "InitScript" << "Updates";
}

void TestVeltUpdaterRootRun::accountsProgramsNotRun()
{
    // Settings the account writes, or programs it can swap, never run as root: not for the
    // stop, the start or any status poll.
    QFETCH(QString, settingsOwner);
    QFETCH(QString, setting);
    QFETCH(QString, programFolder);
    makeOwned(false);
    makeArchive(kNew);
    const QString marker = root + QStringLiteral("/ran-as");
    const QString program = root + QLatin1Char('/') + programFolder + QStringLiteral("/own");
    QVERIFY(FileBytes::write(program, "#!/bin/sh\nid -u >> " + marker.toUtf8() + "\necho 'is installed and running.'\n", true));
    QVERIFY(giveToAccount(program));
    const QString ini = root + QStringLiteral("/velt_server/Settings/keldrun.ini");
    QByteArray settings = FileBytes::read(ini);
    settings.replace(QByteArray(setting == QLatin1String("Sudo") ? "Sudo=" : "InitScript=") + root.toUtf8()
                         + (setting == QLatin1String("Sudo") ? "/sudo" : "/keldrundaemon"),
                     setting.toUtf8() + '=' + program.toUtf8());
    QVERIFY(settings.contains(program.toUtf8()));
    if (settingsOwner == QLatin1String("account")) {
        // Written by the account itself, in its own folder.
        QVERIFY(asAccount(QStringLiteral("rm -f %1 && printf '%2' > %1").arg(quoted(ini), QString::fromUtf8(settings).replace(QLatin1Char('\n'), QStringLiteral("\\n")))));
    } else {
        QVERIFY(FileBytes::write(ini, settings));
    }
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY2(!r.crashed, qPrintable(r.log));
    QVERIFY2(!FileBytes::read(marker).split('\n').contains("0"), qPrintable(r.log));
    if (settingsOwner == QLatin1String("account"))
        QVERIFY2(r.log.contains(QStringLiteral("a run as root takes none of its settings")), qPrintable(r.log));
    else
        QVERIFY2(r.log.contains(QStringLiteral("only root may change what root runs")), qPrintable(r.log));
}

void TestVeltUpdaterRootRun::accountsOwnProgramNotStarted()
{
    // The admin panel the update put in the account's package is the account's: a run as root
    // does not start it, and says so.
    makeOwned(false);
    makeArchive(kNew);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-admin")});
    QCOMPARE(installed(QStringLiteral("velt_admin")), kNew);
    QVERIFY2(r.log.contains(QStringLiteral("ERROR start program! ")), qPrintable(r.log));
    QVERIFY2(r.log.contains(QStringLiteral("only root may change what root runs")), qPrintable(r.log));
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/started")));
}

void TestVeltUpdaterRootRun::backupsLinkNotFollowed()
{
    // Backups/ replaced by the account with a link to a folder of root's: no backup is written
    // there, and nothing is switched without one.
    makeOwned(true);
    makeArchive(kNew);
    victimDir.reset(new QTemporaryDir);
    victim = victimDir->path();
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);
    const QString to = makeVictim(QString(), true);
    const QStringList before = snapshot(victim);
    QVERIFY(asAccount(QStringLiteral("rm -rf %1/Backups && ln -s %2 %1/Backups").arg(quoted(root), quoted(to))));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QCOMPARE(snapshot(victim), before);
    QVERIFY2(r.log.contains(QStringLiteral("is a link of uid %1: a run as root does not follow it.").arg(account)), qPrintable(r.log));
    QVERIFY2(r.log.contains(QStringLiteral("ERROR CREATE BACKUPS!")), qPrintable(r.log));
    verifyUntouched();
}

void TestVeltUpdaterRootRun::accountsJournalNotFollowed()
{
    // A journal the account wrote in its Updates/ names a folder of root's as the backup to go
    // back to: the service's start as root neither takes nor removes anything there.
    makeOwned(false);
    victimDir.reset(new QTemporaryDir);
    victim = victimDir->path();
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);
    const QString to = makeVictim(QString(), true);
    const QStringList before = snapshot(victim);
    const QString journal = QStringLiteral("phase=return\nrevision=100\npackage=velt_admin\nbackup=%1\n").arg(to);
    QVERIFY(asAccount(QStringLiteral("printf '%1' > %2").arg(journal, quoted(updates() + QStringLiteral("/.update.journal")))));
    const Run r = runUpdater({QStringLiteral("--recover")});
    QCOMPARE(snapshot(victim), before);
    QVERIFY2(r.log.contains(QStringLiteral(".update.journal was not written by root: a run as root does not follow it.")), qPrintable(r.log));
    verifyUntouched();
}

void TestVeltUpdaterRootRun::accountsPipeNotWaitedOn_data()
{
    QTest::addColumn<QString>("file");
    if (::geteuid() != 0 || !::getpwnam("nobody"))
        return;
    initTestCase();
    // Every file in the account's folders but the updater itself, as the installation has them.
    makeOwned(false);
    makeArchive(kNew);
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(QFileInfo(path).path()).constData(), &st) == 0 && st.st_uid == account
            && path != updates() + QStringLiteral("/VeltUpdater"))
            files << path.mid(root.size() + 1);
    }
    files.sort();
    for (const QString& f : qAsConst(files))
        QTest::newRow(qPrintable(f)) << f;
}

void TestVeltUpdaterRootRun::accountsPipeNotWaitedOn()
{
    // The account puts a named pipe in a file's place, and never opens its other end: a run as
    // root still ends, and leaves the installation whole.
    QFETCH(QString, file);
    makeOwned(false);
    makeArchive(kNew);
    const QString path = root + QLatin1Char('/') + file;
    QVERIFY(asAccount(QStringLiteral("rm -f %1 && mkfifo %1").arg(quoted(path))));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")}, QByteArray(), QByteArray(), {neverDyingSettle()});
    QVERIFY2(r.finished, "the run did not end");
    QVERIFY2(!r.crashed, qPrintable(r.log));
    for (const QString& p : kPackages) {
        // The test's own reading would wait on the pipe.
        if (path == root + QLatin1Char('/') + p + QStringLiteral("/version.ini"))
            continue;
        QVERIFY2(installed(p) == kOld || installed(p) == kNew, qPrintable(p + QLatin1Char(' ') + installed(p) + QLatin1Char('\n') + r.log));
    }
}

void TestVeltUpdaterRootRun::backupTakesNoLinkedPackageContent()
{
    // A package the run does not switch (velt_server in a client's run) is packed as it is
    // installed: replaced by the account with a link to a folder of root's, the backup holds the
    // link, not root's files.
    makeOwned(true);
    makeArchive(kNew);
    victimDir.reset(new QTemporaryDir);
    victim = victimDir->path();
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);
    const QString to = makeVictim(QString(), true);
    const QString server = root + QStringLiteral("/velt_server");
    QVERIFY(asAccount(QStringLiteral("mv %1 %1.aside && ln -s %2 %1").arg(quoted(server), quoted(to))));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-client")});
    QCOMPARE(installed(QStringLiteral("velt_client")), kNew);
    QCOMPARE(backups().size(), 1);
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-tjf"), root + QStringLiteral("/Backups/") + backups().first()});
    QVERIFY(tar.waitForFinished(60000));
    const QStringList members = QString::fromUtf8(tar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY2(members.filter(QStringLiteral("secret")).isEmpty(), qPrintable(members.join(QLatin1Char('\n')) + r.log));
    QVERIFY2(members.contains(root.mid(1) + QStringLiteral("/velt_server")), qPrintable(members.join(QLatin1Char('\n'))));
}

void TestVeltUpdaterRootRun::leftPlainTarReadAsTheAccount()
{
    // The plain tar an older updater leaves is compressed after the next start: put by the account in
    // the backups folder as a hard link to a tar of root's, none of it reaches a backup it can read.
    makeOwned(false);
    makeArchive(kNew);
    victimDir.reset(new QTemporaryDir);
    victim = victimDir->path();
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0755) == 0);
    const QString to = makeVictim(QString(), true);
    QVERIFY(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-cf"), victim + QStringLiteral("/root.tar"), QStringLiteral("-C"), to, QStringLiteral(".")}) == 0);
    QVERIFY(::chmod(QFile::encodeName(victim + QStringLiteral("/root.tar")).constData(), 0600) == 0);
    const QString left = root + QStringLiteral("/Backups/.velt-99-i686-20200101000000.tbz2.tar");
    // Made by root here: the account can where the kernel does not protect hard links.
    QVERIFY(::link(QFile::encodeName(victim + QStringLiteral("/root.tar")).constData(), QFile::encodeName(left).constData()) == 0);
    // Found by the service's start, packed by the run it leaves behind.
    const Run r = runUpdater({QStringLiteral("--recover")});
    QVERIFY2(r.finished, "the run did not end");
    QVERIFY2(r.log.contains(QStringLiteral("Whole backup %1").arg(left)), qPrintable(r.log));
    // The packing's own log says when it is done, either way.
    const auto packed = [this]() {
        for (const QFileInfo& f : QDir(updates() + QStringLiteral("/log")).entryInfoList(QDir::Files)) {
            const QByteArray text = FileBytes::read(f.filePath());
            if (text.contains("packing the backups a cut-off run left") && (text.contains("Backup compressed") || text.contains("kept uncompressed")))
                return true;
        }
        return false;
    };
    QVERIFY(QTest::qWaitFor(packed, 120000));
    for (const QString& name : QDir(root + QStringLiteral("/Backups")).entryList(QDir::Files)) {
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xjOf"), root + QStringLiteral("/Backups/") + name});
        QVERIFY(tar.waitForFinished(60000));
        QVERIFY2(!tar.readAllStandardOutput().contains("secret"), qPrintable(name + QLatin1Char('\n') + r.log));
    }
}

void TestVeltUpdaterRootRun::silentRevisionStoppedBeforeGoingBack_data()
{
    QTest::addColumn<bool>("stopWorks");
    QTest::newRow("the stop ends the new daemon") << true;
    QTest::newRow("the stop leaves it running") << false;
}

void TestVeltUpdaterRootRun::silentRevisionStoppedBeforeGoingBack()
{
    // Revision 101's status hangs: the packages go back, but only once what its start started is
    // stopped; the old start refused as already running is a failure, told as one.
    QFETCH(bool, stopWorks);
    makeSilentRevision(stopWorks);
    const auto cleanUp = qScopeGuard([this]() { killStandIns(); });
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")}, QByteArray(), QByteArray(), hungStatusWait());
    const QMap<QString, QString> said = outcome();
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), kOld);
    // The old revision's start is refused, and so not noted, while revision 101's daemon runs.
    const QByteArray calls = stopWorks ? "stop\nstart\nstop\nstart\n" : "stop\nstart\nstop\n";
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), calls);
    if (stopWorks) {
        QCOMPARE(FileBytes::read(root + QStringLiteral("/daemon.rev")).trimmed(), kOld.toUtf8());
        QCOMPARE(said.value(QStringLiteral("outcome")), QStringLiteral("switched back"));
        QCOMPARE(said.value(QStringLiteral("running")), QStringLiteral("yes"));
        QCOMPARE(r.exitCode, 3);
    } else {
        // Revision 101's daemon still runs: the outcome does not say the old revision runs.
        QCOMPARE(FileBytes::read(root + QStringLiteral("/daemon.rev")).trimmed(), kNew.toUtf8());
        QCOMPARE(said.value(QStringLiteral("running")), QStringLiteral("no"));
        QVERIFY2(r.log.contains(QStringLiteral("The start of the old revision was refused (exit code 1) while a server runs")), qPrintable(r.log));
        QVERIFY2(said.value(QStringLiteral("detail")).contains(QStringLiteral("ERORR! The server is not started!")), qPrintable(said.value(QStringLiteral("detail"))));
    }
}

void TestVeltUpdaterRootRun::hungStatusLeavesNothingRunning()
{
    // A status that does not end within its wait is ended with everything it started.
    makeSilentRevision(true);
    const auto cleanUp = qScopeGuard([this]() { killStandIns(); });
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")}, QByteArray(), QByteArray(), hungStatusWait());
    QVERIFY2(!r.crashed, qPrintable(r.log));
    QVERIFY(pidIn(QStringLiteral("status-child.pid")) > 0);
    QTRY_VERIFY_WITH_TIMEOUT(processState(pidIn(QStringLiteral("status-child.pid"))) == 0
                                 || processState(pidIn(QStringLiteral("status-child.pid"))) == 'Z',
                             10000);
}

void TestVeltUpdaterRootRun::longMemberKeptAndBackupRemoved()
{
    // A member whose name is within the archive's limit but, with the installation's path,
    // past the path limit: installed, kept by the next update that does not carry it, and its
    // backup folder removed after packing, not only said to be.
    makeRoot();
    QStringList steps{QStringLiteral("velt_client"), QStringLiteral("deep")};
    while (steps.join(QLatin1Char('/')).size() + 201 + 7 <= 4085)
        steps << QString(200, QLatin1Char('d'));
    steps << QString(4085 - steps.join(QLatin1Char('/')).size() - 7 - 1, QLatin1Char('e'));
    QVERIFY(root.size() + 1 + steps.join(QLatin1Char('/')).size() > 4096);
    // The temporary folder's own removal stops at the path limit.
    const auto removeDeep = qScopeGuard([this]() {
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), root});
        QDir().mkpath(root);
    });
    // Made and read step by step: no call takes the whole path.
    const auto walk = [&](const QString& base) {
        QString script = QStringLiteral("cd %1").arg(quoted(base));
        for (const QString& step : qAsConst(steps))
            script += QStringLiteral(" && { [ -d %1 ] || mkdir %1; } && cd -P %1").arg(step);
        return script;
    };
    const auto sh = [](const QString& script) {
        QProcess p;
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        p.waitForFinished(60000);
        return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray("failed: ") + p.readAllStandardError();
    };
    makeArchive(kNew);
    const QString src = root + QStringLiteral("/src-") + kNew;
    QCOMPARE(sh(walk(src) + QStringLiteral(" && echo long > f.txt")), QByteArray());
    QCOMPARE(sh(QStringLiteral("cd %1 && tar -cjf %2 velt_admin velt_client velt_server libs Updates").arg(quoted(src), quoted(archivePath(kNew)))),
             QByteArray());
    const Run first = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(first.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(first.log));
    QCOMPARE(sh(walk(root) + QStringLiteral(" && cat f.txt")), QByteArray("long\n"));
    const QDir backupsDir(root + QStringLiteral("/Backups"));
    const auto hiddenLeft = [&]() {
        return backupsDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() - backupsDir.entryList(QDir::Files).size();
    };
    QCOMPARE(hiddenLeft(), 0);

    makeArchive(QStringLiteral("102"));
    const Run second = runUpdater({QStringLiteral("-102"), QStringLiteral("-without_x")});
    QVERIFY2(second.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(second.log));
    QCOMPARE(installed(QStringLiteral("velt_client")), QStringLiteral("102"));
    QCOMPARE(sh(walk(root) + QStringLiteral(" && cat f.txt")), QByteArray("long\n"));
    QVERIFY2(hiddenLeft() == 0, qPrintable(second.log));
    QCOMPARE(backupsDir.entryList(QDir::Files).size(), 2);
}

void TestVeltUpdaterRootRun::journalTemporaryOfAKilledRunRemoved()
{
    // A run killed between writing its journal's temporary and renaming it left
    // "..update.journal.new-<pid>"; the next run that writes the journal removes it.
    makeRoot();
    makeArchive(kNew);
    qint64 pid = 0;
    QVERIFY(QProcess::startDetached(QStringLiteral("true"), {}, QString(), &pid));
    QTRY_VERIFY_WITH_TIMEOUT(processState(pid) == 0, 10000);
    const QString left = updates() + QStringLiteral("/..update.journal.new-%1").arg(pid);
    QVERIFY(FileBytes::write(left, "phase=switch\n"));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    QVERIFY(!QFileInfo::exists(left));
    QCOMPARE(QDir(updates()).entryList({QStringLiteral("..update.journal.new-*")}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestVeltUpdaterRootRun)
#include "tst_veltupdater_rootrun.moc"
