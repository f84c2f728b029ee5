// The updater program on temporary installations: every run copies the built VeltUpdater into
// <root>/Updates/, as the update library leaves it there, and reads the verdict from the run log.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "renewal/renewal.h"
#include "renewal/tests/archivecraft.h"
#include "testsupport/filebytes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<ArchiveCraft::Entry>)

namespace {

const QStringList kPackages{QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("velt_server"),
                            QStringLiteral("libs")};
const QString kOld = QStringLiteral("100");
const QString kNew = QStringLiteral("101");

QStringList filesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(folder.size() + 1);
    out.sort();
    return out;
}

} // namespace

class TestVeltUpdater : public QObject
{
    Q_OBJECT

private:
    QScopedPointer<QTemporaryDir> dir;
    QString root;

    QString updates() const { return root + QStringLiteral("/Updates"); }
    QString archivePath(const QString& rev) const { return updates() + QStringLiteral("/velt-%1-i686.tbz2").arg(rev); }

    // An installation at kOld: each package has a marker of its revision, its version.ini and a
    // file only the installation has (settings); the server switch runs through stand-ins.
    void makeRoot()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
        root = dir->path();
        for (const QString& p : kPackages) {
            QVERIFY(FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/marker.txt"), kOld.toUtf8()));
            QVERIFY(FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/version.ini"),
                              "[Base]\nrevision=" + kOld.toUtf8() + "\n"));
            QVERIFY(FileBytes::write(root + QLatin1Char('/') + p + QStringLiteral("/Settings/local.conf"), "keep"));
        }
        QVERIFY(FileBytes::write(root + QStringLiteral("/velt_server/Settings/keldrun.ini"),
                          "[Renewal]\nSudo=" + root.toUtf8() + "/sudo\nInitScript=" + root.toUtf8() + "/keldrundaemon\n"));
        // Pass-through sudo; the init script notes each call and, on stop, whether the new
        // packages were already unpacked.
        QVERIFY(FileBytes::write(root + QStringLiteral("/sudo"), "#!/bin/sh\nexec \"$@\"\n", true));
        QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                          "#!/bin/sh\nR=\"$(dirname \"$0\")\"\necho \"$1\" >> \"$R/init-calls\"\n"
                          "if [ \"$1\" = stop ]; then\n"
                          "  [ -d \"$R/.velt.stage/libs\" ] && echo unpacked-before-stop >> \"$R/init-calls\"\n"
                          "  exit $(cat \"$R/stop-code\" 2>/dev/null || echo 0)\nfi\nexit 0\n",
                          true));
        QVERIFY(QDir().mkpath(updates()));
        QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/VeltUpdater"), updates() + QStringLiteral("/VeltUpdater")));
    }

    // The release tree: markers, one new file per package, stand-in programs that note their
    // start, built into a real bzip2 tar by GNU tar.
    void makeArchive(const QString& rev, const QStringList& packages = kPackages)
    {
        const QString src = root + QStringLiteral("/src-") + rev;
        for (const QString& p : packages) {
            QVERIFY(FileBytes::write(src + QLatin1Char('/') + p + QStringLiteral("/marker.txt"), rev.toUtf8()));
            QVERIFY(FileBytes::write(src + QLatin1Char('/') + p + QStringLiteral("/bin/new.txt"), rev.toUtf8()));
        }
        const QByteArray starter = "#!/bin/sh\necho \"$(basename \"$0\") " + rev.toUtf8() + "\" >> \"" + root.toUtf8()
                                   + "/started\"\n";
        if (packages.contains(QStringLiteral("velt_admin")))
            QVERIFY(FileBytes::write(src + QStringLiteral("/velt_admin/Morvane"), starter, true));
        if (packages.contains(QStringLiteral("velt_client")))
            QVERIFY(FileBytes::write(src + QStringLiteral("/velt_client/MainWindow"), starter, true));
        QVERIFY(FileBytes::write(src + QStringLiteral("/Updates/readme.txt"), "updater"));
        QProcess tar;
        tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("-C"), src, QStringLiteral("-cjf"), archivePath(rev)}
                                              + packages + QStringList{QStringLiteral("Updates")});
        QVERIFY(tar.waitForFinished(60000));
        QCOMPARE(tar.exitCode(), 0);
    }

    struct Run
    {
        int exitCode = 0;
        bool crashed = false;
        QByteArray err;
        QString log;
    };

    Run runUpdater(const QStringList& args, const QByteArray& killAt = QByteArray(), const QByteArray& failAt = QByteArray())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!killAt.isEmpty())
            env.insert(QStringLiteral("VELTUPDATER_KILL_AT"), QString::fromUtf8(killAt));
        if (!failAt.isEmpty())
            env.insert(QStringLiteral("VELTUPDATER_FAIL_AT"), QString::fromUtf8(failAt));
        p.setProcessEnvironment(env);
        p.start(updates() + QStringLiteral("/VeltUpdater"), args);
        Run r;
        if (!p.waitForFinished(120000))
            return r;
        r.exitCode = p.exitCode();
        r.crashed = p.exitStatus() == QProcess::CrashExit;
        r.err = p.readAllStandardError();
        // The newest log; a run in the same second as the one before appends to its file.
        const QStringList after = QDir(updates() + QStringLiteral("/log")).entryList(QDir::Files, QDir::Name);
        if (!after.isEmpty())
            r.log = QString::fromUtf8(FileBytes::read(updates() + QStringLiteral("/log/") + after.last()));
        return r;
    }

    QString installed(const QString& p) const
    {
        return Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), root + QLatin1Char('/') + p);
    }

    // Whole and true to its record: the marker names the recorded revision, the package holds
    // exactly that revision's files plus the installation's own, and the settings survived.
    void verifyWhole(const QString& p)
    {
        const QString folder = root + QLatin1Char('/') + p;
        const QString rev = installed(p);
        QVERIFY2(rev == kOld || rev == kNew, qPrintable(p + QStringLiteral(": ") + rev));
        QCOMPARE(QString::fromUtf8(FileBytes::read(folder + QStringLiteral("/marker.txt"))), rev);
        QStringList expected{QStringLiteral("Settings/local.conf"), QStringLiteral("marker.txt"),
                             QStringLiteral("version.ini")};
        if (p == QLatin1String("velt_server"))
            expected << QStringLiteral("Settings/keldrun.ini");
        if (rev == kNew) {
            expected << QStringLiteral("bin/new.txt");
            if (p == QLatin1String("velt_admin"))
                expected << QStringLiteral("Morvane");
            if (p == QLatin1String("velt_client"))
                expected << QStringLiteral("MainWindow");
        }
        expected.sort();
        QCOMPARE(filesUnder(folder), expected);
        QCOMPARE(FileBytes::read(folder + QStringLiteral("/Settings/local.conf")), QByteArray("keep"));
    }

    void verifyUntouched()
    {
        for (const QString& p : kPackages) {
            QCOMPARE(installed(p), kOld);
            verifyWhole(p);
        }
    }

    QStringList backups() const { return QDir(root + QStringLiteral("/Backups")).entryList(QDir::Files); }

