// The update archive store as the supervisor runs it: a copy of the program in the server folder
// of a temporary installation root (root/velt_server/), so that its updates folder is root/Updates
// and its revision file root/velt_server/version.ini. Its supervisor link is the rig's admin hub;
// the test database holds an administrator and a plain user. The program runs with a file size
// limit of 64 KiB (SIGXFSZ ignored), the seam for a write that fails half way, as on a full disk.
//
// "No answer" is checked by order: a list request sent after the command must be answered, and
// nothing for the command may come before that answer.

#include "common/savednotices.h"
#include "common/tlog.h"
#include "servers/TkernelVELT_UPDATER/tkernelvelt_updater.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"
#include "testsupport/freeport.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <signal.h>
#include <sys/file.h>

namespace {

const QByteArray kList = QByteArrayLiteral("Get_LisdOvariros_from_Server_AdminVELTUpdater");
const QByteArray kDelete = QByteArrayLiteral("Delete_OneArchives_from_Server_AdminVELTUpdater");
const QByteArray kAdd = QByteArrayLiteral("Addition_OneArchives_from_Server_AdminVELTUpdater");
const int kWaitMs = 30000;
const qint64 kFileLimit = 64 * 1024;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Kills pid (SIGKILL) once it has written `bytes` more than when this was made (its "wchar" in
// /proc), from a thread of its own that watches without pause while the caller's event loop runs:
// the kill lands inside the large write that passes the mark.
class KillWhileWriting
{
public:
    KillWhileWriting(qint64 pid, qint64 bytes, int timeoutMs)
        : path(QStringLiteral("/proc/%1/io").arg(pid))
    {
        const qint64 start = written();
        if (start < 0)
            return;
        watcher = std::thread([this, pid, mark = start + bytes, timeoutMs] {
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < timeoutMs) {
                const qint64 now = written();
                if (now < 0)
                    return;
                if (now >= mark) {
                    ::kill(pid_t(pid), SIGKILL);
                    killed = true;
                    return;
                }
            }
        });
    }
    ~KillWhileWriting()
    {
        if (watcher.joinable())
            watcher.join();
    }
    bool watching() const { return watcher.joinable(); }
    bool done() const { return killed; }

private:
    qint64 written() const
    {
        QFile io(path);
        if (!io.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : io.readAll().split('\n')) {
            if (line.startsWith("wchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return -1;
    }

    QString path;
    std::thread watcher;
    std::atomic<bool> killed{false};
};

quint16 closedPort()
{
    return TestPorts::tcp();
}

} // namespace

// The store in its own installation root; ProgramRig holds the bus and the process.
class StoreRig : public ProgramRig
{
public:
    explicit StoreRig(const QString& tag)
        : ProgramRig(tag, QStringLiteral("TkernelVELT_UPDATER"))
    {
        QObject::connect(rig.admin, &TConnector::NewAction, &rig,
                         [this](QByteArray&, QByteArray&, QByteArray&, QColor& colour, int, TMyLocalSocket*) {
                             colours.append(colour);
                         });
    }

    QString root() const { return dir.filePath(QStringLiteral("root")); }
    QString serverDir() const { return root() + QStringLiteral("/velt_server"); }
    QString updates() const { return root() + QStringLiteral("/Updates"); }
    QString program() const { return serverDir() + QStringLiteral("/TkernelVELT_UPDATER"); }
    // The program's default ini, so that "-settings" without a path finds the same settings.
    QString storeIni() const { return serverDir() + QStringLiteral("/TkernelVELT_UPDATER.ini"); }

    // Writes the ini (database keys of db, then extra "Group/Key" values) and starts the copy with
    // arguments (default "-settings" and the ini); true once its supervisor link is up.
    bool startStore(const TestDatabase& db, const QMap<QString, QVariant>& extra = {},
                    const QStringList& arguments = {})
    {
        // A link of an earlier run must be gone first, or it would count as the new one.
        if (!QTest::qWaitFor([this] { return !BusRig::linkUp(rig.admin, serverName()); }, kWaitMs))
            return false;
        QDir().mkpath(serverDir());
        QDir().mkpath(updates());
        if (!QFile::exists(program())
            && !QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/TkernelVELT_UPDATER"), program()))
            return false;
        {
            QSettings s(storeIni(), QSettings::IniFormat);
            db.writeBaseKeys(s);
            s.sync();
        }
        rig.writeIni(storeIni(), QStringLiteral("TkernelVELT_UPDATER1"), QString(), extra, logDir());
        const QStringList args = arguments.isEmpty() ? QStringList{QStringLiteral("-settings"), storeIni()} : arguments;
        process.setProgram(QStringLiteral("/bin/bash"));
        process.setArguments(QStringList{QStringLiteral("-c"),
                                         QStringLiteral("trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\"")
                                             .arg(fileLimit > 0 ? QString::number(fileLimit / 1024) : QStringLiteral("unlimited")),
                                         program()}
                             + args);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        return BusRig::waitLinked(rig.admin, serverName(), kWaitMs);
    }

    // Sends the list request and returns the index of its answer (-1 when none came).
    int list(int userId)
    {
        const int from = rig.actions.size();
        send(kList, QByteArray(), userId);
        return waitAction(kList, from, kWaitMs);
    }

    // True when a list request sent now is answered and nothing for command came since from.
    bool nothingAnsweredSince(const QByteArray& command, int from, int userId)
    {
        const int at = list(userId);
        if (at < 0)
            return false;
        for (int i = from; i < at; ++i) {
            if (rig.actions.at(i).command == command)
                return false;
        }
        return true;
    }

    QString logText() const
    {
        QString text;
        QDirIterator it(logDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            text += QString::fromUtf8(readFile(it.next()));
        return text;
    }

    bool waitLog(const QString& text) const
    {
        return QTest::qWaitFor([&] { return logText().contains(text); }, kWaitMs);
    }

    // Every file and folder under the root but the server folder, with its content.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(serverDir()))
                continue;
            files.insert(path.mid(root().size() + 1), it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path));
        }
        return files;
    }

    QStringList leftovers() const
    {
        return QDir(updates()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(QRegularExpression(QStringLiteral("^\\.")));
    }

    // Empties the root but the server folder; makes the updates folder and the given entries
    // ("x/" a folder, "x" a file with its own name as content; paths relative to Updates/).
    void resetRoot(const QStringList& entries, bool updatesFolder = true)
    {
        for (const QFileInfo& fi : QDir(root()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (fi.absoluteFilePath() == serverDir())
                continue;
            if (fi.isDir())
                QDir(fi.absoluteFilePath()).removeRecursively();
            else
                QFile::remove(fi.absoluteFilePath());
        }
        if (updatesFolder)
            QDir().mkpath(updates());
        for (const QString& e : entries) {
            const QString path = QDir::cleanPath(updates() + QLatin1Char('/') + e);
            if (e.endsWith(QLatin1Char('/')))
                QDir().mkpath(path);
            else
                writeFile(path, QFileInfo(path).fileName().toUtf8());
        }
    }

    QList<QColor> colours;
    // The program's file size limit (0: none) from its next start.
    qint64 fileLimit = kFileLimit;
};

class TestVeltUpdaterStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCommandIsPlaced();

    void listing_data();
    void listing();
    void addition_data();
    void addition();
    void deletion_data();
    void deletion();
    void twoAdministratorsOnOneName_data();
    void twoAdministratorsOnOneName();
    void refusedToOthers_data();
    void refusedToOthers();
    void about();
    void quitFromAdministrator();
    void settingsAsLastArgument();
    void cutOffWritesRemovedAtStart();
    void killedMidAddition();
    void deadDatabase_data();
    void deadDatabase();

private:
    TestDatabase* tdb = nullptr;
    StoreRig* store = nullptr;
    int adminId = 0;
    int plainId = 0;
};

void TestVeltUpdaterStore::initTestCase()
{
    tdb = new TestDatabase();
    REQUIRE_TEST_DB(*tdb);
    adminId = TestBuild::addUser(tdb->db(), QStringLiteral("store_admin"), QStringLiteral("Adm-pass-1"), true);
    plainId = TestBuild::addUser(tdb->db(), QStringLiteral("store_user"), QStringLiteral("User-pass-1"), false);
    QVERIFY(adminId > 0 && plainId > 0);
    store = new StoreRig(QStringLiteral("vus"));
    QVERIFY(store->startStore(*tdb));
    QVERIFY(store->waitLog(QStringLiteral("Start TkernelVELT_UPDATER Ok!")));
}

void TestVeltUpdaterStore::cleanupTestCase()
{
    delete store;
    delete tdb;
}

void TestVeltUpdaterStore::listing_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QByteArray>("versionIni"); // null: no revision file
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("revision");
    QTest::addColumn<QByteArray>("outcomeNote");  // the updater's ".update.outcome"; null: none
    QTest::addColumn<QStringList>("lastRun");     // revision, outcome, running, UTC time, detail
    const QStringList kNoRun{QString(), QString(), QString(), QString(), QString()};

    QTest::newRow("missing updates folder: empty list, revision read") << false << QStringList() << QByteArray("[Base]\nrevision=1234\n")
                                                                  << QStringList() << QStringLiteral("1234")
                                                                  << QByteArray() << kNoRun;
    QTest::newRow("empty folder, no revision file") << true << QStringList() << QByteArray() << QStringList() << QString() << QByteArray() << kNoRun;
    QTest::newRow("revision file without the key") << true << QStringList{QStringLiteral("velt-1-i686.tbz2")}
                                                   << QByteArray("[Base]\nother=5\n")
                                                   << QStringList{QStringLiteral("velt-1-i686.tbz2")} << QString() << QByteArray() << kNoRun;
    // Character codes: 'A' 65 < 'L' 76 < 'b' 98 < 'v' 118; "i686" before "x86_64" ('i' 105 < 'x' 120).
    // Left out: every name holding "log", "version" or "VeltUpdater", dot files, folders.
    QTest::newRow("names filtered case-sensitively, folders and dot files left out")
        << true
        << QStringList{QStringLiteral("velt-5-x86_64.tbz2"), QStringLiteral("velt-5-i686.tbz2"), QStringLiteral("b.zip"),
                       QStringLiteral("Log.txt"), QStringLiteral("log.txt"), QStringLiteral("changelog"),
                       QStringLiteral("version.ini"), QStringLiteral("VeltUpdater"), QStringLiteral("VeltUpdater.qm"),
                       QStringLiteral("VeltUpdater.exe"), QStringLiteral(".hidden"), QStringLiteral("Archive_a"),
                       QStringLiteral("sub/"), QStringLiteral("sub/inner.tbz2")}
        << QByteArray("[Base]\nrevision=101.qt48\n")
        << QStringList{QStringLiteral("Archive_a"), QStringLiteral("Log.txt"), QStringLiteral("b.zip"),
                       QStringLiteral("velt-5-i686.tbz2"), QStringLiteral("velt-5-x86_64.tbz2")}
        << QStringLiteral("101.qt48") << QByteArray() << kNoRun;
    QTest::newRow("revision as UTF-8 text") << true << QStringList() << QByteArray("[Base]\nrevision=\xd1\x80\x37\n")
                                            << QStringList() << QString::fromUtf8("\xd1\x80\x37") << QByteArray() << kNoRun;
    // The last update went back to the old folders: the note is listed after the sizes.
    QTest::newRow("the last run's outcome") << true << QStringList{QStringLiteral("velt-101-i686.tbz2")}
                                            << QByteArray("[Base]\nrevision=100\n")
                                            << QStringList{QStringLiteral("velt-101-i686.tbz2")} << QStringLiteral("100")
                                            << QByteArray("revision=101\ntime=2026-12-28T01:02:03Z\noutcome=switched back\n"
                                                          "running=yes\ndetail=ERORR! The server is not started!\n")
                                            << QStringList{QStringLiteral("101"), QStringLiteral("switched back"), QStringLiteral("yes"),
                                                           QStringLiteral("2026-12-28T01:02:03Z"),
                                                           QStringLiteral("ERORR! The server is not started!")};
}

void TestVeltUpdaterStore::listing()
{
    QFETCH(bool, folder);
    QFETCH(QStringList, files);
    QFETCH(QByteArray, versionIni);
    QFETCH(QStringList, listed);
    QFETCH(QString, revision);
    QFETCH(QByteArray, outcomeNote);
    QFETCH(QStringList, lastRun);

    store->resetRoot(files, folder);
    if (!outcomeNote.isNull())
        QVERIFY(writeFile(store->updates() + QStringLiteral("/.update.outcome"), outcomeNote));
    const QString ini = store->serverDir() + QStringLiteral("/version.ini");
    QFile::remove(ini);
    if (!versionIni.isNull())
        QVERIFY(writeFile(ini, versionIni));

    const int at = store->list(plainId);
    QVERIFY(at >= 0);
    const RigAction& a = store->rig.actions.at(at);
    QCOMPARE(a.second, kList);
    QCOMPARE(a.id, plainId);
    QCOMPARE(store->colours.at(at), QColor(0, 0, 255, 255));
    QDataStream in(a.data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<QString> names; // count and names as one streamed list
    QString gotRevision;
    in >> names >> gotRevision;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(QStringList(names), listed);
    QCOMPARE(gotRevision, revision);
    // Then each listed archive's size and UTC time of change, in the same order; nothing after.
    qint32 count = -1;
    in >> count;
    QCOMPARE(count, qint32(listed.size()));
    for (const QString& name : listed) {
        QString detailName;
        qint64 size = -1;
        QDateTime changed;
        in >> detailName >> size >> changed;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(detailName, name);
        // resetRoot writes each file's own name into it.
        QCOMPARE(size, qint64(name.toUtf8().size()));
        const QFileInfo file(store->updates() + QLatin1Char('/') + name);
        QCOMPARE(changed.timeSpec(), Qt::UTC);
        QCOMPARE(changed, file.lastModified().toUTC());
    }
    // Then how the updater's last run ended; nothing after.
    QString tried, outcome, running, detail;
    QDateTime when;
    in >> tried >> outcome >> running >> when >> detail;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE((QStringList{tried, outcome, running, when.isValid() ? when.toUTC().toString(Qt::ISODate) : QString(), detail}), lastRun);
    // Then each listed archive's version, in the same order; nothing after.
    count = -1;
    in >> count;
    QCOMPARE(count, qint32(listed.size()));
    for (const QString& name : listed) {
        QString versionName;
        QByteArray version;
        in >> versionName >> version;
        QCOMPARE(versionName, name);
        QCOMPARE(version.size(), 32);
    }
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
}

void TestVeltUpdaterStore::addition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("existing"); // null: no file of that name before
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("answered"); // stored; else answered with the reason, nothing changed

    QTest::newRow("new archive") << QStringLiteral("velt-7-i686.tbz2") << pattern(40000) << QByteArray() << true << true;
    QTest::newRow("existing longer file replaced whole") << QStringLiteral("velt-7-i686.tbz2") << QByteArray("short")
                                                         << QByteArray(5000, 'x') << true << true;
    QTest::newRow("missing updates folder made") << QStringLiteral("velt-8-i686.tbz2") << pattern(100) << QByteArray()
                                                 << false << true;
    QTest::newRow("empty archive") << QStringLiteral("empty.tbz2") << QByteArray("") << QByteArray() << true << true;
    QTest::newRow("blanks and Cyrillic in the name") << QString::fromUtf8("\xd0\xb0\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2 1.zip")
                                                     << pattern(10) << QByteArray() << true << true;
    // 200,000 bytes pass the 65,536-byte file limit: the write stops half way.
    QTest::newRow("write failing half way keeps the old file") << QStringLiteral("velt-9-i686.tbz2") << pattern(200000)
                                                               << QByteArray("old archive") << true << false;
    QTest::newRow("write failing half way, no old file") << QStringLiteral("velt-9-i686.tbz2") << pattern(200000)
                                                         << QByteArray() << true << false;
    const char* const bad[] = {"", ".", "..", "../x", "a/b", "a\\b", "version.ini", "VeltUpdater", "VeltUpdater.qm",
                               "VeltUpdater.exe", "log.txt", "changelog", ".hidden", "a\nb.tbz2", "velt-1-i686.tbz2\r",
                               "\x1b[31mred.tbz2", "tab\t.tbz2", "nul\x01.tbz2", "del\x7f.tbz2"};
    for (const char* name : bad)
        QTest::newRow(qPrintable(QStringLiteral("refused name \"%1\"").arg(QString::fromLatin1(QByteArray(name).toPercentEncoding("/\\.[ ")))))
            << QString::fromLatin1(name) << QByteArray("payload") << QByteArray() << true << false;
    QTest::newRow("refused name over an existing updater") << QStringLiteral("VeltUpdater") << QByteArray("payload")
                                                           << QByteArray("the updater") << true << false;
}

void TestVeltUpdaterStore::addition()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, existing);
    QFETCH(bool, folder);
    QFETCH(bool, answered);

