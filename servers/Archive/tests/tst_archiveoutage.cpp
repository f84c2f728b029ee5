// The archive writer when the database goes away: an outage under load, a COMMIT whose answer is
// lost, a stop under load with the journal written at the next start, the program itself
// started, fed and stopped over the bus, and the program killed (SIGKILL) at chosen points.
// Every record must be stored exactly once, in order.
//
// The database is made unreachable for real: it stops taking connections
// (ALTER DATABASE ... ALLOW_CONNECTIONS false) and the writer's sessions are ended
// (pg_terminate_backend).

#include "servers/Archive/tests/archiverig.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QDir>
#include <QtEndian>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QThread>
#include <QtTest>

#include <csignal>

#include <signal.h>

namespace {

constexpr int T0 = 1710000000;

// Object o's k-th record: time T0 + k, sensor 10 = k, so order and gaps are visible.
RecordMessage loadRecord(int object, int k)
{
    QList<Sensor> sensors;
    for (int n = 0; n < 16; ++n)
        sensors.append(Sensor(255, qint16(10 + n), float(k + n), 0));
    RecordMessage m = ArchiveRig::record(object, T0 + k, sensors, 'r', QByteArray("packet ") + QByteArray::number(k));
    m.record.sens_1 = 375000000 + k;
    m.record.sens_2 = 551000000;
    return m;
}

// Run from a session on another database: a database cannot refuse its own sessions. Closing
// it ends the sessions there unless endSessions is false (a COMMIT under way then completes).
bool setDatabaseReachable(TestDatabase& tdb, bool on, bool endSessions = true)
{
    const QString name = QStringLiteral("outage_admin");
    bool ok = false;
    {
        QSqlDatabase admin = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        admin.setHostName(TestDatabase::host());
        admin.setPort(TestDatabase::port());
        admin.setUserName(TestDatabase::user());
        admin.setDatabaseName(QStringLiteral("postgres"));
        if (!admin.isOpen() && !admin.open()) {
            qWarning() << admin.lastError().text();
            return false;
        }
        QSqlQuery q(admin);
        ok = q.exec(QStringLiteral("ALTER DATABASE \"%1\" WITH ALLOW_CONNECTIONS %2").arg(tdb.name(), on ? "true" : "false"));
        if (!ok)
            qWarning() << q.lastError().text();
        if (ok && !on && endSessions) {
            // The test's own session stays: it checks the rows. A session that was still logging
            // in when connections were closed shows up only afterwards: terminate until none is left.
            const QVariant own = tdb.scalar(QStringLiteral("SELECT pg_backend_pid()"));
            for (int round = 0; ok && round < 50; ++round) {
                q.prepare(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                         "WHERE datname = ? AND pid <> ?"));
                q.addBindValue(tdb.name());
                q.addBindValue(own);
                ok = q.exec() && q.next();
                if (ok && q.value(0).toInt() == 0)
                    break;
                QThread::msleep(20);
            }
        }
    }
    return ok;
}

// Journal files that hold something not stored yet (a used-up one stays while the writer runs,
// to take the next items). Read by header only: the writer may be appending.
int journalFiles(const QString& dir)
{
    int n = 0;
    const QStringList names = QDir(dir).entryList(QStringList() << QStringLiteral("*.jrn"), QDir::Files);
    for (const QString& name : names) {
        if (name == QLatin1String("rejected.jrn"))
            continue;
        QFile f(QDir(dir).filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray head = f.read(16);
        if (head.size() < 16 || qFromBigEndian<qint64>(head.constData() + 8) < f.size())
            ++n;
    }
    return n;
}

// Every record of objects [0, objects) with k in [0, perObject) present once, in order per object.
void verifyStoredOnce(TestDatabase& tdb, int objects, int perObject)
{
    QCOMPARE(countRows(tdb), qint64(objects) * perObject);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM (SELECT id_object, time_unix FROM archive.master_table "
                                       "GROUP BY 1, 2 HAVING count(*) > 1) d"))
                 .toInt(),
             0);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(DISTINCT id_object) FROM archive.master_table")).toInt(), objects);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT min(time_unix) - ? FROM archive.master_table"), {T0}).toInt(), 0);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT max(time_unix) - ? FROM archive.master_table"), {T0}).toInt(), perObject - 1);
    // Records of one object were stored in the order they came.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM (SELECT time_unix, lag(time_unix) OVER "
                                       "(PARTITION BY id_object ORDER BY id_time) AS prev FROM archive.master_table) o "
                                       "WHERE prev >= time_unix"))
                 .toInt(),
             0);
    // The values travelled with their rows.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE sens_10 <> time_unix - ? "
                                       "OR sens_25 <> time_unix - ? + 15 OR sens_1 <> 375000000 + time_unix - ? "
                                       "OR source_packet <> convert_to('packet ' || (time_unix - ?), 'UTF8')"),
                         {T0, T0, T0, T0})
                 .toInt(),
             0);
}