private slots:
    void usage_data();
    void usage();
    void twoArchives();
    void acceptedArguments_data();
    void acceptedArguments();
    void installs();
    void refusals_data();
    void refusals();
    void restartByKey_data();
    void restartByKey();
    void failedServerStop();
    void failedPackageRollsBack();
    void failedBackup_data();
    void failedBackup();
    void backupCompressionFails();
    void lock();
    void switchFailureRestores();
    void qt48Refused();
    void killAtStep_data();
    void killAtStep();
};

void TestVeltUpdater::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("revision without dash") << QStringList{QStringLiteral("574")};
    QTest::newRow("unknown key") << QStringList{QStringLiteral("-574"), QStringLiteral("-foo")};
}

void TestVeltUpdater::usage()
{
    QFETCH(QStringList, args);
    makeRoot();
    const Run r = runUpdater(args);
    QCOMPARE(r.exitCode, 255); // -1
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    QVERIFY2(lines.size() >= 11, r.err.constData());
    QCOMPARE(lines.first(), QByteArray("Not's information about new version!"));
    QCOMPARE(lines.at(6), QByteArray(" \t -admin"));
    QCOMPARE(lines.last(), QByteArray("Exit -1."));
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/log")));
}

void TestVeltUpdater::twoArchives()
{
    // Both pass the name check and run in name order, each with its own backup: the first holds
    // the installation before the update, the second the one after it.
    makeRoot();
    makeArchive(kNew);
    QVERIFY(QFile::copy(archivePath(kNew), archivePath(kNew) + QStringLiteral("-copy")));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    QVERIFY(r.log.indexOf(QStringLiteral("Untar: velt-101-i686.tbz2\n")) < r.log.indexOf(QStringLiteral("Untar: velt-101-i686.tbz2-copy\n")));
    QCOMPARE(r.log.count(QStringLiteral("already suitable version - OK!")), 4);
    const QStringList names = backups();
    QCOMPARE(names.size(), 2);
    QStringList markers;
    for (const QString& name : names) {
        QProcess tar;
        tar.start(QStringLiteral("tar"), {QStringLiteral("-xjOf"), root + QStringLiteral("/Backups/") + name,
                                          root.mid(1) + QStringLiteral("/libs/marker.txt")});
        QVERIFY(tar.waitForFinished(60000));
        markers << QString::fromUtf8(tar.readAllStandardOutput());
    }
    QCOMPARE(markers, (QStringList{kOld, kNew}));
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), kNew);
}