    // "a/" exists so that "a/b" could land in it, "../x" would land in the root.
    store->resetRoot(folder ? QStringList{QStringLiteral("a/")} : QStringList(), folder);
    const QString target = store->updates() + QLatin1Char('/') + name;
    if (!existing.isNull())
        QVERIFY(writeFile(target, existing));
    const QMap<QString, QByteArray> before = store->snapshot();

    const QByteArray request = stream11([&](QDataStream& s) { s << name << content; });
    const int from = store->rig.actions.size();
    store->send(kAdd, request, adminId);
    const int at = store->waitAction(kAdd, from, kWaitMs);
    QVERIFY(at >= 0);
    const RigAction& a = store->rig.actions.at(at);
    QCOMPARE(a.second, kAdd);
    QCOMPARE(a.id, adminId);
    QCOMPARE(store->colours.at(at), QColor(0, 0, 255, 255));
    QString echoed;
    QString why;
    QDataStream in(a.data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> echoed >> why;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(echoed, name);
    if (answered) {
        QCOMPARE(why, QString());
        QCOMPARE(readFile(target), content);
        QCOMPARE(QFileInfo(target).size(), qint64(content.size()));
    } else {
        QVERIFY(!why.isEmpty());
        QCOMPARE(store->snapshot(), before);
    }
    QCOMPARE(store->leftovers(), QStringList());
    QCOMPARE(store->process.state(), QProcess::Running);
}

void TestVeltUpdaterStore::twoAdministratorsOnOneName_data()
{
    QTest::addColumn<QByteArray>("listed");    // the archive of the name when this one read the list; null: none
    QTest::addColumn<QString>("meanwhile");    // what the other administrator did since: "", "add", "delete"
    QTest::addColumn<QString>("mine");         // "add" or "delete"
    QTest::addColumn<QString>("why");          // empty: done
    QTest::addColumn<QByteArray>("stored");    // the archive afterwards; null: none
    QTest::newRow("none listed, none added since: added") << QByteArray() << "" << "add" << QString() << QByteArray("mine!");
    QTest::newRow("none listed, another administrator added one since: refused")
        << QByteArray() << "add" << "add" << "an archive of that name was added by someone else since the list was loaded"
        << QByteArray("old-2");
    QTest::newRow("the one listed replaced") << QByteArray("old-1") << "" << "add" << QString() << QByteArray("mine!");
    QTest::newRow("listed, replaced since by one of the same size: refused")
        << QByteArray("old-1") << "add" << "add" << "the archive was changed by someone else since the list was loaded"
        << QByteArray("old-2");
    QTest::newRow("listed, deleted since: refused") << QByteArray("old-1") << "delete" << "add"
                                                    << "the archive was deleted by someone else since the list was loaded"
                                                    << QByteArray();
    QTest::newRow("deleted twice: the second answered") << QByteArray("old-1") << "delete" << "delete"
                                                        << "no such archive (deleted?)" << QByteArray();
}

// Two administrators on one archive name: an addition names the archive its list showed, so one
// made without having seen the other's is refused with the reason and theirs stays; every refusal
// is answered. Every writer of the store is sent: each that stores tells the administrators' panels
// (whose open lists read it again), a refused one tells nobody.
void TestVeltUpdaterStore::twoAdministratorsOnOneName()
{
    QFETCH(QByteArray, listed);
    QFETCH(QString, meanwhile);
    QFETCH(QString, mine);
    QFETCH(QString, why);
    QFETCH(QByteArray, stored);
    const QString name = QStringLiteral("velt-5-i686.tbz2");
    store->resetRoot({}, true);
    const QString target = store->updates() + QLatin1Char('/') + name;
    if (!listed.isNull())
        QVERIFY(writeFile(target, listed));
    // The version the list shows for the name (empty when it shows none).
    const int at = store->list(adminId);
    QVERIFY(at >= 0);
    QByteArray madeOn;
    {
        QDataStream in(store->rig.actions.at(at).data);
        in.setVersion(QDataStream::Qt_4_5);
        QList<QString> names;
        QString revision, tried, outcome, running, detail;
        QDateTime when;
        qint32 count = 0;
        in >> names >> revision >> count;
        for (int i = 0; i < count; ++i) {
            QString n;
            qint64 size = 0;
            QDateTime changed;
            in >> n >> size >> changed;
        }
        in >> tried >> outcome >> running >> when >> detail >> count;
        for (int i = 0; i < count; ++i) {
            QString n;
            QByteArray version;
            in >> n >> version;
            if (n == name)
                madeOn = version;
        }
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(madeOn.isEmpty(), listed.isNull());
    }
    QSet<QByteArray> sent;
    auto answerWhy = [&](const QByteArray& command, const QByteArray& request) {
        sent.insert(command);
        const int from = store->rig.actions.size();
        store->send(command, request, adminId);
        const int got = store->waitAction(command, from, kWaitMs);
        if (got < 0)
            return QStringLiteral("<no answer>");
        QDataStream in(store->rig.actions.at(got).data);
        in.setVersion(QDataStream::Qt_4_5);
        QString echoedName, reason;
        qint32 row = 0;
        if (command == kAdd)
            in >> echoedName >> reason;
        else
            in >> row >> reason;
        if (in.status() != QDataStream::Ok)
            return QStringLiteral("<unreadable answer>");
        if (!reason.isEmpty())
            return store->nothingAnsweredSince(SavedNotices::kUpdates, from, adminId) ? reason : QStringLiteral("<panels told>");
        const int told = store->waitAction(SavedNotices::kUpdates, from, kWaitMs);
        if (told < 0 || store->rig.actions.at(told).id != -1)
            return QStringLiteral("<no panel told>");
        QDataStream notice(store->rig.actions.at(told).data);
        notice.setVersion(QDataStream::Qt_4_5);
        QString noticed;
        notice >> noticed;
        return noticed == name ? reason : QStringLiteral("<panels told of \"%1\">").arg(noticed);
    };
    const QByteArray deletion = stream11([&](QDataStream& s) { s << qint32(0) << name; });
    // The other administrator's: an addition as an editor that names no version sends it.
    if (meanwhile == QLatin1String("add"))
        QCOMPARE(answerWhy(kAdd, stream11([&](QDataStream& s) { s << name << QByteArray("old-2"); })), QString());
    else if (meanwhile == QLatin1String("delete"))
        QCOMPARE(answerWhy(kDelete, deletion), QString());
    if (mine == QLatin1String("add"))
        QCOMPARE(answerWhy(kAdd, stream11([&](QDataStream& s) { s << name << QByteArray("mine!") << madeOn; })), why);
    else
        QCOMPARE(answerWhy(kDelete, deletion), why);
    QCOMPARE(QFileInfo::exists(target), !stored.isNull());
    if (!stored.isNull())
        QCOMPARE(readFile(target), stored);
    QCOMPARE(store->leftovers(), QStringList());
    // The rows together send every writer the store has, stored and refused.
    static QSet<QByteArray> everSent;
    everSent += sent;
    if (QByteArray(QTest::currentDataTag()) == "deleted twice: the second answered") {
        const QList<QByteArray> writers = TkernelVELT_UPDATER::writingCommands();
        QCOMPARE(everSent, QSet<QByteArray>(writers.cbegin(), writers.cend()));
    }
}

void TestVeltUpdaterStore::deletion_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint32>("row");
    QTest::addColumn<bool>("answered"); // removed; else answered with the reason, nothing changed

