// The updater program on temporary installations: every run copies the built VeltUpdater into
// <root>/Updates/, as the update library leaves it there, and reads the verdict from the run log.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "renewal/logs.h"
#include "renewal/renewal.h"
#include "renewal/tests/archivecraft.h"
#include "testsupport/filebytes.h"
#include "testsupport/freeport.h"
#include "updater/packageswitch.h"
#include "updater/settingbounds.h"

#include <QScopeGuard>

#include <algorithm>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

// QTest keeps each cell of a data table in a QVariant, so the list of archive members that
// refusals_data() puts into a column needs a declared metatype. The declaration has to stand at
// global scope, ahead of the first addColumn or QFETCH that names the type.
Q_DECLARE_METATYPE(QList<ArchiveCraft::Entry>)

#include "updater/tests/updaterrig.h"

class TestVeltUpdater : public QObject, public UpdaterRig
{
    Q_OBJECT

private slots:
    // QTest calls the private slots in the order of their declaration. A slot ending in _data
    // fills the table for the slot named like it without that ending, which then runs once per
    // row, so the two names have to be changed together or QFETCH finds no table.
    void usage_data();
    void usage();
    void twoArchives();
    void acceptedArguments_data();
    void acceptedArguments();
    void installs();
    void refusals_data();
    void refusals();
    void hostileArchives_data();
    void hostileArchives();
    void stageNeverFollowsLinks();
    void lockFileNotMade();
    void newRevisionDoesNotStart_data();
    void newRevisionDoesNotStart();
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
    void logAndLockNotFollowed_data();
    void logAndLockNotFollowed();
    void backupsOnAnotherFileSystem_data();
    void backupsOnAnotherFileSystem();
    void cutBackupRemoval();
    void checkedStart_data();
    void checkedStart();
    void diesAfterStart_data();
    void diesAfterStart();
    void olderRevision_data();
    void olderRevision();
    void failingRevisionCutBeforeStart_data();
    void failingRevisionCutBeforeStart();
    void serviceStartDuringDowntime_data();
    void serviceStartDuringDowntime();
    void twoRunsAtOnce();
    void ownerAndModeKept();
    void refusedArchiveStopsNothing_data();
    void refusedArchiveStopsNothing();
    void settleSecondsBounds_data();
    void settleSecondsBounds();
    void gatewayHandshake_data();
    void gatewayHandshake();

};

// Three ways to reach the usage text: nothing given, a revision that lacks its dash, and a
// well-formed revision followed by a key the program does not know.
void TestVeltUpdater::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no argument") << QStringList();
    QTest::newRow("revision without dash") << QStringList{QStringLiteral("574")};
    QTest::newRow("unknown key") << QStringList{QStringLiteral("-574"), QStringLiteral("-foo")};
}

// Wrong arguments are turned down before the run opens a log, so this test reads standard error
// and the exit code where the others read the run log.
void TestVeltUpdater::usage()
{
    QFETCH(QStringList, args);
    makeRoot();
    const Run r = runUpdater(args);
    // An exit status keeps the low eight bits of the number, so -1 arrives as 255.
    QCOMPARE(r.exitCode, 255); // -1
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    // The count comes first because at(6) on a shorter list would be out of range and could end
    // the whole test program instead of failing this one row.
    QVERIFY2(lines.size() >= 11, r.err.constData());
    QCOMPARE(lines.first(), QByteArray("Not's information about new version!"));
    QCOMPARE(lines.at(6), QByteArray(" \t -admin"));
    QCOMPARE(lines.last(), QByteArray("Exit -1."));
    // No log folder means that the run was given up before it began any work on the installation.
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/log")));
}

void TestVeltUpdater::twoArchives()
{
    // Both pass the name check and run in name order, each with its own backup: the first holds
    // the installation before the update, the second the one after it.
    makeRoot();
    makeArchive(kNew);
    // The copy's name begins with the whole name of the archive, so it still matches the revision
    // asked for, and being the longer of the two it sorts second.
    QVERIFY(QFile::copy(archivePath(kNew), archivePath(kNew) + QStringLiteral("-copy")));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    // The line break in the first text matters: without it the search would also match the start
    // of the copy's line, which goes on with "-copy".
    QVERIFY(r.log.indexOf(QStringLiteral("Untar: velt-101-i686.tbz2\n")) < r.log.indexOf(QStringLiteral("Untar: velt-101-i686.tbz2-copy\n")));
    // The first archive brings all four packages to kNew. The second holds the same revision, so
    // each package is found suitable once, which makes four lines and not eight.
    QCOMPARE(r.log.count(QStringLiteral("already suitable version - OK!")), 4);
    QCOMPARE(backups().size(), 2);
    QCOMPARE(backupMarkers(), (QStringList{kOld, kNew}));
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), kNew);
}

// Both rows must end with "Done!" and exit 0. They differ in the revision that the log names and
// in how many of the four packages move.
void TestVeltUpdater::acceptedArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("revision"); // as the run logs it
    QTest::addColumn<int>("onNew");        // packages on kNew afterwards
    QTest::newRow("a dash alone: empty revision, no archive matches")
        << QStringList{QStringLiteral("-"), QStringLiteral("-without_x")} << QString() << 0;
    // If the third argument were obeyed, the panel would be started after the update. The test
    // shows that it is not by the missing file "started" in the root.
    QTest::newRow("a third argument is ignored")
        << QStringList{QLatin1Char('-') + kNew, QStringLiteral("-without_x"), QStringLiteral("-admin")} << kNew << 4;
}

// Runs an update that is accepted as given but may find nothing to do, then checks that the
// packages are whole in either case.
void TestVeltUpdater::acceptedArguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, revision);
    QFETCH(int, onNew);
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater(args);
    // The logged line has a space on both sides of the revision, so the row with the empty
    // revision expects two spaces after the colon.
    QVERIFY2(r.log.contains(QStringLiteral("\nGrevision: %1 \n").arg(revision)), qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\nWho: -without_x \n")));
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    // One number serves both rows: 0 when no archive matched, 4 when all packages were installed.
    // A half-done update, with 2 for example, equals neither.
    int n = 0;
    for (const QString& p : kPackages) {
        verifyWhole(p);
        n += installed(p) == kNew ? 1 : 0;
    }
    QCOMPARE(n, onNew);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/started")));
}

// The plain successful run on a fresh installation, checked from the log to the backup, and then
// the same run a second time on what the first one left.
void TestVeltUpdater::installs()
{
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    QVERIFY(r.log.startsWith(QLatin1Char('\n') + QString(126, QLatin1Char('-'))));
    // The four values follow one another in one block, so a line added between them or a changed
    // order breaks this comparison.
    QVERIFY(r.log.contains(QStringLiteral("\nStart VeltUpdater without X\nGrevision: 101 \nGprefix: i686 \nGexpntion: tbz2 \nWho: -without_x \n")));
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
    }
    // The stage is the folder in which the new packages are put together before the switch. After
    // a finished run nothing of it may remain beside the packages.
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.velt.stage")));
    QCOMPARE(backups().size(), 1);
    // The backup is a bzip2 tar of the installation as it was, and its plain stage is gone.
    QProcess tar;
    // With O tar writes the member to its standard output, so nothing is unpacked on disk. Member
    // names carry no leading slash, hence mid(1): for a root of /tmp/x the member is
    // tmp/x/velt_admin/marker.txt.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xjOf"), root + QStringLiteral("/Backups/") + backups().first(),
                                      root.mid(1) + QStringLiteral("/velt_admin/marker.txt")});
    QVERIFY(tar.waitForFinished(60000));
    QCOMPARE(tar.exitCode(), 0);
    QCOMPARE(tar.readAllStandardOutput(), kOld.toUtf8());
    // Hidden files are listed as well, so with the one backup counted above, a plain tar or a
    // half-written archive left under a dotted name would show as an extra entry.
    QCOMPARE(QDir(root + QStringLiteral("/Backups")).entryList(QDir::Files | QDir::Hidden), backups());
    // The journal is what a later start reads to undo or finish a cut update, so a finished run
    // has to take it away.
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    // The run's own files are hidden: the archive store lists the plain ones as archives.
    QCOMPARE(QDir(updates()).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("VeltUpdater"), QFileInfo(archivePath(kNew)).fileName()}));

    // Again: every package already suitable, nothing unpacked.
    const Run again = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QCOMPARE(again.log.count(QStringLiteral("already suitable version - OK!")), 4);
    QVERIFY(again.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
}

// Each row's members are added to an otherwise good archive, so a refusal can come from them
// alone. The last row adds nothing and has the file cut in half instead.
void TestVeltUpdater::refusals_data()
{
    using namespace ArchiveCraft;
    QTest::addColumn<QList<ArchiveCraft::Entry>>("hostile");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QString>("verdict");
    const QString check = QStringLiteral("ERROR ARCHIVE CHECK!");
    QTest::newRow("absolute name") << QList<Entry>{fileEntry("/tmp/velt-evil")} << false << check;
    // One step down into velt_client and two steps up again: the name ends one level above the
    // place where the archive is unpacked.
    QTest::newRow("dot-dot name") << QList<Entry>{fileEntry("velt_client/../../evil")} << false << check;
    QTest::newRow("device") << QList<Entry>{specialEntry("libs/null", Entry::CharDevice)} << false << check;
    // Counted from libs/, the first ".." reaches the top of the archive and the second leaves it.
    QTest::newRow("symlink above the top") << QList<Entry>{linkEntry("libs/up", "../../etc")} << false << check;
    // The target, libs/new.txt, lies inside the installation. This row tests the border between
    // two packages, not the border of the whole tree.
    QTest::newRow("symlink into another package")
        << QList<Entry>{linkEntry("velt_client/lib", "../libs/new.txt")} << false << check;
    // The target of a hard link is counted from the top of the archive, not from the link's own
    // folder, so it names the file that refusals() puts into libs/bin.
    QTest::newRow("hard link into another package")
        << QList<Entry>{linkEntry("velt_client/hl", "libs/bin/new.txt", Entry::HardLink)} << false << check;
    // By their names both members stay inside libs/. But libs/d is a link by the time libs/d/x is
    // written, so the file would land wherever the link leads, here in libs/bin.
    QTest::newRow("through a symlink")
        << QList<Entry>{linkEntry("libs/d", "bin"), fileEntry("libs/d/x")} << false << check;
    // One place spelled two ways: the check and the writer must see the same name.
    const QString spelling = QStringLiteral("not spelled as it");
    // On disk "up" leads from velt_client/a/b/c/d to velt_client/a/b. Four steps up from there
    // pass a, velt_client and the top, and end above it. Read as plain names, the same text goes
    // five steps down and four up and ends harmlessly at velt_client/a, so the check must know
    // that "up" is a link, whatever way its name is spelled.
    QTest::newRow("link named with //, then a link out through its plain name")
        << QList<Entry>{folderEntry("velt_client/a/b/c/d/"), linkEntry("velt_client/a/b/c/d//up", "../.."),
                        linkEntry("velt_client/Settings2", "a/b/c/d/up/../../../..")}
        << false << spelling;
    QTest::newRow("link named with /./") << QList<Entry>{folderEntry("velt_client/a/b/"), linkEntry("velt_client/a/./up", "..")}
                                         << false << spelling;
    QTest::newRow("name with a leading ./") << QList<Entry>{fileEntry("./velt_client/x")} << false << spelling;
    QTest::newRow("file name with a trailing /") << QList<Entry>{linkEntry("libs/l/", "bin")} << false << spelling;
    QTest::newRow("link target with //") << QList<Entry>{linkEntry("libs/l", "bin//new.txt")} << false << spelling;
    // The text ends at libs/bin/new.txt, a file that exists. It is refused for its form: if "bin"
    // were itself a link, the ".." after it would count from the place the link leads to.
    QTest::newRow("link target climbing after a step") << QList<Entry>{linkEntry("libs/l", "bin/../bin/new.txt")} << false
                                                       << spelling;
    QTest::newRow("hard link target with ./") << QList<Entry>{linkEntry("libs/h", "./libs/bin/new.txt", Entry::HardLink)}
                                              << false << spelling;
    // A backslash is an ordinary character in a file name on Linux, so this would be one file
    // called "libs\x" and not a file in libs/.
    QTest::newRow("backslash in a name") << QList<Entry>{fileEntry("libs\\x")} << false << spelling;
    // Here the list of members cannot be read to its end, so the verdict comes from the listing
    // and not from the check of the names.
    QTest::newRow("damaged archive") << QList<Entry>{} << true
                                     << QStringLiteral("ERROR SHOW ARCHIVE LIST FILES!  - The process was finished with error. \n");
}