void TestVeltUpdater::acceptedArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("revision"); // as the run logs it
    QTest::addColumn<int>("onNew");        // packages on kNew afterwards
    QTest::newRow("a dash alone: empty revision, no archive matches")
        << QStringList{QStringLiteral("-"), QStringLiteral("-without_x")} << QString() << 0;
    QTest::newRow("a third argument is ignored")
        << QStringList{QLatin1Char('-') + kNew, QStringLiteral("-without_x"), QStringLiteral("-admin")} << kNew << 4;
}

void TestVeltUpdater::acceptedArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, revision);
    QFETCH(int, onNew);
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater(args);
    QVERIFY2(r.log.contains(QStringLiteral("\nGrevision: %1 \n").arg(revision)), qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\nWho: -without_x \n")));
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    int n = 0;
    for (const QString& p : kPackages) {
        verifyWhole(p);
        n += installed(p) == kNew ? 1 : 0;
    }
    QCOMPARE(n, onNew);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/started")));
}

void TestVeltUpdater::installs()
{
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QCOMPARE(r.exitCode, 255);
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    QVERIFY(r.log.startsWith(QLatin1Char('\n') + QString(126, QLatin1Char('-'))));
    QVERIFY(r.log.contains(QStringLiteral("\nStart VeltUpdater without X\nGrevision: 101 \nGprefix: i686 \nGexpntion: tbz2 \nWho: -without_x \n")));
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.") + p + QStringLiteral(".stage")));
    }
    QCOMPARE(backups().size(), 1);
    // The backup is a bzip2 tar of the installation as it was, and its plain stage is gone.
    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xjOf"), root + QStringLiteral("/Backups/") + backups().first(),
                                      root.mid(1) + QStringLiteral("/velt_admin/marker.txt")});
    QVERIFY(tar.waitForFinished(60000));
    QCOMPARE(tar.exitCode(), 0);
    QCOMPARE(tar.readAllStandardOutput(), kOld.toUtf8());
    QCOMPARE(QDir(root + QStringLiteral("/Backups")).entryList(QDir::Files | QDir::Hidden), backups());
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    // The run's own files are hidden: the archive store lists the plain ones as archives.
    QCOMPARE(QDir(updates()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("VeltUpdater"), QFileInfo(archivePath(kNew)).fileName()}));

    // Again: every package already suitable, nothing unpacked.
    const Run again = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QCOMPARE(again.log.count(QStringLiteral("already suitable version - OK!")), 4);
    QVERIFY(again.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
}