    QTest::newRow("existing archive, row 3 echoed") << QStringLiteral("velt-1-i686.tbz2") << 3 << true;
    QTest::newRow("row -7 echoed as sent") << QStringLiteral("velt-1-i686.tbz2") << -7 << true;
    QTest::newRow("row 2147483647 echoed as sent") << QStringLiteral("Log.txt") << 2147483647 << true;
    QTest::newRow("missing archive") << QStringLiteral("velt-404-i686.tbz2") << 0 << false;
    QTest::newRow("subfolder") << QStringLiteral("sub") << 0 << false;
    const char* const bad[] = {"", ".", "..", "../x", "a/b", "a\\b", "version.ini", "VeltUpdater", "log.txt", ".hidden"};
    for (const char* name : bad)
        QTest::newRow(qPrintable(QStringLiteral("refused name \"%1\"").arg(QLatin1String(name))))
            << QString::fromLatin1(name) << 1 << false;
}

void TestVeltUpdaterStore::deletion()
{
    QFETCH(QString, name);
    QFETCH(qint32, row);
    QFETCH(bool, answered);

    // Every name a refused request points at is there to be removed: "../x" is root/x.
    store->resetRoot({QStringLiteral("velt-1-i686.tbz2"), QStringLiteral("Log.txt"), QStringLiteral("sub/"),
                      QStringLiteral("a/"), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("version.ini"),
                      QStringLiteral("VeltUpdater"), QStringLiteral("log.txt"), QStringLiteral(".hidden"),
                      QStringLiteral("../x")});
    const QMap<QString, QByteArray> before = store->snapshot();

    const int from = store->rig.actions.size();
    store->send(kDelete, stream11([&](QDataStream& s) { s << row << name; }), adminId);
    const int at = store->waitAction(kDelete, from, kWaitMs);
    QVERIFY(at >= 0);
    const RigAction& a = store->rig.actions.at(at);
    QCOMPARE(a.second, kDelete);
    QCOMPARE(store->colours.at(at), QColor(0, 0, 255, 255));
    QDataStream in(a.data);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 echoed = 0;
    QString why;
    in >> echoed >> why;
    QCOMPARE(in.status(), QDataStream::Ok);
    QCOMPARE(echoed, row);
    QVERIFY(in.atEnd());
    if (answered) {
        QCOMPARE(why, QString());
        QMap<QString, QByteArray> after = before;
        after.remove(QStringLiteral("Updates/") + name);
        QCOMPARE(store->snapshot(), after);
    } else {
        QVERIFY(!why.isEmpty());
        QCOMPARE(store->snapshot(), before);
    }
}

