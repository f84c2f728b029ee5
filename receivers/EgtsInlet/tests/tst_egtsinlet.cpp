// The EgtsInlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, terminals and dispatcher platforms on loopback TCP.

#include "receivers/EgtsInlet/tests/egtspackets.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"

#include <QDateTime>
#include <QtTest>

using namespace egts;

namespace {

const quint32 Lat = 2648563165u; // 55.5 N
const quint32 Lon = 894784853u;  // 37.5 E

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

// The packet and its single record share the number pid, so the reply to identify(1, ...) is
// expected as answer(1, {1}).
QByteArray identify(quint16 pid, quint32 tid)
{
    return packet(pid, 1, sdr(pid, 1, termIdentity(tid)));
}

// A position an hour old, of the terminal of the connection (or of oid on a dispatcher's).
QByteArray position(quint16 pid, qint64 oid = -1, quint32 odm = 1234)
{
    // The protocol counts seconds from TimeBase, so the base is subtracted from the Unix time. An
    // hour back is far enough from the present for the receiver to mark the record 'r' with its
    // own time still in place.
    const quint32 ntm = nowSecs() - 3600 - TimeBase;
    return packet(pid, 1, sdr(pid, 2, pos(posData(ntm, Lat, Lon, 0x01, 123, 45, odm)), oid));
}

QByteArray dispatcher(quint16 pid, quint32 did)
{
    return packet(pid, 1, sdr(pid, 1, dispatcherIdentity(did)));
}

// Builds the payload of a bus command, the object it is for and its named parameters, in the
// encoding the receiver takes them in.
QByteArray commandData(int objectId, const QList<QPair<QByteArray, QByteArray>>& params = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

} // namespace

// Qt Test runs init() before each test slot and cleanup() after it, so every scenario starts its
// own receiver process on a newly prepared database and none depends on rows or connections left
// by another.
class TestEgtsInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void terminalRecordsAndAnswers();
    void newerConnectionReplacesOlder();
    void unknownTerminalIsNotAnswered();
    void dispatchers();
    void deviceCommands();
    void aboutCountsDispatchers();
    void templateRowsOnce();

private:
    // Owned by the fixture: made in init(), deleted in cleanup().
    TestDatabase* tdb = nullptr;
    int carA = 0;
    int carB = 0;
};

void TestEgtsInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("egts_e2e"));
    // Without a database there is nothing to fill. The slots then meet REQUIRE_TEST_DB before they
    // touch carA or carB.
    if (!tdb->isOpen())
        return;
    // The last argument is the identifier a device reports: identify(1, 1001) binds a connection
    // to Car A, and OID 1002 from a dispatcher names Car B.
    carA = TestBuild::addObject(tdb->db(), QStringLiteral("Car A"), QStringLiteral("1001"));
    carB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("1002"));
    // Not a terminal identifier: not loaded, so no packet can bind it.
    TestBuild::addObject(tdb->db(), QStringLiteral("Car C"), QStringLiteral("10x2"));
    TestBuild::addSensorColumns(tdb->db(), {13, 20, 49, 54});
}

// Also runs when a failed check has left the slot early, so the database is released then too.
void TestEgtsInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestEgtsInlet::terminalRecordsAndAnswers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
    QVERIFY(h.start());
    QVERIFY(h.errorText().contains("Start Ok!"));

    DeviceStandIn term;
    QVERIFY(term.connectTo(h.port()));
    // Identity and a position in pieces: both answered.
    QVERIFY(term.sendInPieces(identify(1, 1001) + position(2), 4));
    // An answer that confirms one record is 29 bytes long, so 58 bytes are two answers. Both are
    // compared in one go, which also fixes their order.
    QCOMPARE(term.readAnswer(58).toHex(' '), (answer(1, {1}) + answer(2, {2})).toHex(' '));
    QVERIFY(h.bus.waitRecords(1));
    // Two packets in one write: two answers, two records.
    QVERIFY(term.send(position(3, -1, 1300) + position(4, -1, 1400)));
    QCOMPARE(term.readAnswer(58).toHex(' '), (answer(3, {3}) + answer(4, {4})).toHex(' '));
    QVERIFY(h.bus.waitRecords(3));
    // The pause gives a surplus record time to arrive; without it the exact count below could pass
    // too early.
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);

    const quint32 now = nowSecs();
    QList<float> odometers;
    QList<float> counts;
    for (const RecordMessage& m : qAsConst(h.bus.records)) {
        CHECK_RECORD(m, RecordExpect{'r', 0, now, 946684800, carA});
        QCOMPARE(m.record.sens_1, 374999999);
        QCOMPARE(m.record.sens_2, 554999999);
        // The speed goes out as 123 and is stored as 12: a tenth of it, with the remainder
        // dropped.
        QCOMPARE(m.record.sens_3, 12);
        QCOMPARE(m.record.sens_4, 45);
        // position() read the clock a little earlier than now was taken, hence the tolerance. The
        // difference is formed in signed 64 bits because the record may lie on either side of now
        // - 3600 and an unsigned result would wrap.
        QVERIFY(qAbs(qint64(m.record.time_unix) - qint64(now - 3600)) < 30);
        QCOMPARE(m.record.sensors.size(), 5);
        counts << m.record.sensors.at(0).value;
        odometers << m.record.sensors.at(1).value;
        QCOMPARE(m.packet.size(), 21);
    }
    // The running number goes on across packets, and the identity packet does not use one up: the
    // three positions get 0, 1 and 2 in the order they were sent.
    QCOMPARE(counts, (QList<float>{0, 1, 2}));
    QCOMPARE(odometers, (QList<float>{1234, 1300, 1400}));
}

void TestEgtsInlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(identify(1, 1001)));
    // The answer proves that the first connection is bound before the second one claims the same
    // terminal. Without this wait the order of the two would be open.
    QCOMPARE(first.readAnswer(29), answer(1, {1}));
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(identify(1, 1001)));
    QCOMPARE(second.readAnswer(29), answer(1, {1}));
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
}

void TestEgtsInlet::unknownTerminalIsNotAnswered()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
    // Settings go in before start(), since the program is started with them. The limits are in
    // seconds, so the connection is due to close well inside the 5 s wait below.
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    h.main.insert(QStringLiteral("ControlCoreTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    DeviceStandIn term;
    QVERIFY(term.connectTo(h.port()));
    QVERIFY(term.send(identify(1, 4242) + position(2)));
    // Waits up to 500 ms for a single byte: neither the identity nor the position behind it may be
    // answered.
    QVERIFY(term.readAnswer(1, 500).isEmpty());
    QVERIFY(term.waitClosed(5000)); // never identified
    QVERIFY(h.bus.records.isEmpty());
}

void TestEgtsInlet::dispatchers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
    // Two separate numbers, not a range: 78, used by the refused platform below, lies between
    // them.
    h.main.insert(QStringLiteral("AllowedDispatchers"), QStringLiteral("77 79"));
    // The silence limit grows with the machine's load: a starved receiver or test must not
    // take the 1 s pauses below for silence.
    const int silentLimit = 2 * TestTime::scale();
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QString::number(silentLimit));
    h.main.insert(QStringLiteral("ControlCoreTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());

    // A listed platform: answered, its records go to the devices its OIDs name.
    DeviceStandIn platform;
    QVERIFY(platform.connectTo(h.port()));
    QVERIFY(platform.send(dispatcher(1, 77)));
    QCOMPARE(platform.readAnswer(29), answer(1, {1}));
    QVERIFY(platform.send(position(2, 1002) + position(3, 9999) + position(4, 1001)));
    // The packet for OID 9999 is answered like the others although no device has that number. It
    // makes no record, so two records follow from three packets.
    QCOMPARE(platform.readAnswer(87), answer(2, {2}) + answer(3, {3}) + answer(4, {4}));
    QVERIFY(h.bus.waitRecords(2));
    // Records keep the order of the packets: OID 1002 came first, so Car B is first.
    CHECK_RECORD(h.bus.records.at(0), RecordExpect{'r', 0, nowSecs(), 946684800, carB});
    CHECK_RECORD(h.bus.records.at(1), RecordExpect{'r', 0, nowSecs(), 946684800, carA});

    // Another platform is refused and logged; it gets nothing and makes nothing.
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(dispatcher(1, 78) + position(2, 1002)));
    // The client port differs from run to run, so the expected text stops at the colon before it.
    QVERIFY(h.waitLog(QStringLiteral("EGTS dispatcher 78 from 127.0.0.1:")));
    QVERIFY(stranger.readAnswer(1, 300).isEmpty());

    // Kept open while it talks, closed once silent for longer than the limit.
    for (int i = 0; i < 3; ++i) {
        // With a scale of 1 the three pauses add up to 3 s against a limit of 2 s, so the
        // connection lasts only if each packet starts the silence count anew.
        QTest::qWait(1000);
        QVERIFY(platform.send(position(quint16(10 + i), 1002)));
        QCOMPARE(platform.readAnswer(29).size(), 29);
    }
    QVERIFY(platform.isConnected());
    QVERIFY(platform.waitClosed(TestTime::deadline(6000) + silentLimit * 1000));
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection. Connection is inactive")));
    // Two records from the first batch and one from each of the three rounds. Neither OID 9999 nor
    // the refused platform adds to them.
    QCOMPARE(h.bus.records.size(), 5);
}