void TestVeltUpdater::refusals_data()
{
    using namespace ArchiveCraft;
    QTest::addColumn<QList<ArchiveCraft::Entry>>("hostile");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QString>("verdict");
    const QString check = QStringLiteral("ERROR ARCHIVE CHECK!");
    QTest::newRow("absolute name") << QList<Entry>{fileEntry("/tmp/velt-evil")} << false << check;
    QTest::newRow("dot-dot name") << QList<Entry>{fileEntry("velt_client/../../evil")} << false << check;
    QTest::newRow("device") << QList<Entry>{specialEntry("libs/null", Entry::CharDevice)} << false << check;
    QTest::newRow("symlink above the top") << QList<Entry>{linkEntry("libs/up", "../../etc")} << false << check;
    QTest::newRow("symlink into another package")
        << QList<Entry>{linkEntry("velt_client/lib", "../libs/new.txt")} << false << check;
    QTest::newRow("hard link into another package")
        << QList<Entry>{linkEntry("velt_client/hl", "libs/bin/new.txt", Entry::HardLink)} << false << check;
    QTest::newRow("through a symlink")
        << QList<Entry>{linkEntry("libs/d", "bin"), fileEntry("libs/d/x")} << false << check;
    QTest::newRow("damaged archive") << QList<Entry>{} << true
                                     << QStringLiteral("ERROR SHOW ARCHIVE LIST FILES!  - The process was finished with error. \n");
}

void TestVeltUpdater::refusals()
{
    QFETCH(QList<ArchiveCraft::Entry>, hostile);
    QFETCH(bool, truncate);
    QFETCH(QString, verdict);
    makeRoot();
    using namespace ArchiveCraft;
    QList<Entry> entries;
    for (const QString& p : kPackages) {
        entries << folderEntry(p.toUtf8() + '/') << fileEntry(p.toUtf8() + "/marker.txt", kNew.toUtf8())
                << fileEntry(p.toUtf8() + "/bin/new.txt", QByteArray(4000, 'n'));
    }
    QVERIFY(write(archivePath(kNew), QStringLiteral("tbz2"), entries + hostile));
    if (truncate) {
        QFile f(archivePath(kNew));
        QVERIFY(f.resize(f.size() / 2));
    }
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(verdict), qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\nError list:\n1. exitCode=")));
    QVERIFY(!r.log.contains(QStringLiteral("Create backup")));
    QVERIFY(!r.log.contains(QStringLiteral("Script untar")));
    verifyUntouched();
    QVERIFY(backups().isEmpty());
}

void TestVeltUpdater::restartByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("started");   // what the stand-in programs noted
    QTest::addColumn<QByteArray>("initCalls"); // what the init script was asked
    QTest::addColumn<QString>("serverRevision");
    QTest::newRow("-admin") << QStringLiteral("-admin") << QByteArray("Morvane 101\n") << QByteArray() << kOld;
    QTest::newRow("-client") << QStringLiteral("-client") << QByteArray("MainWindow 101\n") << QByteArray() << kOld;
    QTest::newRow("-server") << QStringLiteral("-server") << QByteArray()
                             << QByteArray("stop\nunpacked-before-stop\nstart\n") << kNew;
    QTest::newRow("no key") << QString() << QByteArray() << QByteArray() << kNew;
    QTest::newRow("-without_x") << QStringLiteral("-without_x") << QByteArray() << QByteArray() << kNew;
}

void TestVeltUpdater::restartByKey()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, started);
    QFETCH(QByteArray, initCalls);
    QFETCH(QString, serverRevision);
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater({QLatin1Char('-') + kNew, key});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    if (!started.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(FileBytes::read(root + QStringLiteral("/started")), started, 30000);
    else
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/started")));
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), initCalls);
    // A client or panel run leaves the server package to the server's own update.
    QCOMPARE(installed(QStringLiteral("velt_server")), serverRevision);
    QCOMPARE(r.log.contains(QStringLiteral("velt_server/ belongs to the server's own update")), serverRevision == kOld);
    for (const QString& p : kPackages)
        verifyWhole(p);
    QCOMPARE(installed(QStringLiteral("libs")), kNew);
}

