// The TransNavigationInlet program end to end: started with "-settings" on a test database, a
// supervisor and a bus peer played by this test, devices on loopback TCP.

#include "receivers/TransNavigationInlet/transnavigationdecoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtEndian>
#include <QtTest>

namespace {

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

QByteArray le16(int v)
{
    char b[2];
    qToLittleEndian<quint16>(quint16(v), b);
    return QByteArray(b, 2);
}

QByteArray le32(qint64 v)
{
    char b[4];
    qToLittleEndian<quint32>(quint32(v), b);
    return QByteArray(b, 4);
}

QByteArray frame(const QByteArray& blocks)
{
    QByteArray f = QByteArray("~~") + le32(12 + blocks.size() + 1) + QByteArray(6, '\0') + blocks;
    char x = 0;
    for (char c : f)
        x ^= c;
    return f + x;
}

QByteArray block(quint32 number, int type, const QByteArray& payload)
{
    return le32(12 + payload.size()) + le32(number) + le16(type) + le16(0) + payload;
}

QByteArray payload(quint32 device, int hard, qint64 time, qint32 y, qint32 x, int speed)
{
    return le32(device) + le16(hard) + le32(0) + le32(time) + QByteArray(1, char(0x80)) + le32(y) + le32(x) + le16(speed)
        + le16(90);
}

QByteArray answer(const QList<quint32>& numbers)
{
    QByteArray b = le32(numbers.first()) + le32(0);
    for (quint32 n : numbers)
        b += le32(n);
    return TransNavigationDecoder::answerFrame(b);
}

QByteArray commandData(int objectId)
{
    DeviceCommand c;
    c.objectId = objectId;
    return c.encode();
}

} // namespace

class TestTransNavigationInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsAndAnswers();
    void silentActiveConnectionsClose();
    void aboutAndCommands();

private:
    TestDatabase* tdb = nullptr;
    int bus = 0;
    int tram = 0;
};

void TestTransNavigationInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("transnav_e2e"));
    if (!tdb->isOpen())
        return;
    bus = TestBuild::addObject(tdb->db(), QStringLiteral("Bus"), QStringLiteral("1001"));
    TestBuild::Object t;
    t.name = QStringLiteral("Tram");
    t.modem = QStringLiteral("4000000000");
    TestBuild::Property hard;
    hard.name = QStringLiteral("tn_hard_type");
    hard.value = "700";
    t.properties.append(hard);
    tram = TestBuild::addObject(tdb->db(), t);
}

void TestTransNavigationInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestTransNavigationInlet::recordsAndAnswers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("TransNavigationInlet"));
    QVERIFY(h.start());
    const qint64 t = nowSecs() - 30;

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    // Two blocks in one frame, sent in pieces.
    const QByteArray two = frame(block(5, 2, payload(1001, 695, t, 559876543, 371234567, 60))
                                 + block(9, 2, payload(4000000000u, 700, t + 1, -10, -20, 0x0800 | 5)));
    QVERIFY(dev.sendInPieces(two, 4));
    QCOMPARE(dev.readAnswer(33), answer({5, 9}));
    QVERIFY(h.bus.waitRecords(2));
    // A burst: two frames in one write, one of them with a wrong hardware type.
    QVERIFY(dev.send(frame(block(6, 2, payload(1001, 695, t + 2, 1, 2, 3)))
                     + frame(block(7, 2, payload(4000000000u, 695, t + 3, 1, 2, 3)) + block(8, 10, QByteArray()))));
    QCOMPARE(dev.readAnswer(29 + 33), answer({6}) + answer({7, 8}));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);

    const quint32 now = nowSecs();
    CHECK_RECORD(h.bus.records.at(0), RecordExpect{'r', 0, now, 946684800, bus});
    CHECK_RECORD(h.bus.records.at(1), RecordExpect{'a', 0, now, 946684800, tram});
    CHECK_RECORD(h.bus.records.at(2), RecordExpect{'r', 0, now, 946684800, bus});
    QCOMPARE(h.bus.records.at(0).record.sens_1, 371234567);
    QCOMPARE(h.bus.records.at(0).record.sens_2, 559876543);
    QCOMPARE(h.bus.records.at(0).record.time_unix, int(t));
    QCOMPARE(h.bus.records.at(1).record.sens_3, 5);
    QCOMPARE(h.bus.records.at(1).record.sens_1, -20);
    // Sensor 0: the previous record block of the device.
    QCOMPARE(h.bus.records.at(2).record.sensors.at(4), Sensor(255, 0, 5.0f, 0));
    QCOMPARE(h.bus.records.at(0).packet.size(), 27);

    // A frame header without the marker ends the connection.
    QVERIFY(dev.send("xx" + le32(20)));
    QVERIFY(dev.waitClosed());
}

void TestTransNavigationInlet::silentActiveConnectionsClose()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("TransNavigationInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    h.main.insert(QStringLiteral("DefiniteConnectionTimeout"), QStringLiteral("3"));
    h.main.insert(QStringLiteral("ControlCoreTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    DeviceStandIn never;
    QVERIFY(never.connectTo(h.port()));
    DeviceStandIn silent;
    QVERIFY(silent.connectTo(h.port()));
    QVERIFY(silent.send(frame(block(1, 3, QByteArray()))));
    DeviceStandIn talking;
    QVERIFY(talking.connectTo(h.port()));
    QVERIFY(talking.send(frame(block(1, 3, QByteArray()))));

    // The connection that never sent a good frame goes first; the active one that falls silent
    // goes after "DefiniteConnectionTimeout"; the one that keeps sending stays.
    QVERIFY(never.waitClosed(4000));
    QVERIFY(silent.isConnected());
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 7000 && silent.isConnected()) {
        QVERIFY(talking.send(frame(block(2, 3, QByteArray()))));
        QTest::qWait(500);
    }
    QVERIFY(!silent.isConnected());
    QVERIFY(talking.isConnected());
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection. Connection is inactive")));
}

void TestTransNavigationInlet::aboutAndCommands()
{
    REQUIRE_TEST_DB(*tdb);
    const int admin = TestBuild::addUserStored(tdb->db(), QStringLiteral("admin"), QStringLiteral("x"), true);
    ReceiverHarness h(*tdb, QStringLiteral("TransNavigationInlet"));
    QVERIFY(h.start());
    DeviceStandIn a;
    QVERIFY(a.connectTo(h.port()));
    QVERIFY(a.send(frame(block(5, 2, payload(1001, 695, nowSecs() - 5, 1, 2, 3)))));
    QVERIFY(!a.readAnswer(29).isEmpty());
    DeviceStandIn b;
    QVERIFY(b.connectTo(h.port()));
    QVERIFY(b.send(frame(block(1, 3, QByteArray()))));
    DeviceStandIn c;
    QVERIFY(c.connectTo(h.port()));
    QTest::qWait(300);

    QVERIFY(h.bus.sendCommand("About", QByteArray(), 17));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.14:61bb44de6956\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 2\nНеопределенных подключений: 1")),
             qPrintable(text));

    // Device commands have no effect: no device record is bound to a connection.
    const int before = h.bus.actions.size();
    QVERIFY(h.bus.sendCommand("guard_on", commandData(bus), admin));
    QVERIFY(h.bus.sendCommand("out1_on", commandData(bus), admin));
    QVERIFY(a.readAnswer(1, 400).isEmpty());
    QCOMPARE(h.bus.actions.size(), before);
}

QTEST_GUILESS_MAIN(TestTransNavigationInlet)
#include "tst_transnavigationinlet.moc"