void TestVeltUpdaterStore::refusedToOthers_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("who");

    for (const QString& who : {QStringLiteral("plain user"), QStringLiteral("negative id")}) {
        QTest::newRow(qPrintable(who + QStringLiteral(": Addition"))) << kAdd << who;
        QTest::newRow(qPrintable(who + QStringLiteral(": Delete"))) << kDelete << who;
        QTest::newRow(qPrintable(who + QStringLiteral(": QuitSignal"))) << QByteArray("QuitSignal") << who;
    }
}

// A forged request of someone else writes, removes and stops nothing and is not answered.
void TestVeltUpdaterStore::refusedToOthers()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, who);
    const int userId = who == QLatin1String("plain user") ? plainId : -5;

    store->resetRoot({QStringLiteral("velt-1-i686.tbz2")});
    const QMap<QString, QByteArray> before = store->snapshot();
    QByteArray data;
    if (command == kAdd)
        data = stream11([](QDataStream& s) { s << QStringLiteral("velt-1-i686.tbz2") << QByteArray("forged"); });
    else if (command == kDelete)
        data = stream11([](QDataStream& s) { s << qint32(0) << QStringLiteral("velt-1-i686.tbz2"); });

    const int from = store->rig.actions.size();
    store->send(command, data, userId);
    QVERIFY(store->nothingAnsweredSince(command, from, plainId));
    QCOMPARE(store->snapshot(), before);
    QCOMPARE(store->process.state(), QProcess::Running);
    QVERIFY(store->waitLog(QStringLiteral("\"%1\" from user %2 refused: not an administrator")
                               .arg(QString::fromLatin1(command))
                               .arg(userId)));
}