void TestVeltUpdater::failedServerStop()
{
    // The server still runs: nothing may be switched under it, but it is started again.
    makeRoot();
    makeArchive(kNew);
    QVERIFY(FileBytes::write(root + QStringLiteral("/stop-code"), "3"));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY(r.log.contains(QStringLiteral("\nPlease stop the server and repeat start of VeltUpdater.\n")));
    QVERIFY(r.log.contains(QStringLiteral("1. exitCode=3: ERORR! The server is not stoped!")));
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nunpacked-before-stop\nstart\n"));
    QVERIFY(backups().isEmpty());
    verifyUntouched();
}

void TestVeltUpdater::failedPackageRollsBack()
{
    // The archive lacks libs/: its unpacking fails after three packages were staged, and none of
    // them is switched. A root without packages is skipped with a line.
    makeRoot();
    makeArchive(kNew, {QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("velt_server")});
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(QStringLiteral("ERROR UNTAR! File:\"%1/libs/\"\nexitCode=").arg(root)), qPrintable(r.log));
    verifyUntouched();
    QVERIFY(QDir(root).entryList(QStringList{QStringLiteral(".*.stage")}, QDir::Dirs | QDir::Hidden).isEmpty());

    for (const QString& p : kPackages)
        QVERIFY(QDir(root + QLatin1Char('/') + p).removeRecursively());
    makeArchive(kNew);
    const Run empty = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY(empty.log.contains(QStringLiteral("No package folder in %1/ - backup and unpacking skipped.").arg(root)));
    QVERIFY(empty.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
    QVERIFY(backups().isEmpty());
}

void TestVeltUpdater::failedBackup_data()
{
    QTest::addColumn<QString>("link"); // Backups as a link to this, or a plain file when empty
    QTest::newRow("backups folder is a file") << QString();
    QTest::newRow("backups folder is a dangling link") << QStringLiteral("/nonexistent/velt-backups");
}

void TestVeltUpdater::failedBackup()
{
    // No backup, no switch; the server still comes back, and nothing lands in the file system's
    // root (the backups folder has no canonical path).
    QFETCH(QString, link);
    makeRoot();
    makeArchive(kNew);
    const QString backupsPath = root + QStringLiteral("/Backups");
    if (link.isEmpty())
        QVERIFY(FileBytes::write(backupsPath, "not a folder"));
    else
        QVERIFY(QFile::link(link, backupsPath));
    const QStringList before = QDir(QStringLiteral("/")).entryList({QStringLiteral("*velt-101-i686-*")}, QDir::Files | QDir::Hidden);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY2(r.log.contains(QStringLiteral("ERROR CREATE BACKUPS! - The process was finished with error.\nexitCode=")),
             qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\n1. exitCode=")));
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nunpacked-before-stop\nstart\n"));
    verifyUntouched();
    QCOMPARE(QDir(QStringLiteral("/")).entryList({QStringLiteral("*velt-101-i686-*")}, QDir::Files | QDir::Hidden), before);
}

void TestVeltUpdater::backupCompressionFails()
{
    // The update itself went through; the backup stays as the plain tar, and the run says so.
    makeRoot();
    makeArchive(kNew);
    const QString bin = root + QStringLiteral("/bin");
    const QString real = QStandardPaths::findExecutable(QStringLiteral("lbzip2"));
    const QByteArray fallback = real.isEmpty() ? QByteArray("bzip2") : real.toUtf8();
    QVERIFY(FileBytes::write(bin + QStringLiteral("/lbzip2"),
                             QByteArray("#!/bin/sh\n[ \"$1\" = -z ] && exit 4\nexec ") + fallback + " \"$@\"\n", true));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    qputenv("PATH", path);
    QVERIFY2(r.log.contains(QStringLiteral("\n1. exitCode=4: ERROR COMPRESS BACKUP! ")), qPrintable(r.log));
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), kNew);
    QVERIFY(backups().isEmpty());
    const QStringList kept = QDir(root + QStringLiteral("/Backups")).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().startsWith(QStringLiteral(".velt-101-i686-")) && kept.first().endsWith(QStringLiteral(".tbz2.tar")),
             qPrintable(kept.first()));
}