// Builds a full archive of the new revision with the row's members at its end, and checks that the
// run gives up before the backup and before the unpacking.
void TestVeltUpdater::refusals()
{
    QFETCH(QList<ArchiveCraft::Entry>, hostile);
    QFETCH(bool, truncate);
    QFETCH(QString, verdict);
    makeRoot();
    using namespace ArchiveCraft;
    // Three members for each of the four packages make twelve good ones ahead of the row's own. A
    // run that unpacked while still checking would have written them by the time it meets the bad
    // one.
    QList<Entry> entries;
    for (const QString& p : kPackages) {
        entries << folderEntry(p.toUtf8() + '/') << fileEntry(p.toUtf8() + "/marker.txt", kNew.toUtf8())
                << fileEntry(p.toUtf8() + "/bin/new.txt", QByteArray(4000, 'n'));
    }
    QVERIFY(write(archivePath(kNew), QStringLiteral("tbz2"), entries + hostile));
    if (truncate) {
        QFile f(archivePath(kNew));
        // The beginning of the compressed data is left as it was and its end is missing, as after
        // a broken transfer.
        QVERIFY(f.resize(f.size() / 2));
    }
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(verdict), qPrintable(r.log));
    // The exit code tells the two cases apart: 1 for an archive that was read and refused, 2 for
    // one that could not be read.
    QCOMPARE(r.exitCode, truncate ? 2 : 1);
    QVERIFY(r.log.contains(QStringLiteral("\nError list:\n1. exitCode=")));
    // The order of the work is what counts here: neither the backup nor the unpacking may have
    // been announced when the archive is turned down.
    QVERIFY(!r.log.contains(QStringLiteral("Create backup")));
    QVERIFY(!r.log.contains(QStringLiteral("Script untar")));
    verifyUntouched();
    QVERIFY(backups().isEmpty());
}

// Archives that passed the old member check or filled the disk before it. Each is built here:
// with the archive library's writer, with GNU tar itself, or block by block.
void TestVeltUpdater::hostileArchives_data()
{
    // The kind selects the way hostileArchives() builds the archive, and the verdict is a part of
    // the log line that must come out. Where two kinds share a verdict, the same rule has to catch
    // both.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("maxMemberMb"); // 0: the default cap
    QTest::addColumn<QString>("verdict");
    QTest::newRow("hard link to a link whose text stays inside its own folder")
        << QStringLiteral("hardlink-to-symlink") << 0 << QStringLiteral("which is no file of the archive");
    QTest::newRow("file, then a link of that name, then a hard link to it")
        << QStringLiteral("file-link-hardlink") << 0 << QStringLiteral("which is no file of the archive");
    QTest::newRow("global header with a link path") << QStringLiteral("global-header") << 0 << QStringLiteral("global header");
    QTest::newRow("sparse member, gnu format") << QStringLiteral("sparse-gnu") << 0 << QStringLiteral("is a sparse file");
    QTest::newRow("sparse member, posix format") << QStringLiteral("sparse-posix") << 0 << QStringLiteral("is a sparse file");
    // A cap of 1 MB is 1048576 bytes, and the member built for this row has 2097152.
    QTest::newRow("member past the cap") << QStringLiteral("big") << 1 << QStringLiteral("more than the 1048576 a member may have");
    // The cap is set to 2^30 MB, which is 2^50 bytes and exactly the size the member declares. The
    // cap therefore lets it pass, and the comparison with the free space is what has to refuse it.
    QTest::newRow("declared sizes past the free space")
        << QStringLiteral("huge-declared") << (1 << 30) << QStringLiteral("bytes free and keeps");
    QTest::newRow("library for another processor")
        << QStringLiteral("foreign-elf") << 0 << QStringLiteral("libs/libforeign.so is built for another processor");
}

