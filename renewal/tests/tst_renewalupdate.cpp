#include "renewal/archiveunpack.h"
#include "renewal/renewal.h"

#include "archivecraft.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(content);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

int run(const QString& program, const QStringList& args, const QString& dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

class Yes : public RenewalPrompter
{
public:
    Answer question(const QString&, const QString&) override { return RenewalPrompter::Yes; }
    void warning(const QString&, const QString&) override {}
    void information(const QString&) override {}
};

// Stand-in updater: records its arguments, one a line, beside itself.
const QByteArray kUpdaterScript = "#!/bin/sh\n"
                                  "d=$(dirname \"$0\")\n"
                                  "printf '%s\\n' \"$@\" > \"$d/args.tmp\" && mv \"$d/args.tmp\" \"$d/args.txt\"\n";

}  // namespace

Q_DECLARE_METATYPE(QList<ArchiveCraft::Entry>)

class TestRenewalUpdate : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void unpackUpdater();
    void unpackMissingArchive();
    void unpackWithoutUpdatesTree();
    void unpackRefused_data();
    void unpackRefused();
    void unpackLinkThroughFolder();
    void hostileEntries_data();
    void hostileEntries();
    void unpackRevisionWithSeparator();
    void refreshRefused_data();
    void refreshRefused();
    void startClient();
    void startClientMissing();
    void startServer();
    void startServerMissing();
    void questionToHandOver();
    void processStartCodes();
    void serverSwitch_data();
    void serverSwitch();
    void serverSwitchPaths();
    void idleProcessorsFromStat_data();
    void idleProcessorsFromStat();
    void skippedMembersCounted();
    void refreshOffCallersThread();

private:
    void prepare(Renewal& r)
    {
        QVERIFY(QDir(root()).mkpath(QStringLiteral("app")));
        QVERIFY(QDir(root()).mkpath(QStringLiteral("Updates")));
        r.setApplicationDir(root() + QStringLiteral("/app"));
        r.logs->folder = root();
        r.logs->fileName = QStringLiteral("update.log");
    }
    QString root() const { return tmp->path(); }
    QString log() const { return QString::fromUtf8(readAll(root() + QStringLiteral("/update.log"))); }
    // Packs src (relative names as given) into <root>/Updates/<archive> with tar itself.
    bool pack(const QString& archive, const QStringList& names, const QStringList& extra = {})
    {
        QStringList args{QStringLiteral("-cjPf"), root() + QStringLiteral("/Updates/") + archive,
                         QStringLiteral("-C"), root() + QStringLiteral("/src")};
        args << extra << names;
        return run(QStringLiteral("tar"), args) == 0;
    }

    QScopedPointer<QTemporaryDir> tmp;
};

void TestRenewalUpdate::init()
{
    tmp.reset(new QTemporaryDir);
    QVERIFY(tmp->isValid());
}

void TestRenewalUpdate::unpackUpdater()
{
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/VeltUpdater"), kUpdaterScript, true));
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/lib/libx.so.1"), "lib"));
    QVERIFY(writeFile(root() + QStringLiteral("/src/bin/Keldrun"), "server"));
    QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("Updates"), QStringLiteral("bin")}));
    // What the folder held before: the old updater is replaced, the rest stays.
    QVERIFY(writeFile(root() + QStringLiteral("/Updates/VeltUpdater"), "old", true));
    QVERIFY(writeFile(root() + QStringLiteral("/Updates/log/log-1"), "run"));

    QVERIFY(r.UpdateUpdater(QStringLiteral("574")));
    QCOMPARE(readAll(root() + QStringLiteral("/Updates/log/log-1")), QByteArray("run"));
    QVERIFY(QFile::exists(root() + QStringLiteral("/Updates/velt-574-i686.tbz2")));
    QCOMPARE(QDir(root() + QStringLiteral("/Updates")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("lib"), QStringLiteral("log")}));
    QCOMPARE(readAll(root() + QStringLiteral("/Updates/VeltUpdater")), kUpdaterScript);
    QVERIFY(QFileInfo(root() + QStringLiteral("/Updates/VeltUpdater")).isExecutable());
    QCOMPARE(readAll(root() + QStringLiteral("/Updates/lib/libx.so.1")), QByteArray("lib"));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/bin")));  // only the Updates tree
    QVERIFY(log().contains(QStringLiteral("Updates/VeltUpdater")));  // tar's list of names
}