void TestVeltUpdaterStore::about()
{
    const int from = store->rig.actions.size();
    store->send("About", QByteArray(), plainId);
    const int at = store->waitAction("About", from, kWaitMs);
    QVERIFY(at >= 0);
    const RigAction& a = store->rig.actions.at(at);
    QCOMPARE(a.id, plainId);
    QVERIFY(a.data.isEmpty());
    QCOMPARE(store->colours.at(at), QColor(255, 0, 0, 255));
    QCOMPARE(QString::fromUtf8(a.second),
             QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.37:ab4474b8b7a4\nВерсия Tessil: ")
                 + getTessilVersion() + QLatin1Char('\n'));
}

void TestVeltUpdaterStore::quitFromAdministrator()
{
    store->send("QuitSignal", QByteArray(), adminId);
    QVERIFY(store->process.waitForFinished(kWaitMs));
    QCOMPARE(store->process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(store->process.exitCode(), 0);
}

// "-settings" with nothing after it reads the program's default ini beside it, as no "-settings".
void TestVeltUpdaterStore::settingsAsLastArgument()
{
    QVERIFY(store->startStore(*tdb, {}, {QStringLiteral("-settings")}));
    store->resetRoot({QStringLiteral("velt-3-i686.tbz2")});
    const int at = store->list(plainId);
    QVERIFY(at >= 0);
    QDataStream in(store->rig.actions.at(at).data);
    in.setVersion(QDataStream::Qt_4_5);
    QList<QString> names;
    in >> names;
    QCOMPARE(QStringList(names), QStringList{QStringLiteral("velt-3-i686.tbz2")});
    // The supervisor stops it with exit code 0.
    store->send("QuitSignal", QByteArray(), -1);
    QVERIFY(store->process.waitForFinished(kWaitMs));
    QCOMPARE(store->process.exitCode(), 0);
}

// A kill during an addition leaves its temporary file: the next start removes it, but not one a
// live write holds locked (here this test, as a second store would), nor the updater's files.
void TestVeltUpdaterStore::cutOffWritesRemovedAtStart()
{
    const QStringList cut{QStringLiteral(".velt-9-i686.tbz2.Ab12Cd"), QStringLiteral(".empty.tbz2.zZ9xY8")};
    const QString writing = QStringLiteral(".velt-8-i686.tbz2.Qw34Er");
    const QStringList updaters{QStringLiteral(".update.journal.Rt56Yu"), QStringLiteral(".update.outcome"),
                               QStringLiteral(".update.lock")};
    store->resetRoot(cut + updaters + QStringList{writing, QStringLiteral("velt-7-i686.tbz2")});
    QFile held(store->updates() + QLatin1Char('/') + writing);
    QVERIFY(held.open(QIODevice::ReadWrite));
    QVERIFY(::flock(held.handle(), LOCK_EX | LOCK_NB) == 0);

    QVERIFY(store->startStore(*tdb));
    for (const QString& name : cut)
        QVERIFY2(store->waitLog(QStringLiteral("/%1 of an interrupted addition removed").arg(name)), qPrintable(name));
    QStringList expected = updaters + QStringList{writing};
    expected.sort();
    QCOMPARE(store->leftovers().join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
    QCOMPARE(readFile(store->updates() + QStringLiteral("/velt-7-i686.tbz2")), QByteArray("velt-7-i686.tbz2"));
    held.close();
    store->send("QuitSignal", QByteArray(), -1);
    QVERIFY(store->process.waitForFinished(kWaitMs));
}

// The store killed (SIGKILL) while it writes a large archive: the old archive stays whole under
// its name, or, when the kill came too late, the new one is there whole; the next start leaves no
// temporary file.
void TestVeltUpdaterStore::killedMidAddition()
{
    StoreRig big(QStringLiteral("vuk"));
    big.fileLimit = 0;
    big.resetRoot({});
    const QString name = QStringLiteral("velt-5-i686.tbz2");
    const QString target = big.updates() + QLatin1Char('/') + name;
    QVERIFY(writeFile(target, "old archive"));
    QVERIFY(big.startStore(*tdb));
    const QByteArray content = pattern(40 << 20);
    {
        KillWhileWriting killer(big.process.processId(), 1 << 20, 4 * kWaitMs);
        QVERIFY(killer.watching());
        big.send(kAdd, stream11([&](QDataStream& s) { s << name << content; }), adminId);
        QVERIFY(QTest::qWaitFor([&] { return killer.done(); }, 4 * kWaitMs));
    }
    QVERIFY(big.process.waitForFinished(kWaitMs));
    QCOMPARE(big.process.exitStatus(), QProcess::CrashExit);
    const QByteArray after = readFile(target);
    QVERIFY2(after == "old archive" || after == content, qPrintable(QStringLiteral("%1 bytes under the name").arg(after.size())));
    if (after == content)
        qInfo("the kill came after the rename");

    QVERIFY(big.startStore(*tdb));
    QVERIFY(big.list(adminId) >= 0);
    QCOMPARE(big.leftovers(), QStringList());
    QCOMPARE(readFile(target), after);
}

void TestVeltUpdaterStore::deadDatabase_data()
{
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("added");
    QTest::newRow("administrator: nobody can check him") << QStringLiteral("administrator") << false;
    QTest::newRow("plain user") << QStringLiteral("plain user") << false;
    QTest::newRow("supervisor needs no check") << QStringLiteral("supervisor") << true;
}

// The user database on a port where nothing listens: the store runs, lists, and refuses users.
void TestVeltUpdaterStore::deadDatabase()
{
    QFETCH(QString, who);
    QFETCH(bool, added);
    static StoreRig* dead = nullptr;
    if (!dead) {
        dead = new StoreRig(QStringLiteral("vud"));
        QVERIFY(dead->startStore(*tdb, {{QStringLiteral("Base/SqlPort"), int(closedPort())}}));
        QVERIFY(dead->waitLog(QStringLiteral("The user database is not open")));
    }
    const int userId = who == QLatin1String("administrator") ? adminId : who == QLatin1String("plain user") ? plainId : -1;
    dead->resetRoot({});
    const int from = dead->rig.actions.size();
    dead->send(kAdd, stream11([](QDataStream& s) { s << QStringLiteral("velt-2-i686.tbz2") << QByteArray("new"); }), userId);
    if (added) {
        QVERIFY(dead->waitAction(kAdd, from, kWaitMs) >= 0);
        QCOMPARE(readFile(dead->updates() + QStringLiteral("/velt-2-i686.tbz2")), QByteArray("new"));
    } else {
        QVERIFY(dead->nothingAnsweredSince(kAdd, from, userId));
        QVERIFY(!QFile::exists(dead->updates() + QStringLiteral("/velt-2-i686.tbz2")));
        QVERIFY(dead->waitLog(QStringLiteral("from user %1 refused: the user database is not open").arg(userId)));
    }
    QCOMPARE(dead->process.state(), QProcess::Running);
    if (QTest::currentDataTag() == QLatin1String("supervisor needs no check")) {
        delete dead;
        dead = nullptr;
    }
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestVeltUpdaterStore::everyCommandIsPlaced()
{
    const QList<QByteArray> taken =
        WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/TkernelVELT_UPDATER/tkernelvelt_updater.cpp"));
    QVERIFY(taken.size() >= 5);
    QCOMPARE(WriterGuards::placementProblem(taken, TkernelVELT_UPDATER::writingCommands(), TkernelVELT_UPDATER::readingCommands()),
             QString());
}

QTEST_MAIN(TestVeltUpdaterStore)
#include "tst_veltupdater_store.moc"