// Every kind is built into the same archive path, and all of them share the checks at the end: a
// refusal with its reason, no backup, untouched packages and nothing written outside.
void TestVeltUpdater::hostileArchives()
{
    QFETCH(QString, kind);
    QFETCH(int, maxMemberMb);
    QFETCH(QString, verdict);
    makeRoot();
    if (maxMemberMb > 0) {
        QFile ini(root + QStringLiteral("/velt_server/Settings/keldrun.ini"));
        // The line goes to the end of the settings and so falls into whatever section comes last
        // there. The settings written by makeRoot() have to end with the section the updater reads
        // the cap from.
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("MaxMemberMB=" + QByteArray::number(maxMemberMb) + "\n");
    }
    // A real, empty folder beside the packages. A link that got through would have something to
    // lead to, and whatever was written by way of it would be found here.
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    const QString src = root + QStringLiteral("/src-hostile");
    // The source tree for the kinds that use tar: one marker per package. A kind then adds its own
    // file to it before packing.
    for (const QString& p : kPackages)
        QVERIFY(FileBytes::write(src + QLatin1Char('/') + p + QStringLiteral("/marker.txt"), kNew.toUtf8()));
    // Packs the named folders of src with the system's tar. It gives false when tar did not start,
    // ran out of time, crashed or ended with an error, so that a row stops at once and does not
    // test a half-made archive.
    const auto tar = [&](const QStringList& options, const QStringList& names) {
        QProcess t;
        t.start(QStringLiteral("tar"), options + QStringList{QStringLiteral("-C"), src, QStringLiteral("-cjf"), archivePath(kNew)} + names);
        return t.waitForFinished(120000) && t.exitStatus() == QProcess::NormalExit && t.exitCode() == 0;
    };
    using namespace ArchiveCraft;
    if (kind == QLatin1String("hardlink-to-symlink")) {
        // From velt_client/a/b/c the text leads to velt_client/outside; from velt_client/ it
        // leads out of the installation, to <root>/outside.
        QList<Entry> entries;
        for (const QString& p : kPackages)
            entries << fileEntry(p.toUtf8() + "/marker.txt", kNew.toUtf8());
        entries << folderEntry("velt_client/a/b/c/") << linkEntry("velt_client/a/b/c/s", "../../../outside")
                << linkEntry("velt_client/Settings", "velt_client/a/b/c/s", Entry::HardLink);
        QVERIFY(write(archivePath(kNew), QStringLiteral("tbz2"), entries));
    } else if (kind == QLatin1String("file-link-hardlink")) {
        // The name is first a file, then a link whose text, copied to velt_client/, leads to
        // <root>/outside.
        QList<Entry> entries;
        for (const QString& p : kPackages)
            entries << fileEntry(p.toUtf8() + "/marker.txt", kNew.toUtf8());
        // In velt_client/a/b the link's text ends at velt_client/outside. As velt_client/Settings
        // in the stage, its first step up reaches .velt.stage and its second the root, so it ends
        // at <root>/outside.
        entries << fileEntry("velt_client/a/b/f", "file") << linkEntry("velt_client/a/b/f", "../../outside")
                << linkEntry("velt_client/Settings", "velt_client/a/b/f", Entry::HardLink);
        QVERIFY(write(archivePath(kNew), QStringLiteral("tbz2"), entries));
    } else if (kind == QLatin1String("global-header")) {
        // The link reads "inside" to the archive library; GNU tar gives it the global path.
        QVERIFY(QFile::link(QStringLiteral("inside"), src + QStringLiteral("/velt_client/Settings")));
        // A pax option written with a single "=" goes into a global header, which holds for the
        // members after it. With ":=" it would go into the header of each member.
        QVERIFY(tar({QStringLiteral("--format=posix"), QStringLiteral("--pax-option=linkpath=") + outside}, kPackages));
    } else if (kind.startsWith(QLatin1String("sparse-"))) {
        // 10 GiB of hole: a few hundred bytes compressed.
        QFile big(src + QStringLiteral("/libs/big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Growing the file by resize() writes no data, so on a file system that keeps holes it
        // takes next to no space. With --sparse tar then stores a map of the hole in place of the
        // zeros.
        QVERIFY(big.resize(10LL * 1024 * 1024 * 1024));
        big.close();
        // The two formats record a sparse file in different ways, gnu with a member type of its
        // own and posix with extended header records, so the check has to know both.
        QVERIFY(tar({QStringLiteral("--sparse"), kind == QLatin1String("sparse-gnu") ? QStringLiteral("--format=gnu")
                                                                                      : QStringLiteral("--format=posix")},
                    kPackages));
        QVERIFY2(QFileInfo(archivePath(kNew)).size() < 100000, qPrintable(QString::number(QFileInfo(archivePath(kNew)).size())));
    } else if (kind == QLatin1String("big")) {
        QVERIFY(FileBytes::write(src + QStringLiteral("/libs/big.bin"), QByteArray(2 * 1024 * 1024, '\0')));
        QVERIFY(tar({}, kPackages));
    } else if (kind == QLatin1String("foreign-elf")) {
        // An ELF header naming the other of x86-64 (62) and AArch64 (183) than this updater's.
        const QByteArray own = FileBytes::read(QStringLiteral(TESSIL_BIN_DIR "/VeltUpdater")).left(20);
        // Makes sure that the bytes changed below really belong to an ELF header.
        QVERIFY(own.startsWith("\x7f" "ELF"));
        QByteArray elf = own;
        // Bytes 18 and 19 of the header hold the machine number, low byte first on these
        // processors. On x86-64 the file read has 62 there and the library gets 183; on AArch64 it
        // is the other way round.
        elf[18] = char(uchar(own.at(18)) == 62 ? 183 : 62);
        elf[19] = 0;
        // With 200 zero bytes after the 20 that were copied, the file has 220 bytes, more than the
        // 64 of a full 64-bit ELF header. It cannot be passed over for being too short.
        QVERIFY(FileBytes::write(src + QStringLiteral("/libs/libforeign.so"), elf + QByteArray(200, '\0')));
        QVERIFY(tar({}, kPackages));
    } else if (kind == QLatin1String("huge-declared")) {
        // A header declaring 1 PiB, with no data behind it.
        QByteArray blocks;
        for (const QString& p : kPackages)
            blocks += rawFile(p.toUtf8() + "/marker.txt", kNew.toUtf8());
        // The header stands last, behind four good markers, so the declared size alone can give it
        // away: there is no data to run into.
        blocks += rawHeader("libs/huge.bin", '0', 1LL << 50);
        QVERIFY(writeRawBz2(archivePath(kNew), blocks));
    }
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(QStringLiteral("ERROR ARCHIVE CHECK! Nothing is installed from")), qPrintable(r.log));
    QVERIFY2(r.log.contains(verdict), qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\nError list:\n1. exitCode=")));
    QVERIFY(!r.log.contains(QStringLiteral("Create backup")));
    verifyUntouched();
    QVERIFY(backups().isEmpty());
    // Checked for every kind, also for those whose archive has no link in it, since nothing may
    // appear here in any case.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.velt.stage")));
}

// Calls PackageSwitch directly and not through the program: an archive with such a link is refused
// by the check of its members, so a full run would not get as far as this step.
void TestVeltUpdater::stageNeverFollowsLinks()
{
    // A staged package whose Settings is a link out of the installation: the installed
    // settings are not linked through it, and the stage stays as the archive made it.
    makeRoot();
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    const QString staged = root + QStringLiteral("/.velt.stage/velt_client");
    // Built by hand in the place where a run puts its unpacked packages, with the link in the spot
    // where the installed settings would go.
    QVERIFY(FileBytes::write(staged + QStringLiteral("/marker.txt"), kNew.toUtf8()));
    QVERIFY(QFile::link(outside, staged + QStringLiteral("/Settings")));
    // Both objects are handed to PackageSwitch by address. Being declared before it, they are
    // destroyed after it.
    Renewal renewal;
    Logs logs;
    logs.folder = root;
    logs.fileName = QStringLiteral("switch.log");
    PackageSwitch packages(root + QLatin1Char('/'), updates(), &renewal, &logs);
    QString error;
    // The link does not make the step fail. The package is completed with the link left alone.
    QVERIFY2(packages.completeStage(QStringLiteral("velt_client"), kNew, &error), qPrintable(error));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(QFileInfo(staged + QStringLiteral("/Settings")).isSymLink());
    // The revision is read back from the staged folder. The default passed is an empty text, so a
    // missing entry cannot pass for kNew.
    QCOMPARE(Renewal::getFromVersionINI(QStringLiteral("revision"), QString(), staged), kNew);
}

void TestVeltUpdater::lockFileNotMade()
{
    // The lock file cannot be made (a folder stands in its place): said so, not taken for
    // another run.
    makeRoot();
    makeArchive(kNew);
    // Opening a folder for writing fails for root too, whereas a mere lack of permission would not
    // stop a test that runs as root.
    QVERIFY(QDir().mkpath(updates() + QStringLiteral("/.update.lock")));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(QStringLiteral("The lock file %1/.update.lock could not be made: ").arg(updates())), qPrintable(r.log));
    // The two causes need different answers from the reader of the log: one goes away when the
    // other run ends, this one stays until someone clears the path.
    QVERIFY(!r.log.contains(QStringLiteral("Another VeltUpdater run holds")));
    verifyUntouched();
}

void TestVeltUpdater::newRevisionDoesNotStart_data()
{
    QTest::addColumn<QByteArray>("killAt"); // cut off while going back, then the service starts
    QTest::newRow("goes back") << QByteArray();
    QTest::newRow("cut off while going back") << QByteArray("returning");
}

void TestVeltUpdater::newRevisionDoesNotStart()
{
    // The init script cannot start the server on the new revision: the packages go back to
    // their old folders and the server starts on those.
    QFETCH(QByteArray, killAt);
    makeRoot();
    makeArchive(kNew);
    // The script answers "running" to status just while the server's marker says kOld, and
    // otherwise ends without a word. Status calls return before the line that writes to
    // init-calls, so that file lists stops and starts alone. A start on kNew returns 7, the number
    // that the error list has to show later.
    QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                             "#!/bin/sh\nR=\"$(dirname \"$0\")\"\n[ \"$1\" = status ] && [ \"$(cat \"$R/velt_server/marker.txt\")\" = " + kOld.toUtf8() + " ] && { echo 'is installed and running.'; exit 0; }\n"
                             "[ \"$1\" = status ] && exit 0\necho \"$1\" >> \"$R/init-calls\"\n"
                             "[ \"$1\" = start ] && [ \"$(cat \"$R/velt_server/marker.txt\")\" = " + kNew.toUtf8() + " ] && exit 7\nexit 0\n",
                             true));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")}, killAt);
    if (killAt.isEmpty()) {
        // The packages go back in the reverse of the order in which they were switched: libs was
        // the last one in, so it is the first one out.
        QVERIFY2(r.log.contains(QStringLiteral("\nRestored libs/ from the backup\nRestored velt_server/ from the backup\n"
                                               "Restored velt_client/ from the backup\nRestored velt_admin/ from the backup\n")),
                 qPrintable(r.log));
        QVERIFY(r.log.contains(QStringLiteral("\n1. exitCode=7: ERORR! The server is not started!")));
        // The first pair belongs to the update, the second to the way back. The second stop comes
        // although the start before it had failed, since a failed start may still have left
        // something running.
        QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nstart\nstop\nstart\n"));
    } else {
        QVERIFY(r.crashed);
        // Does what the start of the service does first. With part of the packages already back,
        // it has to finish the return and must not take the mixed state for a finished one.
        const Run start = runUpdater({QStringLiteral("--recover")});
        QCOMPARE(start.exitCode, 0);
        QVERIFY2(start.log.contains(QStringLiteral("Restored libs/ from the backup")), qPrintable(start.log));
        // What it left in the backups folder is packed in the background.
        QTRY_COMPARE_WITH_TIMEOUT(QDir(root + QStringLiteral("/Backups")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                                  backups(), 120000);
    }
    // The backup folder held the revision that did not start: it is gone, not shown as a backup.
    QCOMPARE(backups(), QStringList());
    verifyUntouched();
    // With the journal gone, the next start of the service finds nothing left to decide about this
    // update.
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.velt.stage")));
}

// The key says who asked for the update, and thereby what is started again afterwards and whether
// the server package is part of it.
void TestVeltUpdater::restartByKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("started");   // what the stand-in programs noted
    QTest::addColumn<QByteArray>("initCalls"); // what the init script was asked
    QTest::addColumn<QString>("serverRevision");
    // The noted line ends in the revision, so it shows that the program was started from the new
    // folder and not from the old one before the switch.
    QTest::newRow("-admin") << QStringLiteral("-admin") << QByteArray("Morvane 101\n") << QByteArray() << kOld;
    QTest::newRow("-client") << QStringLiteral("-client") << QByteArray("MainWindow 101\n") << QByteArray() << kOld;
    // The line between stop and start shows that the slow part, unpacking the archive, was over
    // before the server was stopped. The server is then down for the switch and little more.
    QTest::newRow("-server") << QStringLiteral("-server") << QByteArray()
                             << QByteArray("stop\nunpacked-before-stop\nstart\n") << kNew;
    // The empty key is handed over as a second argument. It must behave like -without_x:
    // everything is updated and nothing is started.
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
    // A started program writes its line in its own time, perhaps after the updater has ended, so
    // the test waits for it.
    if (!started.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(FileBytes::read(root + QStringLiteral("/started")), started, 30000);
    else
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/started")));
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), initCalls);
    // A client or panel run leaves the server package to the server's own update.
    QCOMPARE(installed(QStringLiteral("velt_server")), serverRevision);
    // One comparison checks both directions: the line has to be there where the server stays on
    // kOld, and must be missing where it was updated.
    QCOMPARE(r.log.contains(QStringLiteral("velt_server/ belongs to the server's own update")), serverRevision == kOld);
    for (const QString& p : kPackages)
        verifyWhole(p);
    // The libs folder moves to the new revision in all rows, also in those of the client and the
    // panel, which leave the server package alone.
    QCOMPARE(installed(QStringLiteral("libs")), kNew);
}

void TestVeltUpdater::failedServerStop()
{
    // The server still runs: nothing may be switched under it, but it is started again.
    makeRoot();
    makeArchive(kNew);
    // The test's init script takes the exit code of its stop from this file. The same 3 has to
    // appear in the error list.
    QVERIFY(FileBytes::write(root + QStringLiteral("/stop-code"), "3"));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY(r.log.contains(QStringLiteral("\nPlease stop the server and repeat start of VeltUpdater.\n")));
    QVERIFY(r.log.contains(QStringLiteral("1. exitCode=3: ERORR! The server is not stoped!")));
    // The start after the failed stop matters: the server may have gone down in spite of the
    // error, and without it nobody would bring it back.
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nunpacked-before-stop\nstart\n"));
    QVERIFY(backups().isEmpty());
    verifyUntouched();
}

// Two cases in one root: first an archive that lacks a package, then an installation that has no
// package folders at all.
void TestVeltUpdater::failedPackageRollsBack()
{
    // The archive lacks libs/: its unpacking fails after three packages were staged, and none of
    // them is switched. A root without packages is skipped with a line.
    makeRoot();
    // Leaves out libs, the last package in the order of the work, so the failure comes as late as
    // it can while the packages are being staged.
    makeArchive(kNew, {QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("velt_server")});
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(QStringLiteral("ERROR UNTAR! File:\"%1/libs/\"\nexitCode=").arg(root)), qPrintable(r.log));
    verifyUntouched();
    // The three packages that had been staged must not stay behind. The pattern begins with a dot,
    // so the listing needs QDir::Hidden to see them.
    QVERIFY(QDir(root).entryList(QStringList{QStringLiteral(".*.stage")}, QDir::Dirs | QDir::Hidden).isEmpty());

    for (const QString& p : kPackages)
        QVERIFY(QDir(root + QLatin1Char('/') + p).removeRecursively());
    // This archive is complete again, so the missing folders are the one reason left for skipping
    // the work.
    makeArchive(kNew);
    const Run empty = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY(empty.log.contains(QStringLiteral("No package folder in %1/ - backup and unpacking skipped.").arg(root)));
    // Having nothing to update is no error: the run says so and still ends with exit 0.
    QVERIFY(empty.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
    QVERIFY(backups().isEmpty());
}