void TestRenewalUpdate::unpackMissingArchive()
{
    Renewal r;
    prepare(r);
    QVERIFY(!r.UpdateUpdater(QStringLiteral("574")));
    QVERIFY2(log().contains(QStringLiteral("ERROR UNTAR! File: \"velt-574-i686.tbz2\"\nexitCode=")), qPrintable(log()));
}

void TestRenewalUpdate::unpackWithoutUpdatesTree()
{
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/src/bin/Keldrun"), "server"));
    QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("bin")}));
    QVERIFY(!r.UpdateUpdater(QStringLiteral("574")));
    QVERIFY(log().contains(QStringLiteral("ERROR UNTAR! File: \"velt-574-i686.tbz2\"\nexitCode=2")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/bin")));
}

void TestRenewalUpdate::unpackRefused_data()
{
    QTest::addColumn<QString>("storedAs");  // name the second file gets inside the archive
    QTest::addColumn<bool>("asLink");       // stored as a symbolic link pointing there instead
    QTest::newRow("dot dot") << "Updates/../../evil" << false;
    QTest::newRow("dot dot at the end") << "Updates/a/.." << false;
    QTest::newRow("absolute") << "%ROOT%/Updates/evil" << false;
    QTest::newRow("absolute outside") << "%ROOT%/evil" << false;
    QTest::newRow("link to absolute") << "%ROOT%/outside" << true;
    QTest::newRow("link climbing out") << "../../outside" << true;
}

void TestRenewalUpdate::unpackRefused()
{
    QFETCH(QString, storedAs);
    QFETCH(bool, asLink);
    storedAs.replace(QStringLiteral("%ROOT%"), root());
    Renewal r;
    prepare(r);
    QVERIFY(QDir(root()).mkpath(QStringLiteral("outside")));
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/VeltUpdater"), kUpdaterScript, true));
    QStringList extra;
    if (asLink) {
        QVERIFY(QFile::link(storedAs, root() + QStringLiteral("/src/Updates/evil")));
    } else {
        QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/evil"), "evil"));
        extra << QStringLiteral("--transform=s,^Updates/evil$,%1,").arg(storedAs);
    }
    QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("Updates/VeltUpdater"), QStringLiteral("Updates/evil")}, extra));

    QVERIFY(!r.UpdateUpdater(QStringLiteral("574")));
    QVERIFY2(log().contains(QStringLiteral("Refused update archive \"velt-574-i686.tbz2\"")), qPrintable(log()));
    QVERIFY(log().contains(asLink ? QStringLiteral("the link \"Updates/evil\"") : QStringLiteral("the entry \"%1\"").arg(storedAs)));
    // Nothing at all was unpacked.
    QVERIFY(!QFile::exists(root() + QStringLiteral("/Updates/VeltUpdater")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/evil")));
    QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/Updates/evil")));
}

// A link inside the tree followed by a member through that link: nothing lands outside.
void TestRenewalUpdate::unpackLinkThroughFolder()
{
    Renewal r;
    prepare(r);
    QVERIFY(QDir(root()).mkpath(QStringLiteral("outside")));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("src/Updates")));
    QVERIFY(QFile::link(QStringLiteral("sub/../../../outside"), root() + QStringLiteral("/src/Updates/lnk")));
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/pwn"), "pwn"));
    QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("Updates/lnk"), QStringLiteral("Updates/pwn")},
                 {QStringLiteral("--transform=s,^Updates/pwn$,Updates/lnk/pwn,")}));
    QVERIFY(!r.UpdateUpdater(QStringLiteral("574")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/outside/pwn")));
}

void TestRenewalUpdate::hostileEntries_data()
{
    using namespace ArchiveCraft;
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("why"); // part of the log line of a refusal

    Entry quotedOwner = linkEntry("Updates/evil", "/etc");
    quotedOwner.owner = "x\" y \"Updates/ok\" -> \"lib";
    QTest::newRow("quote in the owner, link outside") << QList<Entry>{quotedOwner} << false
                                                      << "the link \"Updates/evil\" points outside";
    QTest::newRow("link to an absolute path") << QList<Entry>{linkEntry("Updates/evil", "/etc")} << false
                                              << "the link \"Updates/evil\" points outside";
    QTest::newRow("link climbing out") << QList<Entry>{linkEntry("Updates/evil", "../../outside")} << false
                                       << "points outside its folder (../../outside)";
    QTest::newRow("hard link climbing out") << QList<Entry>{linkEntry("Updates/h", "../etc/passwd", Entry::HardLink)}
                                            << false << "the link \"Updates/h\" points outside";
    QTest::newRow("hard link absolute") << QList<Entry>{linkEntry("Updates/h", "/etc/passwd", Entry::HardLink)} << false
                                        << "the link \"Updates/h\" points outside";
    QTest::newRow("device") << QList<Entry>{specialEntry("Updates/null", Entry::CharDevice)} << false
                            << "is a device, pipe or socket";
    QTest::newRow("pipe") << QList<Entry>{specialEntry("Updates/pipe", Entry::Fifo)} << false << "is a device, pipe or socket";
    // Entries the refresh does not write are checked all the same.
    QTest::newRow("file through an archive link")
        << QList<Entry>{linkEntry("velt_client/up", ".."), fileEntry("velt_client/up/evil")} << false
        << "would be written through the link \"velt_client/up\"";
    QTest::newRow("link through an archive link")
        << QList<Entry>{folderEntry("velt_client/sub/deep/"), linkEntry("velt_client/sub/deep/up", "../.."),
                        linkEntry("velt_client/esc", "sub/deep/up/../..")}
        << false << "points through the link \"velt_client/sub/deep/up\"";
    // The check and the writer see one spelling: any other is refused, written or skipped.
    QTest::newRow("link named with //, then a link out through its plain name")
        << QList<Entry>{folderEntry("velt_client/a/b/c/d/"), linkEntry("velt_client/a/b/c/d//up", "../.."),
                        linkEntry("velt_client/Settings", "a/b/c/d/up/../../../..")}
        << false << "is not spelled as it is written";
    QTest::newRow("a link as the outcome, named with ./")
        << QList<Entry>{linkEntry("./Updates/.update.outcome", "VeltUpdater")} << false << "is not spelled as it is written";
    QTest::newRow("a file named with /./") << QList<Entry>{fileEntry("Updates/./x")} << false << "is not spelled as it is written";
    QTest::newRow("a file named with //") << QList<Entry>{fileEntry("Updates//x")} << false << "is not spelled as it is written";
    QTest::newRow("a link target with a trailing /") << QList<Entry>{linkEntry("velt_client/l", "a/")} << false
                                                     << "has a target not spelled as it resolves";
    QTest::newRow("quote and line break in a name") << QList<Entry>{fileEntry("Updates/a\"b\n -> c")} << true << QString();
    // Above what a path may hold on disk, and each step walked on every check: refused at once.
    QTest::newRow("a name of thousands of steps") << QList<Entry>{fileEntry("Updates/" + QByteArray(64000, 'a').replace("aa", "a/") + "x")}
                                                  << false << "is longer than";
    QTest::newRow("a link target of thousands of steps")
        << QList<Entry>{linkEntry("velt_client/l", QByteArray(20000, 'a').replace("aa", "a/") + "x")} << false << "is longer than";
    QTest::newRow("a step longer than a file name") << QList<Entry>{fileEntry("Updates/" + QByteArray(300, 'n'))} << false
                                                    << "is longer than";
    // The updater's own state in this folder: a journal or outcome from an archive would be read
    // by the next run as its own, a folder of that name would block it.
    QTest::newRow("a file as the journal")
        << QList<Entry>{fileEntry("Updates/.update.journal", "phase=switch\nrevision=574\nbackup=/\n")} << false
        << "the updater's own";
    QTest::newRow("a folder as the outcome") << QList<Entry>{folderEntry("Updates/.update.outcome/")} << false << "the updater's own";
    QTest::newRow("a file as the lock") << QList<Entry>{fileEntry("Updates/.update.lock", "down")} << false << "the updater's own";
    QTest::newRow("a file in the log folder") << QList<Entry>{fileEntry("Updates/log/log-2099-01-01-000000", "x")} << false
                                              << "the updater's own";
    QTest::newRow("a folder as the log folder") << QList<Entry>{folderEntry("Updates/log/")} << false << "the updater's own";
    // The updater writes its log and lock here: no link of any kind among these files.
    QTest::newRow("links inside") << QList<Entry>{fileEntry("Updates/lib/libx.so.1"), linkEntry("Updates/lib/libx.so", "libx.so.1"),
                                                  linkEntry("Updates/top", ".."), linkEntry("Updates/h", "Updates/lib/libx.so.1", Entry::HardLink)}
                                  << false << "the updates folder takes no links";
    QTest::newRow("files inside") << QList<Entry>{fileEntry("Updates/lib/libx.so.1"), folderEntry("Updates/plugins/"),
                                                  fileEntry("Updates/plugins/Renewal.qm")}
                                  << true << QString();
}

void TestRenewalUpdate::hostileEntries()
{
    QFETCH(QList<ArchiveCraft::Entry>, entries);
    QFETCH(bool, accepted);
    QFETCH(QString, why);
    Renewal r;
    prepare(r);
    entries.prepend(ArchiveCraft::fileEntry("Updates/VeltUpdater", kUpdaterScript));
    QVERIFY(ArchiveCraft::write(root() + QStringLiteral("/Updates/velt-574-i686.tbz2"), QStringLiteral("tbz2"), entries));

    QCOMPARE(r.UpdateUpdater(QStringLiteral("574")), accepted);
    QCOMPARE(QFile::exists(root() + QStringLiteral("/Updates/VeltUpdater")), accepted);
    if (!accepted) {
        QVERIFY2(log().contains(QStringLiteral("Refused update archive \"velt-574-i686.tbz2\"")), qPrintable(log()));
        QVERIFY2(log().contains(why), qPrintable(log()));
    }
}

// Archives whose Updates/ tree another reader would write elsewhere, or that would be written
// through what an earlier refresh left on disk.
void TestRenewalUpdate::refreshRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("a global header gives a link another path") << QStringLiteral("global-header") << QStringLiteral("global header");
    QTest::newRow("a plain member below a link on disk") << QStringLiteral("link-on-disk") << QStringLiteral("Updates/lnk is a link on disk");
    QTest::newRow("a hard link to a link") << QStringLiteral("hardlink-to-symlink") << QStringLiteral("which is no file of the archive");
    QTest::newRow("a file, then a link of that name, then a hard link to it as the log")
        << QStringLiteral("file-link-hardlink") << QStringLiteral("the updates folder takes no links");
    QTest::newRow("a file, then a link of that name, then a hard link to it in a package")
        << QStringLiteral("file-link-hardlink-package") << QStringLiteral("which is no file of the archive");
    QTest::newRow("a link as the lock file") << QStringLiteral("lock-link") << QStringLiteral("the updates folder takes no links");
    // The header walk took no data after a hard link; the archive library reads the size a pax
    // record gives it, so the block after it was a header to one and data to the other.
    QTest::newRow("a pax hard link with a size") << QStringLiteral("pax-hardlink-with-data")
                                                 << QStringLiteral("the link \"velt_client/h\" declares 512 bytes of data");
}