// Commands enter by the bus and leave on the terminal's connection. The last argument of
// sendCommand() tells who sends: 0 and -1 are let through here, while the stored user without the
// right is refused.
void TestEgtsInlet::deviceCommands()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, carA, QStringLiteral("guard_on"), 5) > 0);
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
    ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
    QVERIFY(h.start());
    DeviceStandIn term;
    QVERIFY(term.connectTo(h.port()));
    QVERIFY(term.send(identify(1, 1001)));
    // The terminal has to be identified before the first command, because a command finds its
    // connection through the object.
    QCOMPARE(term.readAnswer(29), answer(1, {1}));

    // Raw GTx0 frames with their CRC-16 (low byte first), not wrapped in EGTS.
    QVERIFY(h.bus.sendCommand("guard_on", commandData(carA), 0));
    QCOMPARE(term.readAnswer(5).toHex(' '), QByteArray("02 0e 01 15 a0"));
    QVERIFY(h.bus.sendCommand("out3_on", commandData(carA), -1));
    QCOMPARE(term.readAnswer(8).toHex(' '), QByteArray("02 0d 12 01 01 01 b8 d0"));
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "10.0.0.1"}, {"port", "5000"}}), 0));
    // The port is sent low byte first: 5000 is 0x1388 and appears as 88 13, just before the two
    // CRC bytes.
    QCOMPARE(term.readAnswer(10).toHex(' '), QByteArray("02 04 0a 00 00 01 88 13 f2 b5"));

    // An address the terminal could never come back from is not sent.
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "gw.example.org"}, {"port", "5000"}}), 0));
    QVERIFY(h.waitLog(QStringLiteral("Command configure_ip for object %1 not sent").arg(carA)));
    // Port 0 and a missing port are turned down as well. The one silent read after them covers
    // both commands.
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "10.0.0.1"}, {"port", "0"}}), 0));
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "10.0.0.1"}}), 0));
    QVERIFY(term.readAnswer(1, 300).isEmpty());

    // Without the right, nothing.
    QVERIFY(h.bus.sendCommand("guard_on", commandData(carA), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command guard_on for object %1 refused").arg(carA)));
    QVERIFY(term.readAnswer(1, 300).isEmpty());

    // The camera request is shown to the panels while they watch.
    QVERIFY(h.bus.sendCommand("Input_Data_On", QByteArray(), 0));
    // Lets the panel's request take effect first, so that the frame sent next is already shown.
    QTest::qWait(100);
    QVERIFY(h.bus.sendCommand("get_image", commandData(carA), 0));
    QCOMPARE(term.readAnswer(6).toHex(' '), QByteArray("02 1a 00 03 60 5a"));
    const int shown = h.bus.waitAction("InData", "Sended data");
    QVERIFY(shown >= 0);
    // The panels get the same bytes as the terminal, CRC included.
    QCOMPARE(h.bus.actions.at(shown).data.toHex(' '), QByteArray("02 1a 00 03 60 5a"));

    // Accepted, nothing to send; a device without a connection gets nothing.
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(carA), 0));
    QVERIFY(h.bus.sendCommand("guard_on", commandData(carB), 0));
    // One read checks both commands: the one with no frame of its own, and the one for Car B,
    // which must not end up on Car A's connection.
    QVERIFY(term.readAnswer(1, 300).isEmpty());
}

void TestEgtsInlet::aboutCountsDispatchers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
    h.main.insert(QStringLiteral("AllowedDispatchers"), QStringLiteral("77"));
    QVERIFY(h.start());
    DeviceStandIn term;
    QVERIFY(term.connectTo(h.port()));
    QVERIFY(term.send(identify(1, 1001)));
    QCOMPARE(term.readAnswer(29).size(), 29);
    DeviceStandIn platform;
    QVERIFY(platform.connectTo(h.port()));
    QVERIFY(platform.send(dispatcher(1, 77)));
    QCOMPARE(platform.readAnswer(29).size(), 29);
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    // This connection sends nothing, so there is no answer to wait for; the pause gives the
    // receiver time to accept it before it counts.
    QTest::qWait(200);

    QVERIFY(h.bus.sendCommand("About", QByteArray(), 17));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const CollectedAction& a = h.bus.actions.at(about);
    QCOMPARE(a.id, 17);
    QCOMPARE(a.colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(a.second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.106:c1c0ba10476b\n")), qPrintable(text));
    // Two objects are loaded because Car C's identifier is not a number. The terminal, the silent
    // connection and the dispatcher each appear under one heading, so a dispatcher is counted
    // neither as active nor as undetermined.
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1\n"
                                          "Ретрансляторов: 1")),
             qPrintable(text));
}

void TestEgtsInlet::templateRowsOnce()
{
    REQUIRE_TEST_DB(*tdb);
    // Both runs share one database, and each harness is stopped and destroyed before the next
    // starts. The second run therefore finds the first one's rows, and a count of 1 below shows
    // that it did not insert them again.
    for (int run = 0; run < 2; ++run) {
        ReceiverHarness h(*tdb, QStringLiteral("EgtsInlet"));
        QVERIFY(h.start());
        QTest::qWait(200);
        h.stop();
    }
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm-EGTS\" WHERE \"Class\" = 't' AND \"Name\" = 'EGTS'"))
                 .toInt(),
             1);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"TemplatesFirm-EGTS\" WHERE \"Class\" = 'c' AND \"Name\" = 'get_image'"))
                 .toInt(),
             1);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ExampleControls-EGTS\" WHERE \"Owner\" = -1 AND \"Description\" = 'EGTS'"))
                 .toInt(),
             1);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ExampleControls\" WHERE \"Name\" = 'get_image'")).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestEgtsInlet)
#include "tst_egtsinlet.moc"