// Both rows make the backups folder impossible to use, once by a file in its place and once by a
// link whose target does not exist.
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
    // A canonical path that comes out empty would turn "<path>/.velt-100-i686-..." into a name
    // right below "/". The listing is taken before and after the run and compared, so files that
    // were there already do no harm, and the leading star also catches names that begin with a
    // dot.
    const QStringList before = QDir(QStringLiteral("/")).entryList({QStringLiteral("*velt-100-i686-*")}, QDir::Files | QDir::Hidden);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY2(r.log.contains(QStringLiteral("ERROR CREATE BACKUPS! - The process was finished with error.\nexitCode=")),
             qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\n1. exitCode=")));
    // The backup is made while the server is stopped. When it fails, the server has to be started
    // again, on the packages it had.
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nunpacked-before-stop\nstart\n"));
    verifyUntouched();
    QCOMPARE(QDir(QStringLiteral("/")).entryList({QStringLiteral("*velt-100-i686-*")}, QDir::Files | QDir::Hidden), before);
}

// Shows that a backup that cannot be packed neither undoes the update nor gets lost: it waits as a
// folder until a later run packs it.
void TestVeltUpdater::backupCompressionFails()
{
    // The update itself went through; the old packages stay in their hidden backup folder, and
    // the run says so. The stand-in lbzip2 unpacks but fails to pack.
    makeRoot();
    makeArchive(kNew);
    const QString bin = root + QStringLiteral("/bin");
    // Looked up before PATH is changed. Afterwards the search would find the script below, which
    // would then call itself without end.
    const QString real = QStandardPaths::findExecutable(QStringLiteral("lbzip2"));
    const QByteArray fallback = real.isEmpty() ? QByteArray("bzip2") : real.toUtf8();
    // The blanks around $* let " -dc " match as a whole word, also when it is the first or the
    // last argument. Unpacking goes on to the real program, and any other call ends with 4, the
    // code expected in the error list.
    QVERIFY(FileBytes::write(bin + QStringLiteral("/lbzip2"),
                             QByteArray("#!/bin/sh\ncase \" $* \" in *\" -dc \"*) exec ") + fallback + " \"$@\" ;; esac\nexit 4\n", true));
    const QByteArray path = qgetenv("PATH");
    // The updater gets its environment from this process, so with this folder in front it finds
    // the script ahead of the real lbzip2.
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    // Put back before the first check. A failed QVERIFY returns from the function at once and
    // would leave the failing lbzip2 in PATH for all the tests that follow.
    qputenv("PATH", path);
    QVERIFY2(r.log.contains(QStringLiteral("\n1. exitCode=4: ERROR COMPRESS BACKUP! ")), qPrintable(r.log));
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
    }
    QVERIFY(backups().isEmpty());
    const QStringList kept = QDir(root + QStringLiteral("/Backups")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCOMPARE(kept.size(), 1);
    // The waiting folder is named like the archive it is to become, with a dot in front and ".d"
    // behind. The dot keeps it from being shown as a finished backup.
    QVERIFY2(kept.first().startsWith(QStringLiteral(".velt-100-i686-")) && kept.first().endsWith(QStringLiteral(".tbz2.d")),
             qPrintable(kept.first()));
    // The old installation, whole, below the root's own path.
    const QString old = root + QStringLiteral("/Backups/") + kept.first() + root + QLatin1Char('/');
    // The folder repeats the full path of the root below itself. For a root of /tmp/x a marker
    // lies at /tmp/x/Backups/.velt-100-i686-....tbz2.d/tmp/x/velt_admin/marker.txt.
    for (const QString& p : kPackages)
        QCOMPARE(FileBytes::read(old + p + QStringLiteral("/marker.txt")), kOld.toUtf8());

    // The next run packs it.
    const Run next = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(next.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(next.log));
    QCOMPARE(QDir(root + QStringLiteral("/Backups")).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot), backups());
    // The second run has nothing to install but still backs up what it finds, which is now kNew.
    // Hence two backups, the late one of the old revision and its own.
    QCOMPARE(backupMarkers(), (QStringList{kOld, kNew}));
}

// The test plays the other run by holding the lock itself, then lets go of it and runs the same
// update again.
void TestVeltUpdater::lock()
{
    makeRoot();
    makeArchive(kNew);
    const int fd = ::open(QFile::encodeName(updates() + QStringLiteral("/.update.lock")).constData(), O_RDWR | O_CREAT, 0644);
    QVERIFY(fd >= 0);
    // With LOCK_NB the call fails at once if the lock is taken. Without it the test could hang
    // here.
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    ::close(fd);
    QVERIFY2(r.log.contains(QStringLiteral("Another VeltUpdater run holds")), qPrintable(r.log));
    QVERIFY(!r.log.contains(QStringLiteral("Untar")));
    // Exit code 4 is the run's answer when another one holds the lock.
    QCOMPARE(r.exitCode, 4);
    verifyUntouched();
    // The lock ended when its descriptor was closed, so nothing has to be cleaned up before the
    // next run can take it.
    const Run next = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY(next.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
    QCOMPARE(next.exitCode, 0);
    // Each run has a log of its own, even within one second: the holder's never says another holds it.
    const QDir logs(updates() + QStringLiteral("/log"));
    for (const QString& name : logs.entryList(QDir::Files)) {
        const QByteArray text = FileBytes::read(logs.filePath(name));
        // A log with both texts would mean that the refused run and a finished one had written to
        // the same file.
        QVERIFY2(!(text.contains("Another VeltUpdater run holds") && text.contains("Done!")), text.constData());
    }
}

void TestVeltUpdater::switchFailureRestores()
{
    // The last exchange fails: the three switched packages go back, newest first.
    makeRoot();
    makeArchive(kNew);
    // The last argument makes the named step fail. Since libs comes last, the other three packages
    // are already on the new revision at that moment and have something to go back from.
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")}, QByteArray(), "switch:libs");
    QVERIFY2(r.log.contains(QStringLiteral("\nRestored velt_server/\nRestored velt_client/\nRestored velt_admin/\n")),
             qPrintable(r.log));
    // A failed exchange has no program with an exit code behind it, so the list shows -1.
    QVERIFY(r.log.contains(QStringLiteral("\n1. exitCode=-1: ERROR SWITCH!")));
    verifyUntouched();
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    // The failure must leave nothing that stands in the way: the same archive goes in with the
    // next run.
    const Run next = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY(next.log.endsWith(QStringLiteral("\nDone!\nExit 0")));
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), kNew);
}

void TestVeltUpdater::qt48Refused()
{
    // A revision for another Qt: only the refusal is logged, nothing else happens.
    makeRoot();
    // The suffix is part of the revision, in the archive's name as well as in the argument, so the
    // archive would be found if the run looked for it.
    makeArchive(QStringLiteral("101.qt48"));
    const Run r = runUpdater({QStringLiteral("-101.qt48"), QStringLiteral("-without_x")});
    QVERIFY2(r.log.contains(QStringLiteral("You try update VELT to version 101.qt48")), qPrintable(r.log));
    // The refusal comes before the line that opens an ordinary run, and therefore before any work.
    QVERIFY(!r.log.contains(QStringLiteral("Start VeltUpdater")));
    verifyUntouched();
    QVERIFY(backups().isEmpty());
}

// The rows follow the steps of one run in order, each cut right at the step it names. Until the
// journal is written nothing has been switched, so both numbers are 0.
void TestVeltUpdater::killAtStep_data()
{
    QTest::addColumn<QByteArray>("step");
    QTest::addColumn<int>("newAfterKill"); // packages on the new revision right after the kill
    QTest::addColumn<int>("restored");     // packages the service's start swaps back
    QTest::newRow("locked") << QByteArray("locked") << 0 << 0;
    QTest::newRow("listed") << QByteArray("listed") << 0 << 0;
    for (const QString& p : kPackages)
        QTest::newRow(qPrintable(QStringLiteral("staged:") + p)) << (QStringLiteral("staged:") + p).toUtf8() << 0 << 0;
    QTest::newRow("stopped") << QByteArray("stopped") << 0 << 0;
    QTest::newRow("backup") << QByteArray("backup") << 0 << 0;
    for (const QString& p : kPackages)
        QTest::newRow(qPrintable(QStringLiteral("recorded:") + p)) << (QStringLiteral("recorded:") + p).toUtf8() << 0 << 0;
    QTest::newRow("journal") << QByteArray("journal") << 0 << 0;
    // After the package at index i is switched, i + 1 packages are new, and the same number has to
    // go back: cut at velt_server, index 2, three are new and three are restored. Even after libs,
    // with all four new, the start goes back, because the switch has not been committed yet.
    for (int i = 0; i < kPackages.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("switched:") + kPackages.at(i)))
            << (QStringLiteral("switched:") + kPackages.at(i)).toUtf8() << i + 1 << i + 1;
    // The commit is the turning point. From here on the four new packages stay, and a start
    // restores none.
    QTest::newRow("committed") << QByteArray("committed") << 4 << 0;
    QTest::newRow("kept") << QByteArray("kept") << 4 << 0;
    QTest::newRow("dropped") << QByteArray("dropped") << 4 << 0;
    QTest::newRow("restarted") << QByteArray("restarted") << 4 << 0;
    QTest::newRow("packed") << QByteArray("packed") << 4 << 0;
}