// A server's event-log line of object at T0.
InformationMessage logLine(int object, const QByteArray& text)
{
    InformationMessage info;
    info.record.id = object;
    info.record.time_unix = T0;
    info.text = text;
    return info;
}

int logRows(TestDatabase& tdb, const QString& where)
{
    return tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.\"Logs\" WHERE ") + where).toInt();
}

// The COMMIT of a "Logs" row of object 778 takes holdSec, that of a row with the text 'first'
// firstSec: 778 holds the worker while the lines of 777 come, so that they go in one batch, whose
// COMMIT the first of them makes last.
bool slowLogCommits(TestDatabase& tdb, int holdSec, int firstSec)
{
    return tdb.exec(QStringLiteral("CREATE FUNCTION archive.slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$ BEGIN PERFORM pg_sleep(CASE WHEN NEW.\"Id_object\" = 778 THEN %1 ELSE %2 END); "
                                   "RETURN NULL; END $$")
                        .arg(holdSec)
                        .arg(firstSec))
        && tdb.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON archive.\"Logs\" "
                                   "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.\"Id_object\" = 778 "
                                   "OR NEW.\"Text\" = 'first') EXECUTE FUNCTION archive.slow_commit()"));
}

// COMMITs of the program named name under way.
int commitsUnderWay(TestDatabase& tdb, const QString& name)
{
    return tdb.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = ? "
                                     "AND query = 'COMMIT' AND state = 'active'"),
                      {name})
        .toInt();
}

} // namespace

class TestArchiveOutage : public QObject
{
    Q_OBJECT

private slots:
    void outageUnderLoad_data();
    void outageUnderLoad();
    void lostCommitAnswer_data();
    void lostCommitAnswer();
    void stopDuringCommit_data();
    void stopDuringCommit();
    void stopUnderLoad_data();
    void stopUnderLoad();
    void databaseDownAtStart();
    void programOverTheBus();
    void killed_data();
    void killed();
    void killedWritingTheStop();
    void killedBeforeConfirming_data();
    void killedBeforeConfirming();
    void killedBetweenStopSteps_data();
    void killedBetweenStopSteps();
};

void TestArchiveOutage::outageUnderLoad_data()
{
    QTest::addColumn<qint64>("spillBytes");
    QTest::addColumn<qint64>("memLimitBytes");
    // The workers move what waits to the journal while the database is down.
    QTest::newRow("workers journal") << qint64(64 * 1024) << qint64(256 * 1024 * 1024);
    // Memory runs full first: the main thread moves it to the journal.
    QTest::newRow("memory bound reached") << (qint64(1) << 30) << qint64(512 * 1024);
}

void TestArchiveOutage::outageUnderLoad()
{
    QFETCH(qint64, spillBytes);
    QFETCH(qint64, memLimitBytes);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    static int serial = 0;
    ArchiveRig rig(QStringLiteral("outage%1").arg(++serial));
    // Small memory shares, so that the outage goes through the journal.
    QVERIFY(rig.start(tdb, 2, [&](ArchiveWriterConfig& c) {
        c.spillBytes = spillBytes;
        c.memLimitBytes = memLimitBytes;
    }));

    const int objects = 20;
    const int perObject = 1500;
    int k = 0;
    auto feed = [&](int upTo) {
        for (; k < upTo; ++k) {
            for (int o = 0; o < objects; ++o)
                rig.send(loadRecord(o, k));
            if (k % 25 == 0)
                QTest::qWait(5);
        }
    };
    feed(400);
    QVERIFY(setDatabaseReachable(tdb, false));
    feed(700);
    QTRY_VERIFY_WITH_TIMEOUT(rig.kernel->writer()->isDown(), 20000);
    feed(1100);
    QTRY_VERIFY_WITH_TIMEOUT(journalFiles(rig.journalDir()) > 0, 20000);
    const qint64 storedDuring = rig.kernel->writer()->storedRecords();
    QTest::qWait(300);
    QCOMPARE(rig.kernel->writer()->storedRecords(), storedDuring);
    QVERIFY(setDatabaseReachable(tdb, true));
    feed(perObject);

    QTRY_COMPARE_WITH_TIMEOUT(rig.kernel->writer()->storedRecords(), qint64(objects) * perObject, 60000);
    QVERIFY(!rig.kernel->writer()->isDown());
    // A batch the main thread journaled while its COMMIT was under way is read back from the
    // journal after it was stored, and found stored: it drains without adding a row.
    QTRY_COMPARE_WITH_TIMEOUT(rig.kernel->writer()->pending(), qint64(0), 60000);
    QCOMPARE(rig.kernel->writer()->storedRecords(), qint64(objects) * perObject);
    verifyStoredOnce(tdb, objects, perObject);
    QTRY_COMPARE(journalFiles(rig.journalDir()), 0);
    QTRY_VERIFY(rig.logText().contains(QStringLiteral("Cannot write to the archive database")));
    QTRY_VERIFY(rig.logText().contains(QStringLiteral("Archive database writable again")));
}