void TestRenewalUpdate::refreshRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    Renewal r;
    prepare(r);
    const QString outside = root() + QStringLiteral("/outside");
    QVERIFY(QDir(root()).mkpath(QStringLiteral("outside")));
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/VeltUpdater"), kUpdaterScript, true));
    if (kind == QLatin1String("global-header")) {
        QVERIFY(QFile::link(QStringLiteral("inside"), root() + QStringLiteral("/src/Updates/lnk")));
        QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("Updates")},
                     {QStringLiteral("--format=posix"), QStringLiteral("--pax-option=linkpath=") + outside}));
    } else if (kind == QLatin1String("link-on-disk")) {
        QVERIFY(QFile::link(outside, root() + QStringLiteral("/Updates/lnk")));
        QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/lnk/evil.txt"), "evil"));
        QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("Updates")}));
    } else if (kind == QLatin1String("file-link-hardlink")) {
        using namespace ArchiveCraft;
        QVERIFY(write(root() + QStringLiteral("/Updates/velt-574-i686.tbz2"), QStringLiteral("tbz2"),
                      {fileEntry("Updates/VeltUpdater", kUpdaterScript), fileEntry("Updates/a/b/f", "file"),
                       linkEntry("Updates/a/b/f", "../../../outside"), linkEntry("Updates/log", "Updates/a/b/f", Entry::HardLink)}));
    } else if (kind == QLatin1String("file-link-hardlink-package")) {
        using namespace ArchiveCraft;
        QVERIFY(write(root() + QStringLiteral("/Updates/velt-574-i686.tbz2"), QStringLiteral("tbz2"),
                      {fileEntry("Updates/VeltUpdater", kUpdaterScript), fileEntry("velt_client/a/b/f", "file"),
                       linkEntry("velt_client/a/b/f", "../../outside"),
                       linkEntry("velt_client/Settings", "velt_client/a/b/f", Entry::HardLink)}));
    } else if (kind == QLatin1String("pax-hardlink-with-data")) {
        // Written block by block: no writer makes such a member.
        const auto header = [](const QByteArray& name, char type, qint64 size, const QByteArray& link) {
            QByteArray b(512, '\0');
            b.replace(0, name.size(), name);
            b.replace(100, 7, "0000644");
            b.replace(108, 7, "0000000");
            b.replace(116, 7, "0000000");
            b.replace(124, 11, QByteArray::number(size, 8).rightJustified(11, '0'));
            b.replace(136, 11, "14000000000");
            b[156] = type;
            b.replace(157, link.size(), link);
            b.replace(257, 6, QByteArray("ustar\0", 6));
            b.replace(263, 2, "00");
            b.replace(148, 8, "        ");
            int sum = 0;
            for (char c : qAsConst(b))
                sum += uchar(c);
            b.replace(148, 7, QByteArray::number(sum, 8).rightJustified(6, '0') + '\0');
            return b;
        };
        const auto padded = [](QByteArray data) { return data + QByteArray(int((512 - data.size() % 512) % 512), '\0'); };
        const QByteArray record = "12 size=512\n";
        const QByteArray tar = header("Updates/VeltUpdater", '0', kUpdaterScript.size(), QByteArray()) + padded(kUpdaterScript)
                               + header("velt_client/a", '0', 1, QByteArray()) + padded("a")
                               + header("PaxHeader/h", 'x', record.size(), QByteArray()) + padded(record)
                               + header("velt_client/h", '1', 0, "velt_client/a")
                               + header("velt_client/hidden", '0', 0, QByteArray()) + QByteArray(1024, '\0');
        QVERIFY(writeFile(root() + QStringLiteral("/plain.tar"), tar));
        QProcess bzip;
        bzip.setStandardInputFile(root() + QStringLiteral("/plain.tar"));
        bzip.setStandardOutputFile(root() + QStringLiteral("/Updates/velt-574-i686.tbz2"));
        bzip.start(QStringLiteral("bzip2"), {QStringLiteral("-c")});
        QVERIFY(bzip.waitForFinished(30000));
        QCOMPARE(bzip.exitCode(), 0);
    } else if (kind == QLatin1String("lock-link")) {
        using namespace ArchiveCraft;
        QVERIFY(write(root() + QStringLiteral("/Updates/velt-574-i686.tbz2"), QStringLiteral("tbz2"),
                      {fileEntry("Updates/VeltUpdater", kUpdaterScript), fileEntry("Updates/plugins/x.qm", "qm"),
                       linkEntry("Updates/.update.lock", "plugins/x.qm")}));
    } else {
        using namespace ArchiveCraft;
        QVERIFY(write(root() + QStringLiteral("/Updates/velt-574-i686.tbz2"), QStringLiteral("tbz2"),
                      {fileEntry("Updates/VeltUpdater", kUpdaterScript), folderEntry("velt_client/a/b/"),
                       linkEntry("velt_client/a/b/s", "../../outside"),
                       linkEntry("velt_client/lnk", "velt_client/a/b/s", Entry::HardLink)}));
    }
    QVERIFY(!r.UpdateUpdater(QStringLiteral("574")));
    QVERIFY2(log().contains(QStringLiteral("Refused update archive \"velt-574-i686.tbz2\"")), qPrintable(log()));
    QVERIFY2(log().contains(why), qPrintable(log()));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFile::exists(root() + QStringLiteral("/Updates/VeltUpdater")));
    // Nothing of the unpacking is left behind.
    QCOMPARE(QDir(root() + QStringLiteral("/Updates")).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks), QStringList());
}