// Cuts a run at the given step, lets the service start, and then repeats the update. After each of
// the last two the installation has to be of one piece.
void TestVeltUpdater::killAtStep()
{
    QFETCH(QByteArray, step);
    QFETCH(int, newAfterKill);
    QFETCH(int, restored);
    makeRoot();
    makeArchive(kNew);
    const QStringList args{QLatin1Char('-') + kNew, QStringLiteral("-server")};
    const Run killed = runUpdater(args, step, QByteArray(), {neverDyingSettle()});
    // A run that reached its end would mean that the step was not met, and the checks below would
    // say nothing about the cut.
    QVERIFY2(killed.crashed, qPrintable(killed.log));
    int onNew = 0;
    for (const QString& p : kPackages)
        onNew += installed(p) == kNew ? 1 : 0;
    // Makes sure that the cut fell where the row says it did, before the start has changed
    // anything.
    QCOMPARE(onNew, newAfterKill);

    // The service starts, nothing else: the installation is wholly old or wholly new.
    const Run start = runUpdater({QStringLiteral("--recover")}, QByteArray(), QByteArray(), {neverDyingSettle()});
    QCOMPARE(start.exitCode, 0);
    QVERIFY2(start.log.contains(QStringLiteral("\nThe installation is whole.")), qPrintable(start.log));
    // The line break in front counts just the lines that begin with this word.
    QCOMPARE(start.log.count(QStringLiteral("\nRestored ")), restored);
    // The first package sets the measure and the others are compared with it, so a mix of
    // revisions is found whichever way the start decided.
    const QString whole = installed(kPackages.first());
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), whole);
        verifyWhole(p);
    }
    // Four new packages alone do not decide it. The row cut after libs has 4 and 4 and ends on
    // kOld; the committed rows have 4 and 0 and end on kNew.
    QCOMPARE(whole, newAfterKill == 4 && restored == 0 ? kNew : kOld);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.velt.stage")));
    // A switch whose start no run saw keeps its journal until the run after the start sees it.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")), 120000);
    // What it left to pack is packed in the background; then only whole backup archives remain.
    const QDir backupsDir(root + QStringLiteral("/Backups"));
    // All entries less the plain visible files leaves the hidden archives and the folders, that
    // is, backups still being packed. Where an early cut left no Backups folder, both lists are
    // empty and the result is 0.
    const auto hiddenLeft = [&]() {
        return backupsDir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size() - backupsDir.entryList(QDir::Files).size();
    };
    QTRY_COMPARE_WITH_TIMEOUT(hiddenLeft(), 0, 120000);
    // The outcome the store shows the editor says what is installed now.
    const QMap<QString, QString> said = outcome();
    // A run that was cut early may have left no outcome at all, so its fields are compared just
    // where there is something to compare.
    if (said.value(QStringLiteral("outcome")) == QLatin1String("installed"))
        QCOMPARE(said.value(QStringLiteral("revision")), whole);
    if (whole == kOld && !said.isEmpty())
        QCOMPARE(said.value(QStringLiteral("outcome")), QStringLiteral("switched back"));
    // Once the switch was done, the old installation is in a visible backup.
    if (whole == kNew)
        QVERIFY2(backupMarkers().contains(kOld), qPrintable(backupMarkers().join(QLatin1Char(','))));

    // The same update once more, now uncut. It has to go through from any state that the cut and
    // the start have left.
    const Run rerun = runUpdater(args, QByteArray(), QByteArray(), {neverDyingSettle()});
    QVERIFY2(rerun.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(rerun.log));
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
    }
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.velt.stage")));
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    QCOMPARE(hiddenLeft(), 0);
    // The installation before the update is backed up once, whatever the moment of the kill.
    QCOMPARE(backupMarkers().count(kOld), 1);
}

// Each row plants one link in the folder the run writes its own files to. The first leads to a
// folder, the others to file names that do not exist yet.
void TestVeltUpdater::logAndLockNotFollowed_data()
{
    QTest::addColumn<QString>("link"); // under Updates/, a link to <root>/outside/<name>
    QTest::newRow("log folder is a link") << QStringLiteral("log");
    QTest::newRow("lock file is a link") << QStringLiteral(".update.lock");
    QTest::newRow("outcome file is a link") << QStringLiteral(".update.outcome");
    QTest::newRow("journal is a link") << QStringLiteral(".update.journal");
}

void TestVeltUpdater::logAndLockNotFollowed()
{
    // What a refreshed Updates/ could have planted: the run writes nothing through it.
    QFETCH(QString, link);
    makeRoot();
    makeArchive(kNew);
    const QString outside = root + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(outside));
    // For the files the link points at a name that is still free in outside/. Opening it for
    // writing with permission to create would make the file there, so an empty folder afterwards
    // proves that it was not followed.
    if (link == QLatin1String("log"))
        QVERIFY(QFile::link(outside, updates() + QLatin1Char('/') + link));
    else
        QVERIFY(QFile::link(outside + QLatin1Char('/') + link, updates() + QLatin1Char('/') + link));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    // The one check that holds for all rows, and for the log folder the only one.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // The lock cannot simply be replaced, as another run may hold it. A link in its place
    // therefore ends the run before anything is changed.
    if (link == QLatin1String(".update.lock")) {
        QVERIFY2(r.log.contains(QStringLiteral("The lock file %1/.update.lock could not be made: ").arg(updates())), qPrintable(r.log));
        verifyUntouched();
    } else if (link != QLatin1String("log")) {
        // Replaced, not followed: the run goes on and its outcome is a file of Updates/.
        QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
        QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("installed"));
        QVERIFY(!QFileInfo(updates() + QStringLiteral("/.update.outcome")).isSymLink());
    }
}

// Both cuts lie after the commit, so the new revision stays in all three rows and only the way the
// backup is finished differs.
void TestVeltUpdater::backupsOnAnotherFileSystem_data()
{
    QTest::addColumn<QByteArray>("killAt"); // then the service starts
    QTest::newRow("uncut") << QByteArray();
    QTest::newRow("cut after the commit") << QByteArray("committed");
    QTest::newRow("cut after the old folders were kept") << QByteArray("kept");
}

void TestVeltUpdater::backupsOnAnotherFileSystem()
{
    // Backups/ on a disk of its own: the old installation still ends up, whole, in a visible
    // backup there, and is never dropped with the stage.
    QFETCH(QByteArray, killAt);
    // The check comes first, so without root the row is skipped before any folder is made.
    if (::geteuid() != 0)
        QSKIP("mounting a file system for Backups/ needs root");
    makeRoot();
    makeArchive(kNew);
    const QString backupsPath = root + QStringLiteral("/Backups");
    QVERIFY(QDir().mkpath(backupsPath));
    QProcess mount;
    // A tmpfs is a device of its own, and a rename from one device to another fails. The old
    // folders can therefore not just be moved into Backups/, which is the quick way on a common
    // disk.
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=64m"), QStringLiteral("tmpfs"), backupsPath});
    QVERIFY(mount.waitForFinished(30000));
    // Even root may be refused this, for example in a container. The row is then skipped and does
    // not count as failed.
    if (mount.exitCode() != 0)
        QSKIP("no tmpfs can be mounted here");
    // Runs on each way out of the function, also after a failed check, since a folder with
    // something mounted on it cannot be removed with the temporary root. The lazy form works even
    // while a background packing still has files open there.
    const auto unmount = qScopeGuard([&]() { QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), backupsPath}); });
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")}, killAt);
    if (!killAt.isEmpty()) {
        QVERIFY(r.crashed);
        const Run start = runUpdater({QStringLiteral("--recover")});
        QCOMPARE(start.exitCode, 0);
        QVERIFY2(start.log.contains(QStringLiteral("\nThe installation is whole.")), qPrintable(start.log));
    } else {
        QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
        // The line is looked for in the uncut run, because a run that was cut may have ended
        // before writing it.
        QVERIFY2(r.log.contains(QStringLiteral("is on another file system")), qPrintable(r.log));
    }
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
    }
    // After a cut the packing goes on behind the service's start, which has already returned, so
    // the number of backups is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(backups().size(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(QDir(backupsPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), backups(), 60000);
    QCOMPARE(backupMarkers(), QStringList{kOld});
    // This folder lies in the root and so on the installation's own disk, where the listing of
    // Backups/ above would not show it. It too has to go in the end.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(root + QStringLiteral("/.velt.backups")), 60000);
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/.velt.stage")));
}

// Two things can lie side by side after a cut: a finished archive and the folder it was made from.
// The test makes sure that the archive is taken as the true one.
void TestVeltUpdater::cutBackupRemoval()
{
    // Cut off after the backup archive was renamed whole, while its folder was being removed:
    // the folder is less than the archive, and the archive stays as it was.
    makeRoot();
    makeArchive(kNew);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")}, "compressed");
    QVERIFY(r.crashed);
    QCOMPARE(backups().size(), 1);
    const QString archive = root + QStringLiteral("/Backups/") + backups().first();
    // The folder's name follows from the archive's: velt-x.tbz2 belongs to .velt-x.tbz2.d.
    const QString holding = root + QStringLiteral("/Backups/.") + backups().first() + QStringLiteral(".d");
    QVERIFY(QFileInfo(holding).isDir());
    const QByteArray before = FileBytes::read(archive);
    // With libs/ gone the folder holds less than the archive. Packing it again would replace a
    // complete backup with one that lacks a package.
    QVERIFY(QDir(holding + root + QStringLiteral("/libs")).removeRecursively()); // the cut removal's part

    const Run start = runUpdater({QStringLiteral("--recover")});
    QCOMPARE(start.exitCode, 0);
    QVERIFY2(start.log.contains(QStringLiteral("the removal of %1 is finished").arg(holding)), qPrintable(start.log));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(holding), 120000);
    QCOMPARE(backups().size(), 1);
    // Compared byte by byte: an archive packed anew could have the right name and still a
    // different content.
    QCOMPARE(FileBytes::read(archive), before);
    QCOMPARE(backupMarkers(), QStringList{kOld});
}

// The two rows are opposites: a start that reports success while the server is down, and one that
// reports an error while the server is up.
void TestVeltUpdater::checkedStart_data()
{
    QTest::addColumn<bool>("backOnOld");
    QTest::newRow("daemon forks and dies on the new revision") << true;
    QTest::newRow("start says already running, the server runs") << false;
}

void TestVeltUpdater::checkedStart()
{
    // Only the service's status tells whether the server came up: a start that returned 0
    // while the daemon died is switched back, an "already running" (255) is no failure.
    QFETCH(bool, backOnOld);
    makeRoot();
    makeArchive(kNew);
    if (backOnOld) {
        QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"), kDiesOnNew, true));
    } else {
        // The status answer comes first and ends the script, so what follows deals with stop and
        // start. Each start returns 255 although status keeps saying that the server runs.
        QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                                 "#!/bin/sh\nR=\"$(dirname \"$0\")\"\n" + kRunningStatus
                                     + "echo \"$1\" >> \"$R/init-calls\"\n[ \"$1\" = start ] && exit 255\nexit 0\n",
                                 true));
    }
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    if (backOnOld) {
        // The start returned 0, so the server might just be slow, and the run waits out its full
        // time before it gives up.
        QVERIFY2(r.log.contains(QStringLiteral("The server is not running 3 s after its start.")), qPrintable(r.log));
        QVERIFY(r.log.contains(QStringLiteral("\nRestored libs/ from the backup\n")));
        QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nstart\nstop\nstart\n"));
        verifyUntouched();
        // Going back takes the old folders out of the backup again, so nothing is left there to be
        // shown as one.
        QCOMPARE(backups(), QStringList());
        QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("switched back"));
    } else {
        QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
        QVERIFY(r.log.contains(QStringLiteral("The server was started by another (exit code 255 of the start): it runs.")));
        for (const QString& p : kPackages)
            QCOMPARE(installed(p), kNew);
        QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("installed"));
    }
    // The revision in the outcome is the one that was asked for, also after the switch back, when
    // kOld is installed. Likewise "running" speaks of the server as it is at the end, on whichever
    // revision.
    QCOMPARE(outcome().value(QStringLiteral("revision")), kNew);
    QCOMPARE(outcome().value(QStringLiteral("running")), QStringLiteral("yes"));
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
}

