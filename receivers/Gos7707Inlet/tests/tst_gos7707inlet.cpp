// The Gos7707Inlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, devices on loopback TCP.

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include "common/tutils.h"

#include <QDateTime>
#include <QtTest>

namespace {

constexpr quint32 Epoch = 946684800u;

QByteArray hex(const QByteArray& text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray word(quint32 v)
{
    return QByteArray::number(v, 16).rightJustified(8, '0');
}

// Type 1, device, tags; the CRC; framed with escapes.
QByteArray framed(const QByteArray& device, const QByteArray& tags, uchar type = 1)
{
    QByteArray m = QByteArray(1, char(type)) + hex("00" + device + tags);
    const quint16 crc = CRC_CCITT(m, true);
    m.append(char(crc >> 8));
    m.append(char(crc & 0xFF));
    QByteArray out(1, char(0xF8));
    for (char c : m) {
        if (uchar(c) == 0xF8 || uchar(c) == 0x1B) {
            out.append(char(0x1B));
            out.append(char(uchar(c) ^ 0x1B));
        } else {
            out.append(c);
        }
    }
    out.append(char(0xF8));
    return out;
}

// Tag 1: valid position 55.5 N 37.0 E, speed 40, course 135, at time t.
QByteArray position(quint32 t)
{
    return "01 0e " + word((t - Epoch) | 0x80000000u) + " 034edce0 02349340 6028";
}

QByteArray commandData(int objectId, const QList<QPair<QByteArray, QByteArray>>& params = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

} // namespace

class TestGos7707Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsFromPiecesAndBursts();
    void newerConnectionReplacesOlder();
    void idleConnectionsClose();
    void floodOfUnboundConnections();
    void commandsSendNothing();
    void aboutAndLiveView();

private:
    TestDatabase* tdb = nullptr;
    int objectA = 0;
    int objectB = 0;
};

void TestGos7707Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("gos7707_e2e"));
    if (!tdb->isOpen())
        return;
    objectA = TestBuild::addObject(tdb->db(), QStringLiteral("Truck A"), QStringLiteral("0102030405"));
    objectB = TestBuild::addObject(tdb->db(), QStringLiteral("Truck B"), QStringLiteral("0a0b0c0d0e"));
}

void TestGos7707Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestGos7707Inlet::recordsFromPiecesAndBursts()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos7707Inlet"));
    QVERIFY(h.start());
    const quint32 t = nowSecs() - 30;

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    // The text line binds without a record.
    QVERIFY(dev.sendInPieces("*GS01,0102030405,1\r\n", 2));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 0);

    // One message in pieces, then a burst: another type, an unknown device and two good ones.
    const QByteArray first = framed("0102030405", position(t) + " 04 04 000003e8 05 04 0800 0400");
    QVERIFY(dev.sendInPieces(first, 4));
    QVERIFY(h.bus.waitRecords(1));
    const QByteArray burst = framed("0102030405", "02 04 00000000", 2) + framed("0909090909", position(t))
        + framed("0102030405", position(t)) + framed("0a0b0c0d0e", "02 04 " + word(t - Epoch));
    QVERIFY(dev.send(burst));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);
    QVERIFY(dev.received().isEmpty()); // never answered

    const quint32 now = nowSecs();
    const RecordMessage& r0 = h.bus.records.at(0);
    CHECK_RECORD(r0, RecordExpect{'r', 0, now, 946684800, objectA});
    QCOMPARE(r0.record.sens_1, 370000000);
    QCOMPARE(r0.record.sens_2, 555000000);
    QCOMPARE(r0.record.sens_3, 40);
    QCOMPARE(r0.record.sens_4, 135);
    QCOMPARE(r0.record.time_unix, int(t));
    QCOMPARE(r0.packet, first);
    QList<qint16> types;
    for (const Sensor& s : r0.record.sensors)
        types << s.type;
    QCOMPARE(types, (QList<qint16>{54, 49, 13, 20, 65, 66, 67, -1}));
    QCOMPARE(r0.record.sensors.at(4).value, 45.6f);

    CHECK_RECORD(h.bus.records.at(1), RecordExpect{'r', 0, now, 946684800, objectA});
    QCOMPARE(h.bus.records.at(1).record.sensors.last(), Sensor(255, -1, 1.0f, 0));
    // A message of device B is B's record, wherever it arrives.
    CHECK_RECORD(h.bus.records.at(2), RecordExpect{'r', 0, now, 946684800, objectB});
    QCOMPARE(h.bus.records.at(2).record.time_unix, int(t));
}

void TestGos7707Inlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos7707Inlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send("*GS01,0102030405,1\r\n"));
    QTest::qWait(200);
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(framed("0102030405", position(nowSecs() - 5))));
    QVERIFY(h.bus.waitRecords(1));
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
}

void TestGos7707Inlet::idleConnectionsClose()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos7707Inlet"));
    // The two limits lie far apart: on a loaded machine the silent one's close may come late,
    // and the bound one must still be open then.
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    h.main.insert(QStringLiteral("DefiniteConnectionTimeout"), QStringLiteral("12"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("2"));
    QVERIFY(h.start());
    DeviceStandIn silent;
    QVERIFY(silent.connectTo(h.port()));
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send("*GS01,0a0b0c0d0e,1\r\n"));
    QVERIFY(silent.waitClosed(8000));
    QVERIFY(bound.isConnected());
    QVERIFY(bound.waitClosed(30000));
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection with object %1. Connection is inactive").arg(objectB)));
}

void TestGos7707Inlet::floodOfUnboundConnections()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos7707Inlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("60"));
    QVERIFY(h.start());
    QList<QTcpSocket*> flood = openFlood(h.port());
    QVERIFY2(h.waitLog(QStringLiteral("DoS-attack detected. TCP-server will stop temporary"), 20000),
             h.errorText().right(1500).constData());
    QVERIFY(h.running());
    qDeleteAll(flood);
}

void TestGos7707Inlet::commandsSendNothing()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos7707Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send("*GS01,0102030405,1\r\n"));
    QTest::qWait(200);
    for (const char* c : {"alarm_off", "configure_ip", "configure_timeout", "active"})
        QVERIFY(h.bus.sendCommand(c, commandData(objectA, {{"timeout", "60"}}), -1));
    QCOMPARE(dev.readAnswer(1, 500), QByteArray());
    QVERIFY(dev.isConnected());
}

void TestGos7707Inlet::aboutAndLiveView()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos7707Inlet"));
    QVERIFY(h.start());
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 5));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.33:198ea15e07c7\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Загружено объектов: 2\n")), qPrintable(text));

    QVERIFY(h.bus.sendCommandTaken("Input_Data_On", QByteArray(), 5));
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray m = framed("0102030405", position(nowSecs() - 5));
    QVERIFY(dev.send(m));
    QVERIFY(h.bus.waitRecords(1));
    int shown = -1;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = 0; i < h.bus.actions.size(); ++i) {
                if (h.bus.actions.at(i).command == "InData" && h.bus.actions.at(i).second.startsWith("Received data from 127.0.0.1:"))
                    shown = i;
            }
            return shown >= 0;
        },
        3000));
    QCOMPARE(h.bus.actions.at(shown).data, m);
}

QTEST_GUILESS_MAIN(TestGos7707Inlet)
#include "tst_gos7707inlet.moc"