void TestRenewalUpdate::unpackRevisionWithSeparator()
{
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/VeltUpdater"), kUpdaterScript, true));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("Updates/velt-x")));
    QVERIFY(pack(QStringLiteral("velt-x/y-i686.tbz2"), {QStringLiteral("Updates")}));
    QVERIFY(!r.UpdateUpdater(QStringLiteral("x/y")));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/Updates/VeltUpdater")));
}

void TestRenewalUpdate::startClient()
{
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/Updates/VeltUpdater"), kUpdaterScript, true));
    QVERIFY(r.startUpdateClient(QStringLiteral("574"), QStringLiteral("-admin")));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(root() + QStringLiteral("/Updates/args.txt")), QByteArray("-574\n-admin\n"), 10000);
}

void TestRenewalUpdate::startClientMissing()
{
    Renewal r;
    prepare(r);
    QVERIFY(!r.startUpdateClient(QStringLiteral("574"), QStringLiteral("-client")));
    QVERIFY2(log().contains(QStringLiteral("ERROR! start VeltUpdater for client falled")), qPrintable(log()));

    // Present but not runnable.
    QVERIFY(writeFile(root() + QStringLiteral("/Updates/VeltUpdater"), kUpdaterScript, false));
    QVERIFY(!r.startUpdateClient(QStringLiteral("574"), QStringLiteral("-client")));
}