void TestVeltUpdater::lock()
{
    makeRoot();
    makeArchive(kNew);
    const int fd = ::open(QFile::encodeName(updates() + QStringLiteral("/.update.lock")).constData(), O_RDWR | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    ::close(fd);
    QVERIFY2(r.log.contains(QStringLiteral("Another VeltUpdater run holds")), qPrintable(r.log));
    QVERIFY(!r.log.contains(QStringLiteral("Untar")));
    verifyUntouched();
    const Run next = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY(next.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
}

void TestVeltUpdater::switchFailureRestores()
{
    // The last exchange fails: the three switched packages go back, newest first.
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")}, QByteArray(), "switch:libs");
    QVERIFY2(r.log.contains(QStringLiteral("\nRestored velt_server/\nRestored velt_client/\nRestored velt_admin/\n")),
             qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\n1. exitCode=-1: ERROR SWITCH!")));
    verifyUntouched();
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    const Run next = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY(next.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), kNew);
}

void TestVeltUpdater::qt48Refused()
{
    // A revision for another Qt: only the refusal is logged, nothing else happens.
    makeRoot();
    makeArchive(QStringLiteral("101.qt48"));
    const Run r = runUpdater({QStringLiteral("-101.qt48"), QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(QStringLiteral("You try update VELT to version 101.qt48")), qPrintable(r.log));
    QVERIFY(!r.log.contains(QStringLiteral("Start VeltUpdater")));
    verifyUntouched();
    QVERIFY(backups().isEmpty());
}

void TestVeltUpdater::killAtStep_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("newAfterKill"); // packages on the new revision right after the kill
    QTest::addColumn<int>("restored");     // packages the rerun swaps back
    QTest::newRow("locked") << QByteArray("locked") << 0 << 0;
    QTest::newRow("listed") << QByteArray("listed") << 0 << 0;
    for (const QString& p : kPackages)
        QTest::newRow(qPrintable(QStringLiteral("staged:") + p)) << (QStringLiteral("staged:") + p).toUtf8() << 0 << 0;
    QTest::newRow("stopped") << QByteArray("stopped") << 0 << 0;
    QTest::newRow("backup") << QByteArray("backup") << 0 << 0;
    for (const QString& p : kPackages)
        QTest::newRow(qPrintable(QStringLiteral("recorded:") + p)) << (QStringLiteral("recorded:") + p).toUtf8() << 0 << 0;
    QTest::newRow("journal") << QByteArray("journal") << 0 << 0;
    for (int i = 0; i < kPackages.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("switched:") + kPackages.at(i)))
            << (QStringLiteral("switched:") + kPackages.at(i)).toUtf8() << i + 1 << i + 1;
    QTest::newRow("committed") << QByteArray("committed") << 4 << 0;
    QTest::newRow("dropped") << QByteArray("dropped") << 4 << 0;
    QTest::newRow("restarted") << QByteArray("restarted") << 4 << 0;
}

void TestVeltUpdater::killAtStep()
{
    QFETCH(QByteArray, step);
    QFETCH(int, newAfterKill);
    QFETCH(int, restored);
    makeRoot();
    makeArchive(kNew);
    const QStringList args{QLatin1Char('-') + kNew, QStringLiteral("-server")};
    const Run killed = runUpdater(args, step);
    QVERIFY2(killed.crashed, qPrintable(killed.log));
    int onNew = 0;
    for (const QString& p : kPackages) {
        verifyWhole(p);
        onNew += installed(p) == kNew ? 1 : 0;
    }
    QCOMPARE(onNew, newAfterKill);

    const Run rerun = runUpdater(args);
    QVERIFY2(rerun.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(rerun.log));
    QCOMPARE(rerun.log.count(QStringLiteral("\nRestored ")), restored);
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
    }
    QVERIFY(QDir(root).entryList(QStringList{QStringLiteral(".*.stage")}, QDir::Dirs | QDir::Hidden).isEmpty());
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
}

QTEST_GUILESS_MAIN(TestVeltUpdater)
#include "tst_veltupdater.moc"