void TestArchiveOutage::lostCommitAnswer_data()
{
    QTest::addColumn<bool>("cutClient");
    QTest::addColumn<bool>("closedMeanwhile"); // no new session until the outcome is asked later
    QTest::addColumn<QString>("outcome");
    // The server commits but its answer never arrives: the batch must not be written again.
    QTest::newRow("answer lost after the commit") << true << false << "was stored";
    QTest::newRow("answer lost, outcome asked after an outage") << true << true << "was stored: its 1 items";
    // The session ends in the middle of its COMMIT: nothing was stored, the batch is written again.
    QTest::newRow("session ended during the commit") << false << false << "was not stored";
}

void TestArchiveOutage::lostCommitAnswer()
{
    QFETCH(bool, cutClient);
    QFETCH(bool, closedMeanwhile);
    QFETCH(QString, outcome);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // A commit of object 777's rows takes a while, so that the link can break in the middle of it.
    QVERIFY(tdb.exec(QStringLiteral("CREATE FUNCTION archive.slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN PERFORM pg_sleep(0.7); RETURN NULL; END $$")));
    QVERIFY(tdb.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON archive.master_table "
                                    "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.id_object = 777) "
                                    "EXECUTE FUNCTION archive.slow_commit()")));
    ArchiveRig rig(cutClient ? QStringLiteral("cut") : QStringLiteral("term"));
    QVERIFY(rig.start(tdb, 1));
    // The worker's session is known now; a row of another object first makes sure of it.
    rig.send(ArchiveRig::record(1, T0));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb), qint64(1), 20000);

    rig.send(ArchiveRig::record(777, T0, {}, 'r', QByteArray("once")));
    const QString busy = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? AND query = 'COMMIT' "
                                        "AND state = 'active'");
    QTRY_VERIFY_WITH_TIMEOUT(tdb.scalar(busy, {rig.archiveName()}).isValid(), 20000);
    if (closedMeanwhile)
        QVERIFY(setDatabaseReachable(tdb, false, false));
    if (cutClient)
        rig.kernel->writer()->cutLinks();
    else
        tdb.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {tdb.scalar(busy, {rig.archiveName()})});
    if (closedMeanwhile) {
        QTRY_VERIFY_WITH_TIMEOUT(rig.logText().contains(QStringLiteral("Answer to COMMIT of transaction")), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(commitsUnderWay(tdb, rig.archiveName()), 0, 20000);
        QVERIFY(setDatabaseReachable(tdb, true));
    }

    QTRY_VERIFY_WITH_TIMEOUT(rig.logText().contains(outcome), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb, QStringLiteral("WHERE id_object = 777")), qint64(1), 20000);
    // And later records still go through, without a second copy of the first, also when the
    // device sends it again as a new record (its answer may have been lost with the link).
    rig.send(ArchiveRig::record(777, T0, {}, 'r', QByteArray("once")));
    rig.send(ArchiveRig::record(1, T0 + 1));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb, QStringLiteral("WHERE id_object = 1")), qint64(2), 20000);
    QCOMPARE(countRows(tdb, QStringLiteral("WHERE id_object = 777")), qint64(1));
    QTRY_VERIFY(rig.logText().contains(QStringLiteral("Answer to COMMIT of transaction")));
}