void TestVeltUpdater::diesAfterStart_data()
{
    QTest::addColumn<QByteArray>("diesAfter"); // seconds; empty: the start itself fails
    QTest::addColumn<QString>("why");
    // With a settle time of 15 s both deaths, after 3 s and after 10 s, fall inside it. A single
    // look right after the start would miss them.
    QTest::newRow("dies 3 s after its start") << QByteArray("3") << QStringLiteral("The server stopped running");
    QTest::newRow("dies 10 s after its start") << QByteArray("10") << QStringLiteral("The server stopped running");
    QTest::newRow("start fails outright") << QByteArray() << QStringLiteral("The server's start failed and the server is not running.");
}

// The script of this test answers status by the clock, so a server can be up at first and down a
// few seconds later without a real process.
void TestVeltUpdater::diesAfterStart()
{
    // A server that says it runs and dies at its first work is switched back; one whose start
    // fails is judged at once, not after the time a slow start may take.
    QFETCH(QByteArray, diesAfter);
    QFETCH(QString, why);
    makeRoot();
    makeArchive(kNew);
    // Replaces the settings as a whole, so the paths to sudo and to the script have to be given
    // again. The 60 s are the time allowed for coming up, the 15 s the time it then has to stay
    // up.
    QVERIFY(FileBytes::write(root + QStringLiteral("/velt_server/Settings/keldrun.ini"),
                             "[Renewal]\nSudo=" + root.toUtf8() + "/sudo\nInitScript=" + root.toUtf8() + "/keldrundaemon\n"
                             "StartCheckSeconds=60\nStartSettleSeconds=15\n"));
    // A shell test that is true once diesAfter seconds have passed since the noted start: with 10
    // the server runs at second 9 and is down at second 10. For the empty row "true" makes it down
    // from the beginning.
    const QByteArray dead = diesAfter.isEmpty() ? QByteArray("true") : "[ $(( $(date +%s) - $(cat \"$R/start.time\") )) -ge " + diesAfter + " ]";
    // NEW is worked out anew at each call from the server's marker. Once the old folders are back
    // it is 0, the time no longer counts, and status says running for good. Each start writes its
    // time, so the age is that of the latest one.
    QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                             "#!/bin/sh\nR=\"$(dirname \"$0\")\"\nNEW=0\n"
                             "[ \"$(cat \"$R/velt_server/marker.txt\")\" = 101 ] && NEW=1\n"
                             "if [ \"$1\" = status ]; then\n"
                             "  [ $NEW = 1 ] && " + dead + " && { echo 'is installed and not running.'; exit 0; }\n"
                             "  echo 'is installed and running.'; exit 0\nfi\n"
                             "echo \"$1\" >> \"$R/init-calls\"\n[ \"$1\" = start ] && date +%s > \"$R/start.time\"\n"
                             + QByteArray(diesAfter.isEmpty() ? "[ \"$1\" = start ] && [ $NEW = 1 ] && exit 1\n" : "") + "exit 0\n",
                             true));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY2(r.log.contains(why), qPrintable(r.log));
    // The line with the full 60 s would mean that the run had waited the whole time allowed for
    // coming up, although the start itself had already failed or the server had been seen to go
    // down.
    QVERIFY2(!r.log.contains(QStringLiteral("The server is not running 60 s after its start.")), qPrintable(r.log));
    QVERIFY(r.log.contains(QStringLiteral("\nRestored libs/ from the backup\n")));
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nstart\nstop\nstart\n"));
    verifyUntouched();
    QCOMPARE(backups(), QStringList());
    QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("switched back"));
    QCOMPARE(outcome().value(QStringLiteral("running")), QStringLiteral("yes"));
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
    // Exit code 3 stands for an update that was switched back.
    QCOMPARE(r.exitCode, 3);
}

void TestVeltUpdater::olderRevision_data()
{
    QTest::addColumn<bool>("asked");
    QTest::newRow("refused unless asked") << false;
    QTest::newRow("installed when asked") << true;
}

void TestVeltUpdater::olderRevision()
{
    // Revision 99 over 100: going back is done only when the settings ask for it; the backup is
    // named by the revision it holds.
    QFETCH(bool, asked);
    makeRoot();
    const QString older = QStringLiteral("99");
    makeArchive(older);
    // The key is added behind the existing settings, which are kept because the run needs the
    // paths in them.
    if (asked)
        QVERIFY(FileBytes::write(root + QStringLiteral("/velt_server/Settings/keldrun.ini"),
                                 FileBytes::read(root + QStringLiteral("/velt_server/Settings/keldrun.ini")) + "AllowOlderRevision=true\n"));
    const Run r = runUpdater({QLatin1Char('-') + older, QStringLiteral("-without_x")});
    if (!asked) {
        // The revisions have to be compared as numbers. As texts "99" would sort after "100" and
        // pass for the newer one.
        QVERIFY2(r.log.contains(QStringLiteral("ERROR OLDER REVISION! Revision 99 is older than the installed 100: nothing is installed")),
                 qPrintable(r.log));
        // A refusal of this kind has a code of its own, 5, apart from that of an archive that
        // failed its check.
        QCOMPARE(r.exitCode, 5);
        verifyUntouched();
        QCOMPARE(backups(), QStringList());
        QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("refused"));
        // The refused row ends here. What follows holds for the update that was asked for.
        return;
    }
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    QCOMPARE(r.exitCode, 0);
    for (const QString& p : kPackages)
        QCOMPARE(installed(p), older);
    QCOMPARE(backups().size(), 1);
    QVERIFY2(backups().first().startsWith(QStringLiteral("velt-100-i686-")), qPrintable(backups().first()));
    QCOMPARE(backupMarkers(), QStringList{kOld});
}

// All three cuts lie between the commit and the restart: the new packages are in place, and nobody
// has seen the server run on them yet.
void TestVeltUpdater::failingRevisionCutBeforeStart_data()
{
    QTest::addColumn<QByteArray>("killAt");
    QTest::newRow("cut after the commit") << QByteArray("committed");
    QTest::newRow("cut after the old folders were kept") << QByteArray("kept");
    QTest::newRow("cut after the stage was dropped") << QByteArray("dropped");
}

void TestVeltUpdater::failingRevisionCutBeforeStart()
{
    // Cut off between the switch and the restart, on a revision whose daemon dies: the service
    // starts (recovery, then the init script's start), the run after it sees the server down
    // and goes back to the old folders, and starts the server on them.
    QFETCH(QByteArray, killAt);
    makeRoot();
    makeArchive(kNew);
    // With this script a start reports success, but on the new revision the server is then found
    // to be down.
    QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"), kDiesOnNew, true));
    const Run killed = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")}, killAt);
    QVERIFY(killed.crashed);
    const Run start = runUpdater({QStringLiteral("--recover")});
    QCOMPARE(start.exitCode, 0);
    // The switch was committed, so the recovery leaves the new packages in place. It cannot know
    // whether they work, and it keeps the journal for the run that will look after the start.
    QVERIFY2(start.log.contains(QStringLiteral("Revision 101 has not yet been seen to start")), qPrintable(start.log));
    // The test does the second half of a service start itself: after the recovery the init script
    // starts the server.
    QVERIFY(QProcess::execute(root + QStringLiteral("/keldrundaemon"), {QStringLiteral("start")}) == 0);
    // A run in the background does the rest, and the end of the journal is the sign that it has
    // finished with the packages. The check of the folders right after this line depends on that
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")), 120000);
    verifyUntouched();
    // The first stop comes from the run that was cut, the first start from this test, and the
    // second pair from the way back to the old folders.
    QTRY_COMPARE_WITH_TIMEOUT(FileBytes::read(root + QStringLiteral("/init-calls")), QByteArray("stop\nstart\nstop\nstart\n"), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(outcome().value(QStringLiteral("outcome")), QStringLiteral("switched back"), 60000);
    QCOMPARE(backups(), QStringList());
}

void TestVeltUpdater::serviceStartDuringDowntime_data()
{
    QTest::addColumn<QByteArray>("waitSeconds"); // the service start's wait for the update
    QTest::addColumn<QByteArray>("noted");       // its exit code, then velt_server and libs as it left
    // With 120 s to wait the recovery outlasts the update and ends with 0. By then both packages
    // are on 101, so the daemon may start.
    QTest::newRow("waits for the update to start the server") << QByteArray("120") << QByteArray("0 101 101");
    // One second runs out while the stop is still waiting for the recovery. The switch comes after
    // the stop, so both packages are still on 100, and the code 3 keeps the daemon from starting.
    QTest::newRow("refuses when the update keeps the server down") << QByteArray("1") << QByteArray("3 100 100");
}

void TestVeltUpdater::serviceStartDuringDowntime()
{
    // A watchdog starts the service right after the update stopped it: the service start's
    // recovery does not let the daemon start on packages being switched. The stand-in stop
    // waits up to 5 s for it to end.
    QFETCH(QByteArray, waitSeconds);
    QFETCH(QByteArray, noted);
    makeRoot();
    makeArchive(kNew);
    // The stop starts the recovery in the background and looks for its result 50 times, 0.1 s
    // apart. The result is written under another name and then renamed, so the loop cannot meet a
    // half-written file. With the long wait the loop runs out after about 5 s, and the update goes
    // on while the recovery is still waiting.
    QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                             "#!/bin/sh\nR=\"$(dirname \"$0\")\"\n" + kRunningStatus + "echo \"$1\" >> \"$R/init-calls\"\n"
                             "if [ \"$1\" = stop ]; then\n"
                             "  ( VELTUPDATER_START_WAIT_S=" + waitSeconds + " \"$R/Updates/VeltUpdater\" --recover >/dev/null 2>&1; c=$?;"
                             " echo \"$c $(cat \"$R/velt_server/marker.txt\") $(cat \"$R/libs/marker.txt\")\" > \"$R/watchdog.tmp\";"
                             " mv \"$R/watchdog.tmp\" \"$R/watchdog\" ) &\n"
                             "  i=0; while [ ! -f \"$R/watchdog\" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done\nfi\nexit 0\n",
                             true));
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    // In the row with the long wait the recovery ends on its own, perhaps after the updater, so
    // its file is waited for.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(root + QStringLiteral("/watchdog")), 60000);
    QCOMPARE(FileBytes::read(root + QStringLiteral("/watchdog")).trimmed(), noted);
    for (const QString& p : kPackages) {
        QCOMPARE(installed(p), kNew);
        verifyWhole(p);
    }
}