void TestRenewalUpdate::startServer()
{
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/Updates/VeltUpdater"), kUpdaterScript, true));
    QVERIFY(r.startUpdateServer(QStringLiteral("574.qt48")));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(root() + QStringLiteral("/Updates/args.txt")), QByteArray("-574.qt48\n-server\n"), 10000);
}

void TestRenewalUpdate::startServerMissing()
{
    Renewal r;
    prepare(r);
    QVERIFY(!r.startUpdateServer(QStringLiteral("574")));
    QVERIFY(log().contains(QStringLiteral("ERROR! start VeltUpdater for server falled\nScript:")));
}

// The whole client path: saved archive, question, refreshed updater, updater started.
void TestRenewalUpdate::questionToHandOver()
{
    Renewal r;
    prepare(r);
    Yes yes;
    r.setPrompter(&yes);
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/VeltUpdater"), kUpdaterScript, true));
    QVERIFY(pack(QStringLiteral("built.tbz2"), {QStringLiteral("Updates")}));
    const QByteArray archive = readAll(root() + QStringLiteral("/Updates/built.tbz2"));
    QVERIFY(QFile::remove(root() + QStringLiteral("/Updates/built.tbz2")));

    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << QStringLiteral("575") << archive;

    // Over a link that was not verified the archive is refused.
    r.sessionStarted(false);
    r.ExamineUpdateVersion();
    QVERIFY(!r.ExamineUpdateVersion_answer(answer));
    QVERIFY(!r.OnQuestionStartUpdate(QStringLiteral("-client"), false));
    QVERIFY(!QFile::exists(root() + QStringLiteral("/Updates/VeltUpdater")));

    r.sessionStarted(true);
    r.ExamineUpdateVersion();
    QVERIFY(r.ExamineUpdateVersion_answer(answer));
    QVERIFY(r.OnQuestionStartUpdate(QStringLiteral("-client"), false));
    QTRY_COMPARE_WITH_TIMEOUT(readAll(root() + QStringLiteral("/Updates/args.txt")), QByteArray("-575\n-client\n"), 10000);
}