void TestArchiveOutage::stopDuringCommit_data()
{
    QTest::addColumn<bool>("endSession");
    QTest::addColumn<QString>("outcome");
    // The stop leaves the batch in the journal with its transaction, which the server then commits:
    // the next start finds it stored and does not write it again.
    QTest::newRow("committed after the stop") << false << "was stored: its 1 items are not written again";
    // The server never finishes that transaction: the next start writes the batch.
    QTest::newRow("never committed") << true << "was not stored: its 1 items are written again";
}

void TestArchiveOutage::stopDuringCommit()
{
    QFETCH(bool, endSession);
    QFETCH(QString, outcome);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QVERIFY(tdb.exec(QStringLiteral("CREATE FUNCTION archive.slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN PERFORM pg_sleep(0.7); RETURN NULL; END $$")));
    QVERIFY(tdb.exec(QStringLiteral("CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON archive.master_table "
                                    "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW WHEN (NEW.id_object = 777) "
                                    "EXECUTE FUNCTION archive.slow_commit()")));
    static int serial = 0;
    ArchiveRig rig(QStringLiteral("stopcommit%1").arg(++serial));
    QVERIFY(rig.start(tdb, 1));
    rig.kernel->setStopDrainMs(0);
    rig.send(ArchiveRig::record(1, T0));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb), qint64(1), 20000);

    rig.send(ArchiveRig::record(777, T0, {}, 'r', QByteArray("once")));
    const QString busy = QStringLiteral("SELECT pid FROM pg_stat_activity WHERE application_name = ? AND query = 'COMMIT' "
                                        "AND state = 'active'");
    QTRY_VERIFY_WITH_TIMEOUT(tdb.scalar(busy, {rig.archiveName()}).isValid(), 20000);
    const QVariant pid = tdb.scalar(busy, {rig.archiveName()});
    QVERIFY(rig.quit());
    QVERIFY(journalFiles(rig.journalDir()) > 0);
    if (endSession)
        tdb.scalar(QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});

    QVERIFY(rig.start(tdb, 1));
    QTRY_VERIFY_WITH_TIMEOUT(rig.logText().contains(outcome), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(journalFiles(rig.journalDir()), 0, 20000);
    rig.send(ArchiveRig::record(1, T0 + 1));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb, QStringLiteral("WHERE id_object = 1")), qint64(2), 20000);
    QCOMPARE(countRows(tdb, QStringLiteral("WHERE id_object = 777")), qint64(1));
}

void TestArchiveOutage::stopUnderLoad_data()
{
    QTest::addColumn<int>("workersBefore");
    QTest::addColumn<int>("workersAfter");
    QTest::addColumn<bool>("databaseDown");
    QTest::addColumn<int>("drainMs");
    QTest::newRow("database down: journal, same workers next time") << 2 << 2 << true << 1500;
    QTest::newRow("database down: journal, more workers next time") << 2 << 3 << true << 1500;
    QTest::newRow("database down: journal, one worker next time") << 3 << 1 << true << 1500;
    QTest::newRow("database up: everything written at the stop") << 2 << 2 << false << 20000;
    QTest::newRow("database up, no time to write: journal") << 2 << 2 << false << 0;
}

void TestArchiveOutage::stopUnderLoad()
{
    QFETCH(int, workersBefore);
    QFETCH(int, workersAfter);
    QFETCH(bool, databaseDown);
    QFETCH(int, drainMs);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    static int serial = 0;
    ArchiveRig rig(QStringLiteral("stop%1").arg(++serial));
    QVERIFY(rig.start(tdb, workersBefore));
    rig.kernel->setStopDrainMs(drainMs);

    const int objects = 10;
    const int perObject = 1000;
    int k = 0;
    auto feed = [&](int upTo) {
        for (; k < upTo; ++k) {
            for (int o = 0; o < objects; ++o)
                rig.send(loadRecord(o, k));
            if (k % 50 == 0)
                QTest::qWait(2);
        }
        BusRig::drain(rig.device);
    };
    feed(perObject / 2);
    if (databaseDown) {
        QVERIFY(setDatabaseReachable(tdb, false));
        // The writer learns of the outage from a failed write: when the first half is already
        // stored, only the next records show it, so they go on arriving one step at a time.
        QTRY_VERIFY_WITH_TIMEOUT((feed(qMin(k + 1, perObject)), rig.kernel->writer()->isDown()), 20000);
    }
    feed(perObject);
    // Let the last frames arrive before the stop order, which travels on the same link.
    QTest::qWait(100);
    QVERIFY(rig.quit());
    if (databaseDown)
        QVERIFY(setDatabaseReachable(tdb, true));

    const qint64 afterStop = countRows(tdb);
    if (databaseDown) {
        QVERIFY(journalFiles(rig.journalDir()) > 0);
        QVERIFY(afterStop < qint64(objects) * perObject);
    } else if (drainMs > 0) {
        QCOMPARE(afterStop, qint64(objects) * perObject);
        QCOMPARE(journalFiles(rig.journalDir()), 0);
    }

    // The next start writes the journal first, then whatever comes.
    QVERIFY(rig.start(tdb, workersAfter));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb), qint64(objects) * perObject, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(journalFiles(rig.journalDir()), 0, 20000);
    rig.send(loadRecord(objects, 0));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb, QStringLiteral("WHERE id_object = ?"), {objects}), qint64(1), 20000);
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM archive.master_table WHERE id_object = ?"), {objects}));
    verifyStoredOnce(tdb, objects, perObject);
}