// One of the two runs meets the other's lock. What counts is not which one does the update but
// that both programs are open again afterwards.
void TestVeltUpdater::twoRunsAtOnce()
{
    // The admin panel and the client both closed for an update: both come back, each after
    // its own run.
    makeRoot();
    makeArchive(kNew);
    // Started by hand, because the two have to be under way at the same time.
    QProcess admin;
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform plugin "offscreen" lets a program with windows run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    admin.setProcessEnvironment(env);
    client.setProcessEnvironment(env);
    admin.start(updates() + QStringLiteral("/VeltUpdater"), {QLatin1Char('-') + kNew, QStringLiteral("-admin")});
    client.start(updates() + QStringLiteral("/VeltUpdater"), {QLatin1Char('-') + kNew, QStringLiteral("-client")});
    // The exit codes are not compared, since it is not fixed which of the two runs gets the lock.
    QVERIFY(admin.waitForFinished(120000));
    QVERIFY(client.waitForFinished(120000));
    // The lines are sorted because either program may be first to write. The empty piece that
    // split() leaves after the last line break is taken out.
    const auto started = [&]() {
        QList<QByteArray> lines = FileBytes::read(root + QStringLiteral("/started")).split('\n');
        lines.removeAll(QByteArray());
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    QTRY_COMPARE_WITH_TIMEOUT(started(), (QList<QByteArray>{"MainWindow 101", "Morvane 101"}), 30000);
    // The server package is not in this list, because neither the client's run nor the panel's
    // updates it.
    for (const QString& p : {QStringLiteral("velt_admin"), QStringLiteral("velt_client"), QStringLiteral("libs")})
        QCOMPARE(installed(p), kNew);
}

void TestVeltUpdater::ownerAndModeKept()
{
    // Run as root on an installation of another user: the folders the switch puts in place
    // have the old folders' owner and mode, so the service of that user can write its state.
    if (::geteuid() != 0)
        QSKIP("changing owners needs root");
    makeRoot();
    makeArchive(kNew);
    // Plain numbers are enough for chown, so no account with these ids has to exist.
    const uint uid = 4242;
    const uint gid = 4343;
    const QString server = root + QStringLiteral("/velt_server");
    // Two folders that the archive does not bring. They have to be found again, with their owner
    // and mode, in the package that takes the old one's place.
    for (const QString& f : {QStringLiteral("Run"), QStringLiteral("Logs")})
        QVERIFY(QDir().mkpath(server + QLatin1Char('/') + f));
    QCOMPARE(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("%1:%2").arg(uid).arg(gid), root}), 0);
    // The modes set here, 750 and 700, differ from the usual 755, so a folder made anew with
    // default rights does not pass.
    QCOMPARE(::chmod(QFile::encodeName(server).constData(), 0750), 0);
    QCOMPARE(::chmod(QFile::encodeName(server + QStringLiteral("/Settings")).constData(), 0700), 0);
    QCOMPARE(::chmod(QFile::encodeName(server + QStringLiteral("/Run")).constData(), 0700), 0);
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    QCOMPARE(installed(QStringLiteral("velt_server")), kNew);
    // Uses lstat, which looks at the entry itself and not at what a link leads to. The mask drops
    // the bits for the file type: of 040750 the text keeps "750".
    const auto owner = [](const QString& path) {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return QStringLiteral("missing");
        return QStringLiteral("%1:%2 %3").arg(st.st_uid).arg(st.st_gid).arg(st.st_mode & 07777, 0, 8);
    };
    QCOMPARE(owner(server), QStringLiteral("4242:4343 750"));
    QCOMPARE(owner(server + QStringLiteral("/Settings")), QStringLiteral("4242:4343 700"));
    QCOMPARE(owner(server + QStringLiteral("/Run")), QStringLiteral("4242:4343 700"));
    // The mode of this folder was not set above. It is the 755 that a umask of 022 gives when the
    // folder is made.
    QCOMPARE(owner(server + QStringLiteral("/Logs")), QStringLiteral("4242:4343 755"));
    // What the archive brought belongs to the package's owner too.
    QCOMPARE(owner(server + QStringLiteral("/bin")).section(QLatin1Char(' '), 0, 0), QStringLiteral("4242:4343"));
    // For what the archive brought only the part before the blank is compared, the owner and
    // group, as the mode is the archive's own business.
    QCOMPARE(owner(server + QStringLiteral("/bin/new.txt")).section(QLatin1Char(' '), 0, 0), QStringLiteral("4242:4343"));
    // The run makes its log folder as root, yet the owner of the installation gets it.
    QCOMPARE(owner(updates() + QStringLiteral("/log")).section(QLatin1Char(' '), 0, 0), QStringLiteral("4242:4343"));
}

// The two rows reach the same end by different ways, and the outcome has to tell them apart.
void TestVeltUpdater::refusedArchiveStopsNothing_data()
{
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QString>("result");
    QTest::newRow("refused archive") << false << QStringLiteral("refused");
    QTest::newRow("unreadable archive") << true << QStringLiteral("unreadable");
}

// The archive is judged while the server still runs, so with a bad one there is no downtime at
// all.
void TestVeltUpdater::refusedArchiveStopsNothing()
{
    // Nothing will be installed: the running server is neither stopped nor restarted, and the
    // run's outcome says why.
    QFETCH(bool, truncate);
    QFETCH(QString, result);
    makeRoot();
    using namespace ArchiveCraft;
    QList<Entry> entries;
    for (const QString& p : kPackages)
        entries << fileEntry(p.toUtf8() + "/marker.txt", kNew.toUtf8()) << fileEntry(p.toUtf8() + "/bin/new.txt", QByteArray(4000, 'n'));
    // The cut archive gets no bad member: its damage alone has to be the reason.
    if (!truncate)
        entries << linkEntry("libs/up", "../../etc");
    QVERIFY(write(archivePath(kNew), QStringLiteral("tbz2"), entries));
    if (truncate) {
        QFile f(archivePath(kNew));
        QVERIFY(f.resize(f.size() / 2));
    }
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    QVERIFY(r.log.contains(QStringLiteral("\nError list:\n1. exitCode=")));
    // The script makes this file at its first stop or start, so a missing file shows that neither
    // was asked for.
    QVERIFY2(!QFileInfo::exists(root + QStringLiteral("/init-calls")), FileBytes::read(root + QStringLiteral("/init-calls")).constData());
    verifyUntouched();
    QCOMPARE(outcome().value(QStringLiteral("outcome")), result);
    QCOMPARE(outcome().value(QStringLiteral("revision")), kNew);
    // The run had nothing to do with the server, so it makes no statement about it. A key that is
    // missing from the outcome reads as an empty text.
    QCOMPARE(outcome().value(QStringLiteral("running")), QString());
}

// The rows go through each verdict of SettingBounds::read with 30 as the default, 1 as the least
// and 3600 as the most.
void TestVeltUpdater::settleSecondsBounds_data()
{
    QTest::addColumn<QByteArray>("line"); // the setting's line in [Renewal]; empty: none
    QTest::addColumn<qint64>("used");     // seconds
    QTest::addColumn<QString>("said");    // the run log's line; empty: nothing said
    const QString ini = QStringLiteral("velt_server/Settings/keldrun.ini: ");
    QTest::newRow("missing") << QByteArray() << qint64(30) << QString();
    QTest::newRow("45") << QByteArray("StartSettleSeconds=45") << qint64(45) << QString();
    // This row and the next show that both bounds belong to the range themselves: they are taken
    // as they are and nothing is logged.
    QTest::newRow("1, the least") << QByteArray("StartSettleSeconds=1") << qint64(1) << QString();
    QTest::newRow("3600, the most") << QByteArray("StartSettleSeconds=3600") << qint64(3600) << QString();
    QTest::newRow("0") << QByteArray("StartSettleSeconds=0") << qint64(30)
                       << ini + QStringLiteral("StartSettleSeconds = \"0\" is below the least of 1 s: 30 s are used.");
    QTest::newRow("negative") << QByteArray("StartSettleSeconds=-5") << qint64(30)
                              << ini + QStringLiteral("StartSettleSeconds = \"-5\" is below the least of 1 s: 30 s are used.");
    QTest::newRow("3601") << QByteArray("StartSettleSeconds=3601") << qint64(3600)
                          << ini + QStringLiteral("StartSettleSeconds = \"3601\" is above the most of 3600 s: 3600 s are used.");
    // This number still fits into 64 bits, so it is caught by the comparison with the most. The 30
    // digits of the next row do not fit and are told from words by the pattern for digits.
    QTest::newRow("absurd") << QByteArray("StartSettleSeconds=99999999999") << qint64(3600)
                            << ini + QStringLiteral("StartSettleSeconds = \"99999999999\" is above the most of 3600 s: 3600 s are used.");
    QTest::newRow("past any number") << QByteArray("StartSettleSeconds=123456789012345678901234567890") << qint64(3600)
                                     << ini + QStringLiteral("StartSettleSeconds = \"123456789012345678901234567890\" is above "
                                                             "the most of 3600 s: 3600 s are used.");
    QTest::newRow("words") << QByteArray("StartSettleSeconds=thirty") << qint64(30)
                           << ini + QStringLiteral("StartSettleSeconds = \"thirty\" is not a whole number: 30 s are used.");
    QTest::newRow("with its unit") << QByteArray("StartSettleSeconds=30s") << qint64(30)
                                   << ini + QStringLiteral("StartSettleSeconds = \"30s\" is not a whole number: 30 s are used.");
    QTest::newRow("a fraction") << QByteArray("StartSettleSeconds=2.5") << qint64(30)
                                << ini + QStringLiteral("StartSettleSeconds = \"2.5\" is not a whole number: 30 s are used.");
    // QSettings splits an unquoted value at its commas into a list. It is joined again for the
    // log, so the line shows "10,20" as it was written.
    QTest::newRow("a list") << QByteArray("StartSettleSeconds=10,20") << qint64(30)
                            << ini + QStringLiteral("StartSettleSeconds = \"10,20\" is not a whole number: 30 s are used.");
    // The key is there without a value, which is not the same as a missing key: the default is
    // used in both cases, but here the log says so.
    QTest::newRow("empty") << QByteArray("StartSettleSeconds=") << qint64(30)
                           << ini + QStringLiteral("StartSettleSeconds = \"\" is not a whole number: 30 s are used.");
}