void TestRenewalUpdate::processStartCodes()
{
    Renewal r;
    prepare(r);
    QCOMPARE(r.processStart(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out; echo err >&2")}), 0);
    QVERIFY(log().contains(QStringLiteral("\nout\n")));
    QVERIFY(!log().contains(QStringLiteral("err")));
    QCOMPARE(r.processStart(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo out2; echo err2 >&2; exit 3")}), 3);
    QVERIFY(log().contains(QStringLiteral("err2")));
    QVERIFY(!log().contains(QStringLiteral("out2")));
    QCOMPARE(r.processStart(root() + QStringLiteral("/no-such-program"), {}), -1);
    QVERIFY(log().contains(QStringLiteral("Cann't start")));
    // Input is closed, so a program that reads it does not wait forever.
    QCOMPARE(r.processStart2(QStringLiteral("cat"), {}, 60), 0);
}

void TestRenewalUpdate::serverSwitch_data()
{
    QTest::addColumn<bool>("start");
    QTest::addColumn<int>("scriptExit");
    QTest::addColumn<QString>("entry");
    QTest::newRow("start ok") << true << 0 << "Server start is made by command:\" %SUDO% %INIT% start - Ok!";
    QTest::newRow("start fails") << true << 1 << "Server start is made by command:\" %SUDO% %INIT% start\nERORR! The server is not started!";
    QTest::newRow("stop ok") << false << 0 << "Server stop is made by command:\" %SUDO% %INIT% stop - Ok!";
    QTest::newRow("stop fails") << false << 4 << "Server stop is made by command:\" %SUDO% %INIT% stop\nERORR! The server is not stopped!";
}

void TestRenewalUpdate::serverSwitch()
{
    QFETCH(bool, start);
    QFETCH(int, scriptExit);
    QFETCH(QString, entry);
    Renewal r;
    prepare(r);
    // Stand-in sudo runs its arguments; stand-in init script records what it was asked.
    const QString sudo = root() + QStringLiteral("/fake-sudo");
    const QString init = root() + QStringLiteral("/keldrundaemon");
    QVERIFY(writeFile(sudo, "#!/bin/sh\necho sudo >> \"$(dirname \"$0\")/calls.txt\"\nexec \"$@\"\n", true));
    QVERIFY(writeFile(init, QStringLiteral("#!/bin/sh\necho \"init $1\" >> \"$(dirname \"$0\")/calls.txt\"\nexit %1\n")
                                .arg(scriptExit).toUtf8(), true));
    r.setSudoProgram(sudo);
    r.setInitScript(init);

    const int code = start ? r.onServer() : r.offServer();
    QCOMPARE(code, scriptExit);
    QCOMPARE(readAll(root() + QStringLiteral("/calls.txt")),
             start ? QByteArray("sudo\ninit start\n") : QByteArray("sudo\ninit stop\n"));
    entry.replace(QStringLiteral("%SUDO%"), sudo).replace(QStringLiteral("%INIT%"), init);
    QVERIFY2(log().contains(entry), qPrintable(log()));
}

void TestRenewalUpdate::serverSwitchPaths()
{
    // The updater program points the switch at its sudo and init script.
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/fake-sudo"), "#!/bin/sh\nexec \"$@\"\n", true));
    QVERIFY(writeFile(root() + QStringLiteral("/init"), "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/called.txt\"\n", true));
    r.setSudoProgram(root() + QStringLiteral("/fake-sudo"));
    r.setInitScript(root() + QStringLiteral("/init"));
    QCOMPARE(r.offServer(), 0);
    QCOMPARE(readAll(root() + QStringLiteral("/called.txt")), QByteArray("stop\n"));

    Renewal d;
    QCOMPARE(d.sudoProgram(), QStringLiteral("sudo"));
    QCOMPARE(d.initScript(), QStringLiteral("/etc/init.d/keldrundaemon"));

    // A sudo that cannot be started is a failure, not a success.
    Renewal m;
    prepare(m);
    m.setSudoProgram(root() + QStringLiteral("/missing-sudo"));
    m.setInitScript(root() + QStringLiteral("/init"));
    QVERIFY(m.onServer() != 0);
    QVERIFY(log().contains(QStringLiteral("ERORR! The server is not started!")));
}

void TestRenewalUpdate::idleProcessorsFromStat_data()
{
    // Between the readings (user nice system idle iowait irq softirq steal guest guest_nice):
    // cpu0 busy 0, idle 100 (its 50 guest ticks are inside user already): 1 idle;
    // cpu1 busy 100, idle 0: 0; cpu2 busy 50, idle 40 + disk wait 10: 0.5;
    // cpu3 idle 50, stolen 50: 0.5.
    const QByteArray before = "cpu  400 0 300 2500 0 0 0 0 0 0\n"
                              "cpu0 100 0 100 800 0 0 0 0 0 0\n"
                              "cpu1 100 0 100 800 0 0 0 0 0 0\n"
                              "cpu2 100 0 100 800 0 0 0 0 0 0\n"
                              "cpu3 0 0 0 100 0 0 0 0 0 0\n"
                              "intr 12345 0 0\n";
    const QByteArray after = "cpu  600 0 400 2700 10 0 0 50 50 0\n"
                             "cpu0 100 0 100 900 0 0 0 0 50 0\n"
                             "cpu1 150 0 150 800 0 0 0 0 0 0\n"
                             "cpu2 125 0 125 840 10 0 0 0 0 0\n"
                             "cpu3 0 0 0 150 0 0 0 50 0 0\n"
                             "intr 12400 0 0\n";
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QVector<int>>("cpus");
    QTest::addColumn<double>("idle");
    QTest::newRow("all four") << before << after << QVector<int>{0, 1, 2, 3} << 2.0;
    QTest::newRow("idle one only") << before << after << QVector<int>{0} << 1.0;
    QTest::newRow("busy one only") << before << after << QVector<int>{1} << 0.0;
    QTest::newRow("disk wait is idle") << before << after << QVector<int>{2} << 0.5;
    QTest::newRow("stolen time is busy") << before << after << QVector<int>{3} << 0.5;
    QTest::newRow("not in the readings") << before << after << QVector<int>{7} << -1.0;
    QTest::newRow("no readings") << QByteArray() << QByteArray() << QVector<int>{0} << -1.0;
    QTest::newRow("no tick in between") << before << before << QVector<int>{0, 1} << 2.0;
}

// The threads of the unpacking and of the backup's compression: the idle share of this
// process's own processors, not the whole machine's load.
void TestRenewalUpdate::idleProcessorsFromStat()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QVector<int>, cpus);
    QFETCH(double, idle);
    QCOMPARE(idleProcessors(before, after, cpus), idle);
    const int n = usableProcessors();
    QVERIFY2(n >= 1 && n <= QThread::idealThreadCount(), qPrintable(QString::number(n)));
}

// Members a run does not write are still decompressed to be passed over: what they declare
// counts against the caps, and the member that passes them is refused at its header.
void TestRenewalUpdate::skippedMembersCounted()
{
    using namespace ArchiveCraft;
    const QString archive = root() + QStringLiteral("/skipped.tbz2");
    const QByteArray zeros(600 * 1024, '\0');
    QVERIFY(write(archive, QStringLiteral("tbz2"),
                  {fileEntry("Updates/VeltUpdater", kUpdaterScript), fileEntry("velt_server/zeros0", zeros),
                   fileEntry("velt_server/zeros1", zeros), fileEntry("velt_server/zeros2", zeros)}));
    QVERIFY(QDir(root()).mkpath(QStringLiteral("out")));
    UnpackRequest request;
    request.archivePath = archive;
    request.destination = root() + QStringLiteral("/out");
    request.wanted = [](const QString& top) { return top == QLatin1String("Updates"); };
    request.maxTotalSize = 1024 * 1024;
    QStringList seen;
    request.listed = [&seen](const ArchiveEntry& e) { seen << e.name; };
    const UnpackResult result = unpackChecked(request);
    QCOMPARE(int(result.outcome), int(UnpackResult::Refused));
    QCOMPARE(result.member, QStringLiteral("velt_server/zeros1"));
    QVERIFY2(result.cause.contains(QStringLiteral("declare %1 bytes, more than the 1048576 a whole archive may have")
                                       .arg(kUpdaterScript.size() + 2 * zeros.size())),
             qPrintable(result.cause));
    QCOMPARE(seen, (QStringList{QStringLiteral("Updates/VeltUpdater"), QStringLiteral("velt_server/zeros0"),
                                QStringLiteral("velt_server/zeros1")}));
}

// The caller's thread keeps serving its events while the archive is read: a timer due at once
// fires before the refresh returns.
void TestRenewalUpdate::refreshOffCallersThread()
{
    Renewal r;
    prepare(r);
    QVERIFY(writeFile(root() + QStringLiteral("/src/Updates/VeltUpdater"), kUpdaterScript, true));
    QVERIFY(pack(QStringLiteral("velt-574-i686.tbz2"), {QStringLiteral("Updates")}));
    bool served = false;
    QTimer::singleShot(0, this, [&served]() { served = true; });
    QVERIFY(r.UpdateUpdater(QStringLiteral("574")));
    QVERIFY(served);
    QCOMPARE(readAll(root() + QStringLiteral("/Updates/VeltUpdater")), kUpdaterScript);
}

QTEST_GUILESS_MAIN(TestRenewalUpdate)
#include "tst_renewalupdate.moc"