void TestArchiveOutage::databaseDownAtStart()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QVERIFY(setDatabaseReachable(tdb, false));
    ArchiveRig rig(QStringLiteral("downstart"));
    QVERIFY(rig.start(tdb, 1));
    for (int k = 0; k < 50; ++k)
        rig.send(loadRecord(3, k));
    QTRY_VERIFY_WITH_TIMEOUT(rig.kernel->writer()->isDown(), 20000);
    QCOMPARE(rig.kernel->writer()->storedRecords(), qint64(0));
    QVERIFY(setDatabaseReachable(tdb, true));
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb), qint64(50), 20000);
    verifyStoredOnce(tdb, 1, 50);
}

void TestArchiveOutage::programOverTheBus()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QTemporaryDir dir;
    BusRig bus(QStringLiteral("proc"));
    const QString name = bus.name(QStringLiteral("DOvariro1"));
    const QString ini = dir.filePath(QStringLiteral("Archive.ini"));
    bus.writeIni(ini, QStringLiteral("DOvariro1"), QString(), {{QStringLiteral("Main/DBConnectionsCount"), 2}},
                 dir.filePath(QStringLiteral("logs")));
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
    }
    TestProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
    QVERIFY(proc.waitForStarted(5000));
    TConnector* device = bus.addPeer(QStringLiteral("Device"), {name});
    QVERIFY(BusRig::waitLinked(device, name, 20000));
    for (int k = 0; k < 300; ++k)
        device->SetOutDataAll(BusDataRecord, loadRecord(k % 3, k / 3).encode());
    BusRig::drain(device);
    QTRY_COMPARE_WITH_TIMEOUT(countRows(tdb), qint64(300), 20000);
    // The missing keys of group "Main" were written back with their defaults.
    {
        QSettings s(ini, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("Main/SaveLastDataInterval_Sec")).toInt(), 1800);
        QCOMPARE(s.value(QStringLiteral("Main/DBConnectionsCount")).toInt(), 2);
    }
    device->SetCommand(name, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    verifyStoredOnce(tdb, 3, 100);
    // The stop wrote the kept last states.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.lastdata")).toInt(), 3);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT time_unix - ? FROM archive.lastdata WHERE id_object = 2"), {T0}).toInt(), 99);
    QVERIFY(!QFileInfo::exists(QStringLiteral(TESSIL_BIN_DIR "/Journal_") + name));
}