void TestVeltUpdater::settleSecondsBounds()
{
    // A settle time nobody meant neither turns the start check off (0) nor holds the run for
    // years: the run log says what was set and what is used.
    QFETCH(QByteArray, line);
    QFETCH(qint64, used);
    QFETCH(QString, said);
    makeRoot();
    const QString ini = root + QStringLiteral("/velt_server/Settings/keldrun.ini");
    // In the row "missing" the line is empty and leaves just a blank line in the section.
    QVERIFY(FileBytes::write(ini, "[Renewal]\nSudo=" + root.toUtf8() + "/sudo\n" + line + "\n"));
    QSettings settings(ini, QSettings::IniFormat);
    // No row expects -1, so a call that left the number unset would be noticed.
    qint64 value = -1;
    // The same text is judged twice: here by the function alone, for the number, and below by the
    // built program, for the line in its log.
    SettingBounds::read(settings.value(QStringLiteral("Renewal/StartSettleSeconds")), 30, 1, 3600, &value);
    QCOMPARE(value, used);
    // No archive is made in this test. The run finds nothing to install but still reads its
    // settings and reports on them, and ends with exit 0.
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-without_x")});
    QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
    if (said.isEmpty())
        QVERIFY2(!r.log.contains(QStringLiteral("StartSettleSeconds")), qPrintable(r.log));
    else
        QVERIFY2(r.log.contains(QLatin1Char('\n') + said + QLatin1Char('\n')), qPrintable(r.log));
}

// A revision can fail in two ways here: its process ends, or it lives on without serving its port.
// The rows cover both, beside two that are kept.
void TestVeltUpdater::gatewayHandshake_data()
{
    QTest::addColumn<QByteArray>("daemon");   // the new revision's: "tls", "plain" or "closed"
    QTest::addColumn<int>("lives");           // seconds
    QTest::addColumn<int>("opensAfter");      // seconds before its port listens
    QTest::addColumn<int>("settle");          // StartSettleSeconds
    QTest::addColumn<int>("serversWait");     // DelayedStartTimeout of the supervisor
    QTest::addColumn<QString>("why");         // a line of the run log
    QTest::addColumn<QByteArray>("calls");    // of the init script, status aside
    // The port is chosen when the test runs, so the texts hold a %1 for it.
    const QString took = QStringLiteral("The server's gateway on port %1 takes a TLS handshake");
    const QString none = QStringLiteral("The server's gateway on port %1 took no TLS handshake within");
    const QByteArray keptCalls = "stop\nstart\n";
    const QByteArray diedCalls = "stop\nstart\nstop\nstart\n";
    // Whatever the new start started is stopped before the old one starts; so is a daemon that
    // runs without serving and holds the port.
    const QByteArray stoppedCalls = "stop\nstart\nstop\nstart\n";
    QTest::newRow("serves TLS") << QByteArray("tls") << 300 << 0 << 2 << 0 << took << keptCalls;
    // The port opens 4 s after the start, when the settle time of 1 s is already over. The 10 s
    // that the supervisor may wait for its servers give the handshake the time it needs.
    QTest::newRow("opens its gateway once its servers are in") << QByteArray("tls") << 300 << 4 << 1 << 10 << took << keptCalls;
    // The process ends after 3 s, inside the settle time of 6 s, so the loss of the process is
    // reported and not a missing handshake. The next row does the same with 10 s and 15 s.
    QTest::newRow("serves TLS, dies 3 s after its start")
        << QByteArray("tls") << 3 << 0 << 6 << 0 << QStringLiteral("The server stopped running") << diedCalls;
    QTest::newRow("serves TLS, dies 10 s after its start")
        << QByteArray("tls") << 10 << 0 << 15 << 0 << QStringLiteral("The server stopped running") << diedCalls;
    // The process lives for 300 s, longer than the test needs, so its status is good throughout
    // and the handshake alone can tell that it does not serve.
    QTest::newRow("runs, its gateway never opens") << QByteArray("closed") << 300 << 0 << 2 << 0 << none << stoppedCalls;
    QTest::newRow("runs, its port speaks no TLS") << QByteArray("plain") << 300 << 0 << 2 << 0 << none << stoppedCalls;
}

void TestVeltUpdater::gatewayHandshake()
{
    // Where the installed settings name the gateway's port, a revision is kept only once its
    // status said running for the settle time and the port then takes a TLS handshake; a
    // daemon that serves and then dies, or runs without serving, is switched back.
    QFETCH(QByteArray, daemon);
    QFETCH(int, lives);
    QFETCH(int, opensAfter);
    QFETCH(int, settle);
    QFETCH(int, serversWait);
    QFETCH(QString, why);
    QFETCH(QByteArray, calls);
    // A single stop and start means that the revision was kept. A second pair belongs to the way
    // back.
    const bool kept = calls == "stop\nstart\n";
    makeRoot();
    makeArchive(kNew);
    const quint16 port = TestPorts::tcp();
    // Makes a key and a certificate signed with it, good for two days. The traditional form names
    // the kind of key in the file, and the gateway program loads it as an RSA key.
    for (const QStringList& args : {QStringList{"genrsa", "-traditional", "-out", "gateway-key.pem", "2048"},
                                    QStringList{"req", "-x509", "-new", "-key", "gateway-key.pem", "-out", "gateway.pem",
                                                "-days", "2", "-subj", "/CN=localhost"}}) {
        QProcess openssl;
        openssl.setWorkingDirectory(root);
        openssl.start(QStringLiteral("openssl"), args);
        QVERIFY(openssl.waitForFinished(60000));
        QCOMPARE(openssl.exitCode(), 0);
    }
    // AdminPort is what makes the run try a handshake at all. StartCheckSeconds is the time
    // allowed for coming up, and the row's settle time is the time the server then has to stay up.
    QVERIFY(FileBytes::write(root + QStringLiteral("/velt_server/Settings/keldrun.ini"),
                             "[Base]\nAdminPort=" + QByteArray::number(port) + "\nDelayedStartTimeout="
                                 + QByteArray::number(serversWait) + "\n[Renewal]\nSudo=" + root.toUtf8()
                                 + "/sudo\nInitScript=" + root.toUtf8() + "/keldrundaemon\nStartCheckSeconds=30\n"
                                   "StartSettleSeconds=" + QByteArray::number(settle) + "\n"));
    // The old revision serves; the new one as the row says. Running is what /proc says of the
    // daemon's process (a zombie is dead).
    const QByteArray standIn = "\"" GATEWAY_STANDIN "\" " + QByteArray::number(port) + " \"$R/gateway.pem\" \"$R/gateway-key.pem\" ";
    // For "tls", 300 and 4 the command ends in "tls 300 4": serve for 300 s and open the port
    // after 4. For "closed" it is "sleep 300", a process that lives and listens on nothing.
    const QByteArray newDaemon = daemon == "closed" ? QByteArray("sleep ") + QByteArray::number(lives)
                                                    : standIn + daemon + ' ' + QByteArray::number(lives) + ' '
                                                          + QByteArray::number(opensAfter);
    // Each start notes the daemon's process id, and status and stop work on that id. In
    // /proc/<pid>/stat the state follows the name in brackets, so ") Z " finds a dead process that
    // has not been collected. The daemon's streams go to /dev/null, so it does not hold open a
    // pipe on which the caller may be waiting.
    QVERIFY(FileBytes::write(root + QStringLiteral("/keldrundaemon"),
                             "#!/bin/sh\nR=\"$(dirname \"$0\")\"\nP=$(cat \"$R/daemon.pid\" 2>/dev/null)\n"
                             "case \"$1\" in\n"
                             "status)\n"
                             "  if [ -n \"$P\" ] && [ -r /proc/$P/stat ] && ! grep -q ') Z ' /proc/$P/stat; then\n"
                             "    echo 'is installed and running.'\n"
                             "  else echo 'is installed and not running.'; fi; exit 0;;\n"
                             "stop) echo stop >> \"$R/init-calls\"; [ -n \"$P\" ] && kill $P 2>/dev/null; rm -f \"$R/daemon.pid\"; exit 0;;\n"
                             "start) echo start >> \"$R/init-calls\"\n"
                             "  if [ \"$(cat \"$R/velt_server/marker.txt\")\" = 101 ]; then\n"
                             "    " + newDaemon + " >/dev/null 2>&1 </dev/null &\n"
                             "  else\n"
                             "    " + standIn + "tls 300 >/dev/null 2>&1 </dev/null &\n"
                             "  fi\n"
                             "  echo $! > \"$R/daemon.pid\"; exit 0;;\n"
                             "esac\nexit 0\n",
                             true));
    // The last daemon outlives the updater by design. The guard ends it on each way out of the
    // test, and reads the id only then, so it gets the daemon started last.
    const auto stopDaemon = qScopeGuard([this] {
        const QByteArray pid = FileBytes::read(root + QStringLiteral("/daemon.pid")).trimmed();
        if (!pid.isEmpty())
            ::kill(pid.toInt(), SIGTERM);
    });
    const Run r = runUpdater({QLatin1Char('-') + kNew, QStringLiteral("-server")});
    // The text of the rows in which the server dies has no %1. arg() then leaves it as it is and
    // prints a warning.
    QVERIFY2(r.log.contains(why.arg(port)), qPrintable(r.log));
    QCOMPARE(FileBytes::read(root + QStringLiteral("/init-calls")), calls);
    QCOMPARE(outcome().value(QStringLiteral("running")), QStringLiteral("yes"));
    if (kept) {
        QVERIFY2(r.log.endsWith(QStringLiteral("\nDone!\nExit 0")), qPrintable(r.log));
        for (const QString& p : kPackages)
            QCOMPARE(installed(p), kNew);
        QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("installed"));
        QCOMPARE(r.exitCode, 0);
    } else {
        QVERIFY(r.log.contains(QStringLiteral("\nRestored libs/ from the backup\n")));
        // The old revision is kept by the same check.
        QVERIFY2(r.log.count(QStringLiteral("The server's gateway on port %1 takes a TLS handshake").arg(port)) == 1, qPrintable(r.log));
        verifyUntouched();
        QCOMPARE(outcome().value(QStringLiteral("outcome")), QStringLiteral("switched back"));
        QCOMPARE(r.exitCode, 3);
    }
    QVERIFY(!QFileInfo::exists(updates() + QStringLiteral("/.update.journal")));
}

// Builds a main() with a QCoreApplication, so the test itself needs no display. The moc output is
// included below because the class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestVeltUpdater)
#include "tst_veltupdater.moc"
