// One operator's stream of requests against the real supervisor with the real Objectkeep and
// Archive: he sends a cheap request fifty frames at a time and reads nothing. His frames wait for
// him; beside him another operator's requests are answered, a device's records are stored, and
// no server stops or loses its link to the supervisor.

#include "keldruntest.h"

#include "common/recordmessage.h"
#include "testsupport/builders.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunShares : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void streamingUserStopsNoServer_data();
    void streamingUserStopsNoServer();

private:
    void feed(int time);
    QByteArray serverLogs() const;

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    KeldrunRig rig;
    int object = 0;
    QLocalSocket* inlet = nullptr;
};

void tst_KeldrunShares::feed(int time)
{
    RecordMessage r;
    r.record.id = object;
    r.record.time_unix = time;
    r.record.sens_1 = 371234567;
    r.record.sens_2 = 554512345;
    r.packet = "raw";
    r.kind = 'r';
    inlet->write(BusFrame::encodeData(BusDataRecord, r.encode()));
    inlet->flush();
}

QByteArray tst_KeldrunShares::serverLogs() const
{
    QByteArray all;
    QDirIterator it(rig.logs, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

void tst_KeldrunShares::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addUser(db, "streamer", "s") > 0);
    const int other = TestBuild::addUser(db, "other", "o");
    object = TestBuild::addObject(db, "Car S", "333", {});
    QVERIFY(other > 0 && object > 0);
    QVERIFY(TestBuild::addRight(db, other, object, 201, 1));

    qputenv("TMPDIR", QFile::encodeName(tmp.path() + "/state"));
    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR),
                        {{QStringLiteral("Archive"), QStringLiteral("DOvariro1")},
                         {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")}}));
    for (const char* bus : {"DOvariro1", "Objectkeep1"}) {
        QSettings s(rig.dir + "/Settings/" + bus + ".ini", QSettings::IniFormat);
        s.setValue("Base/BusTickInterval", 200);
        s.setValue("Base/BusWaitTimeout", 2000);
    }
    QVERIFY(tls.install(rig.dir));
    QVERIFY(rig.start());
    QVERIFY(rig.waitJoined({QStringLiteral("DOvariro1"), QStringLiteral("Objectkeep1")}));

    inlet = new QLocalSocket(this);
    QVERIFY(waitUntil([&]() {
        inlet->abort();
        inlet->connectToServer("DOvariro1");
        return inlet->waitForConnected(100);
    }, 30000));
    inlet->write(BusFrame::encodeHello("FakeInlet1"));
    inlet->flush();
}

void tst_KeldrunShares::cleanupTestCase()
{
    rig.stop();
    tdb.reset();
}

void tst_KeldrunShares::streamingUserStopsNoServer_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("objects descriptions from Objectkeep")
        << QByteArray("Objectkeep1") << QByteArray("Get_persprop4objects_desc") << QByteArray("Get_persprop4objects_desc");
    QTest::newRow("About from the Archive") << QByteArray("DOvariro1") << QByteArray("About") << QByteArray("About");
}

void tst_KeldrunShares::streamingUserStopsNoServer()
{
    QFETCH(QByteArray, server);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    static int round = 0;
    ++round;
    GatewayClient streamer;
    QVERIFY(streamer.connectTo(rig.port, tls.caList()));
    QVERIFY(streamer.login("streamer", "s"));
    GatewayClient other;
    QVERIFY(other.connectTo(rig.port, tls.caList()));
    QVERIFY(other.login("other", "o"));
    const int finishedBefore = keldrunLog(rig.dir).count("Finished Plugin");
    const int closedBefore = serverLogs().count("link closed");

    // He reads nothing and keeps fifty requests on their way whenever his socket takes them.
    streamer.pause(true);
    QByteArray fifty;
    for (int i = 0; i < 50; ++i)
        fifty += encodeCommandFrame(command, server, QByteArray(""));
    const int t0 = 1710000000 + round * 1000;
    QList<int> sentAt;
    qint64 streamed = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 seconds = 30;
    while (clock.elapsed() < seconds * 1000) {
        while (streamer.socket.bytesToWrite() + streamer.socket.encryptedBytesToWrite() < 256 * 1024) {
            streamer.socket.write(fifty);
            streamed += 50;
        }
        // The other operator asks once a second, a device sends a record.
        const int second = int(clock.elapsed() / 1000);
        if (sentAt.size() <= second) {
            sentAt.append(other.events.size());
            other.send(command, server, "");
            feed(t0 + second);
        }
        QTest::qWait(2);
    }
    qInfo("%s: %lld requests streamed in %lld s", QTest::currentDataTag(), streamed, seconds);
    // Each of the other's requests is answered (the answers are his alone), every record stored.
    QVERIFY(waitUntil([&]() { return other.count(answer) >= sentAt.size(); }, 60000));
    QVERIFY(waitUntil([&]() {
        return tdb->scalar("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND time_unix BETWEEN ? AND ?",
                           {object, t0, t0 + int(seconds)})
                   .toInt()
            == sentAt.size();
    }, 60000));
    // No server stopped or lost its link, and the streamer's wait is said.
    const QByteArray log = keldrunLog(rig.dir);
    QVERIFY2(log.count("Finished Plugin") == finishedBefore, log.right(2000).constData());
    QVERIFY2(serverLogs().count("link closed") == closedBefore, serverLogs().right(2000).constData());
    QVERIFY2(log.contains("has more in flight than its share"), log.right(2000).constData());
    // Once he reads again he gets his answers and is served as before.
    streamer.pause(false);
    QVERIFY(waitUntil([&]() { return streamer.count(answer) > 0; }, 60000));
    QVERIFY(streamer.connected());
}

QTEST_GUILESS_MAIN(tst_KeldrunShares)
#include "tst_keldrun_shares.moc"