namespace {

// The program under test, with a feeder that counts what it sent.
struct KilledProgram
{
    KilledProgram(TestDatabase& db, const QString& tag, int workers, const QMap<QString, QVariant>& extra = {})
        : tdb(db)
        , bus(tag)
        , name(bus.name(QStringLiteral("DOvariro1")))
        , ini(dir.filePath(QStringLiteral("Archive.ini")))
    {
        QMap<QString, QVariant> keys{{QStringLiteral("Main/DBConnectionsCount"), workers},
                                     {QStringLiteral("Main/WalSyncInterval_Ms"), 5}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            keys.insert(it.key(), it.value());
        bus.writeIni(ini, QStringLiteral("DOvariro1"), QString(), keys, dir.filePath(QStringLiteral("logs")));
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
    }
    ~KilledProgram()
    {
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        QDir(journal()).removeRecursively();
    }

    QString journal() const { return QStringLiteral(TESSIL_BIN_DIR "/Journal_") + name; }

    bool start()
    {
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList args{QStringLiteral(TESSIL_BIN_DIR "/Archive"), QStringLiteral("-settings"), ini};
        const QStringList command = launcher + args;
        proc.start(command.first(), command.mid(1));
        if (!proc.waitForStarted(5000))
            return false;
        if (!device)
            device = bus.addPeer(QStringLiteral("Device"), {name});
        // The link of the run before may still look up for a moment.
        QTest::qWait(50);
        return BusRig::waitLinked(device, name, 20000) && BusRig::waitLinked(bus.admin, name, 20000);
    }

    void kill()
    {
        proc.kill(); // SIGKILL
        proc.waitForFinished(5000);
    }

    // Records k of every object, k from sent up to upTo.
    void feed(int upTo)
    {
        for (; sent < upTo; ++sent) {
            for (int o = 0; o < objects; ++o)
                device->SetOutDataAll(BusDataRecord, loadRecord(o, sent).encode());
            if (sent % 100 == 0)
                BusRig::drain(device);
        }
        BusRig::drain(device);
    }

    // A counter of the "About" answer; -1 without an answer.
    qint64 about(const QString& line)
    {
        bus.actions.clear();
        device->SetCommand(name, QByteArrayLiteral("About"), QByteArray(), 0);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            for (const RigAction& a : qAsConst(bus.actions)) {
                if (a.command != "About")
                    continue;
                const QRegularExpression re(QRegularExpression::escape(line) + QStringLiteral(": (\\d+)"));
                const QRegularExpressionMatch m = re.match(QString::fromUtf8(a.second));
                return m.hasMatch() ? m.captured(1).toLongLong() : -1;
            }
            QTest::qWait(5);
        }
        return -1;
    }

    bool waitSynced(qint64 items, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < TestTime::deadline(ms)) {
            if (about(QString::fromUtf8("Из них на диске")) >= items)
                return true;
            QTest::qWait(5);
        }
        return false;
    }

    TestDatabase& tdb;
    QTemporaryDir dir;
    BusRig bus;
    QString name;
    QString ini;
    TestProcess proc;
    TConnector* device = nullptr;
    // Runs the program (e.g. "prlimit" and its options), when not empty.
    QStringList launcher;
    const int objects = 10;
    int sent = 0;
};

} // namespace

void TestArchiveOutage::killed_data()
{
    // point: where the kill falls. "flow": the database up, records streaming; "outage": the
    // database down, records waiting; "outage, journal only": so many waiting that memory gave
    // them all to the journal; "twice": killed again while the next start writes what was left.
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("before"); // records per object sent and synced before the kill
    QTest::newRow("flow, 1 worker") << "flow" << 1 << 2000;
    QTest::newRow("flow, 3 workers") << "flow" << 3 << 2000;
    QTest::newRow("outage") << "outage" << 2 << 500;
    QTest::newRow("outage, journal only") << "outage" << 1 << 3000;
    QTest::newRow("twice") << "twice" << 2 << 2000;
}

void TestArchiveOutage::killed()
{
    QFETCH(QString, point);
    QFETCH(int, workers);
    QFETCH(int, before);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    static int serial = 0;
    KilledProgram p(tdb, QStringLiteral("kill%1").arg(++serial), workers);
    QVERIFY(p.start());
    const bool outage = point == QLatin1String("outage");
    if (outage)
        QVERIFY(setDatabaseReachable(tdb, false));

    p.feed(before);
    // Everything sent so far is on disk; what follows is on its way when the kill comes.
    QVERIFY(p.waitSynced(qint64(before) * p.objects));
    if (outage)
        QCOMPARE(countRows(tdb), qint64(0));
    p.feed(before + 200);
    p.kill();
    if (outage)
        QVERIFY(setDatabaseReachable(tdb, true));

    QVERIFY(p.start());
    if (point == QLatin1String("twice")) {
        // Killed again as soon as the next start has written something.
        QTRY_VERIFY_WITH_TIMEOUT(countRows(tdb) > 0, 20000);
        p.kill();
        QVERIFY(p.start());
    }
    // Whatever the kill left is written; then nothing waits.
    QTRY_VERIFY_WITH_TIMEOUT(countRows(tdb) >= qint64(before) * p.objects, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(p.about(QString::fromUtf8("Ожидают записи")), qint64(0), 20000);
    p.device->SetCommand(p.name, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
    QVERIFY(p.proc.waitForFinished(20000));
    QCOMPARE(p.proc.exitCode(), 0);

    // Every record sent before the last sync is there once; of those sent after it, none twice.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM (SELECT id_object, time_unix FROM archive.master_table "
                                       "GROUP BY 1, 2 HAVING count(*) > 1) d"))
                 .toInt(),
             0);
    for (int o = 0; o < p.objects; ++o)
        QCOMPARE(countRows(tdb, QStringLiteral("WHERE id_object = ? AND time_unix < ?"), {o, T0 + before}), qint64(before));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM (SELECT time_unix, lag(time_unix) OVER "
                                       "(PARTITION BY id_object ORDER BY id_time) AS prev FROM archive.master_table) o "
                                       "WHERE prev >= time_unix"))
                 .toInt(),
             0);
    QVERIFY(!QFileInfo::exists(p.journal()));
}

// A stop (SIGTERM) puts a batch whose COMMIT is under way in front of the journal, with the
// transaction, and is killed while it writes that file (a file size limit cuts the write with
// SIGXFSZ). The server commits the batch all the same: the next start must store none of it again.
void TestArchiveOutage::killedWritingTheStop()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // The COMMIT of the batch of the two lines of 777 lasts past the stop.
    QVERIFY(slowLogCommits(tdb, 2, 8));
    KilledProgram p(tdb, QStringLiteral("killstop"), 1, {{QStringLiteral("Main/WriteAheadLog"), QStringLiteral("false")}});
    p.launcher = QStringList{QStringLiteral("prlimit"), QStringLiteral("--fsize=65536"), QStringLiteral("--core=0")};
    QVERIFY(p.start());
    auto line = [&p](int object, const QByteArray& text) {
        p.device->SetOutDataAll(BusDataInformation, logLine(object, text).encode());
    };
    line(778, "hold");
    QTRY_COMPARE_WITH_TIMEOUT(commitsUnderWay(tdb, p.name), 1, 20000);
    const QByteArray second(200000, 's'); // cut off by the limit: the first is whole in the file
    line(777, "first");
    line(777, second);
    BusRig::drain(p.device);
    QTRY_COMPARE_WITH_TIMEOUT(logRows(tdb, QStringLiteral("\"Id_object\" = 778")), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(commitsUnderWay(tdb, p.name), 1, 20000);
    p.proc.terminate(); // SIGTERM, as the system stops it
    QVERIFY(p.proc.waitForFinished(20000));
    QCOMPARE(p.proc.exitStatus(), QProcess::CrashExit);
    QCOMPARE(p.proc.exitCode(), SIGXFSZ);
    QTRY_COMPARE_WITH_TIMEOUT(logRows(tdb, QStringLiteral("\"Id_object\" = 777")), 2, 20000);

    // Anything the next start writes goes through at once. The same sender sends again the
    // lines the killed run never confirmed.
    QVERIFY(tdb.exec(QStringLiteral("DROP TRIGGER slow_commit ON archive.\"Logs\"")));
    p.launcher.clear();
    QVERIFY(p.start());
    QTRY_COMPARE_WITH_TIMEOUT(p.about(QString::fromUtf8("Ожидают записи")), qint64(0), 20000);
    p.device->SetCommand(p.name, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
    QVERIFY(p.proc.waitForFinished(20000));
    QCOMPARE(p.proc.exitCode(), 0);
    QVERIFY(!QFileInfo::exists(p.journal()));
    QCOMPARE(logRows(tdb, QStringLiteral("\"Text\" = 'first'")), 1);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Id_object\" = 777")), 2);
}

void TestArchiveOutage::killedBeforeConfirming_data()
{
    QTest::addColumn<bool>("wal");
    // Lines count as taken once stored: the sender sends them again.
    QTest::newRow("write-ahead log off: sent again") << false;
    // Lines count as taken once journaled: the journal knows the transaction that stored them.
    QTest::newRow("write-ahead log on: read again from the journal") << true;
}

// The program is frozen (SIGSTOP) in the COMMIT of a batch of log lines and killed once the
// server has committed it: the lines are stored, but the sender may not have heard so. The same
// sender goes on to the next run, which must store none of them twice; two identical lines of
// one second stay two.
void TestArchiveOutage::killedBeforeConfirming()
{
    QFETCH(bool, wal);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    // The COMMIT of the batch of the lines of 777 lasts long enough to freeze the program in it.
    QVERIFY(slowLogCommits(tdb, 2, 3));
    static int serial = 0;
    KilledProgram p(tdb, QStringLiteral("killconfirm%1").arg(++serial), 1,
                    {{QStringLiteral("Main/WriteAheadLog"), wal ? QStringLiteral("true") : QStringLiteral("false")}});
    QVERIFY(p.start());
    auto send = [&p](int object, const QByteArray& text) {
        p.device->SetOutDataAll(BusDataInformation, logLine(object, text).encode());
    };
    send(778, "hold");
    QTRY_COMPARE_WITH_TIMEOUT(commitsUnderWay(tdb, p.name), 1, 20000);
    send(777, "first");
    send(777, "twice");
    send(777, "twice");
    BusRig::drain(p.device);
    QTRY_COMPARE_WITH_TIMEOUT(logRows(tdb, QStringLiteral("\"Id_object\" = 778")), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(commitsUnderWay(tdb, p.name), 1, 20000);
    QCOMPARE(::kill(pid_t(p.proc.processId()), SIGSTOP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(logRows(tdb, QStringLiteral("\"Id_object\" = 777")), 3, 20000);
    p.kill();

    QVERIFY(tdb.exec(QStringLiteral("DROP TRIGGER slow_commit ON archive.\"Logs\"")));
    QVERIFY(p.start());
    // A line sent now goes behind those sent again: once it is stored, they were handled.
    send(777, "after");
    BusRig::drain(p.device);
    QTRY_COMPARE_WITH_TIMEOUT(logRows(tdb, QStringLiteral("\"Text\" = 'after'")), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(p.about(QString::fromUtf8("Ожидают записи")), qint64(0), 20000);
    p.device->SetCommand(p.name, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
    QVERIFY(p.proc.waitForFinished(20000));
    QCOMPARE(p.proc.exitCode(), 0);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Text\" = 'first'")), 1);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Text\" = 'twice'")), 2);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Id_object\" = 778")), 1);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Text\" = 'after'")), 1);
}

void TestArchiveOutage::killedBetweenStopSteps_data()
{
    QTest::addColumn<bool>("committed");
    QTest::newRow("its transaction committed") << true;
    QTest::newRow("its transaction not committed") << false;
}

// A stop puts the batch under way in front of the journal, with its transaction, and then marks
// the head segment read past it; a kill between the two leaves the batch in both. The next start
// stores its log lines once, whether that transaction stored them or not.
void TestArchiveOutage::killedBetweenStopSteps()
{
    QFETCH(bool, committed);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    const QList<QByteArray> texts{"first", "twice", "twice"};
    // The batch's transaction, as the killed run left it.
    QVERIFY(tdb.db().transaction());
    for (const QByteArray& text : texts) {
        QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", "
                                        "\"Type\", \"Text\") VALUES (?, 777, 0, 0, ?)"),
                         {T0, QString::fromUtf8(text)}));
    }
    const qint64 xid = tdb.scalar(QStringLiteral("SELECT txid_current()")).toLongLong();
    QVERIFY(xid > 0);
    QVERIFY(committed ? tdb.db().commit() : tdb.db().rollback());

    static int serial = 0;
    ArchiveRig rig(QStringLiteral("stopsteps%1").arg(++serial));
    {
        ShardSpill spill;
        spill.setup(rig.journalDir(), 1, 0);
        std::vector<QByteArray> batch;
        for (const QByteArray& text : texts) {
            ArchiveItem item;
            item.kind = ArchiveItem::Log;
            item.rec.id = 777;
            item.rec.time_unix = T0;
            item.text = text;
            batch.push_back(item.encode());
        }
        QVERIFY(spill.append(batch, nullptr));
        spill.flush(true);
        QVERIFY(spill.prepend(batch, xid, nullptr));
        // Killed here: the head is not marked read past the batch.
    }
    QVERIFY(rig.start(tdb, 1));
    // The journal goes first: once a line sent now is stored, the journal was.
    rig.sendRaw(BusDataInformation, logLine(777, "after").encode());
    QTRY_COMPARE_WITH_TIMEOUT(logRows(tdb, QStringLiteral("\"Text\" = 'after'")), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(journalFiles(rig.journalDir()), 0, 20000);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Text\" = 'first'")), 1);
    QCOMPARE(logRows(tdb, QStringLiteral("\"Text\" = 'twice'")), 2);
    QVERIFY(rig.quit());
}

QTEST_GUILESS_MAIN(TestArchiveOutage)
#include "tst_archiveoutage.moc"
