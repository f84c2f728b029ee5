// The GalileoSkyInlet program end to end: started with "-settings" on a test database, a
// supervisor and a bus peer played by this test, trackers on loopback TCP.

#include "receivers/GalileoSkyInlet/galileoskyinlet.h"
#include "receivers/GalileoSkyInlet/tests/galileoskypackets.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

using namespace galileo;

namespace {

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

// A report an hour old (plus k seconds).
QByteArray report(int k, const QByteArray& extra = QByteArray())
{
    return recordNumberTag(quint16(100 + k)) + timeTag(nowSecs() - 3600 + quint32(k))
        + positionTag(0x07, 55123456, 37654321) + speedTag(605, 3599) + extra;
}

using Params = QList<QPair<QByteArray, QByteArray>>;

QByteArray commandData(int objectId, const Params& params)
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

} // namespace

class TestGalileoSkyInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsThenAcknowledgements();
    void unknownDeviceIsNotAcknowledged();
    void serverAddressCommand();
    void serverAddressText_data();
    void serverAddressText();
    void countBeyondTheData();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int carA = 0;
    int carB = 0;
};

void TestGalileoSkyInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("galileosky_e2e"));
    if (!tdb->isOpen())
        return;
    TestBuild::Object a;
    a.name = QStringLiteral("Car A");
    a.modem = QStringLiteral("42");
    TestBuild::Property input2;
    input2.name = QStringLiteral("input2");
    input2.value = "76";
    TestBuild::Property input0;
    input0.name = QStringLiteral("input0");
    input0.value = "150";
    a.properties = {input2, input0};
    carA = TestBuild::addObject(tdb->db(), a);
    carB = TestBuild::addObject(tdb->db(), QStringLiteral("Car B"), QStringLiteral("43"));
    // No device number: not loaded.
    TestBuild::addObject(tdb->db(), QStringLiteral("Car C"), QStringLiteral("0"));
    TestBuild::addSensorColumns(tdb->db(), {0, 13, 15, 21, 49, 54, 76, 150});
}

void TestGalileoSkyInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestGalileoSkyInlet::recordsThenAcknowledgements()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GalileoSkyInlet"));
    QVERIFY(h.start());
    QVERIFY(h.errorText().contains("Start Ok!"));

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray head = packet(headRecord(42));
    QVERIFY(dev.sendInPieces(head, 2));
    QCOMPARE(dev.readAnswer(3).toHex(' '), ackOf(head).toHex(' '));
    // Reports without a device tag belong to the connection's device; two packets in one write.
    const QByteArray p1 = packet(report(0) + report(1, tag(0x46, 0x0004, 2) + tag(0x50, 2048, 2)));
    const QByteArray p2 = packet(report(2));
    QVERIFY(dev.send(p1 + p2));
    QCOMPARE(dev.readAnswer(6).toHex(' '), (ackOf(p1) + ackOf(p2)).toHex(' '));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 3);
    const quint32 now = nowSecs();
    for (int k = 0; k < 3; ++k) {
        const RecordMessage& m = h.bus.records.at(k);
        CHECK_RECORD(m, RecordExpect{'a', 0, now, 946684800, carA});
        QCOMPARE(m.record.sens_1, 376543210);
        QCOMPARE(m.record.sens_2, 551234560);
        QCOMPARE(m.record.sens_3, 60);
        QCOMPARE(m.record.sens_4, 359);
    }
    // The inputs as the object's card assigns them: input 2 an alarm, input 0 a raw value.
    QList<Sensor> s = h.bus.records.at(1).record.sensors;
    QString got;
    for (const Sensor& x : s)
        got += QStringLiteral("%1=%2/%3 ").arg(x.type).arg(double(x.value)).arg(x.status);
    QCOMPARE(got.trimmed(), QStringLiteral("21=7/0 13=1/0 150=0/0 76=1/15 150=2048/0 15=1/15 0=101/0 49=0/0 54=1/0"));
    QCOMPARE(h.bus.records.at(0).packet, p1);
}

void TestGalileoSkyInlet::unknownDeviceIsNotAcknowledged()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GalileoSkyInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("1"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(packet(headRecord(99)) + packet(deviceTag(99) + report(0))));
    QVERIFY(dev.readAnswer(1, 500).isEmpty());
    QVERIFY(dev.waitClosed(6000)); // never identified
    QVERIFY(h.bus.records.isEmpty());
}

void TestGalileoSkyInlet::serverAddressCommand()
{
    REQUIRE_TEST_DB(*tdb);
    const int stranger = TestBuild::addUserStored(tdb->db(), QStringLiteral("stranger"), QStringLiteral("x"));
    ReceiverHarness h(*tdb, QStringLiteral("GalileoSkyInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    const QByteArray head = packet(headRecord(42));
    QVERIFY(dev.send(head));
    QCOMPARE(dev.readAnswer(3), ackOf(head));

    QVERIFY(h.bus.sendCommand("Input_Data_On", QByteArray(), 0));
    QTest::qWait(100);
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "192.0.2.10"}, {"port", "4046"}}), 0));
    QCOMPARE(dev.readAnswer(24), QByteArray("Serverip 192.0.2.10,4046"));
    const int shown = h.bus.waitAction("InData", "Sended data");
    QVERIFY(shown >= 0);
    QCOMPARE(h.bus.actions.at(shown).data, QByteArray("Serverip 192.0.2.10,4046"));

    // A host that would change the command is refused, and nothing is sent.
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "10.0.0.1,1\r\nSetpin 0"}, {"port", "4046"}}), 0));
    QVERIFY(h.waitLog(QStringLiteral("Command configure_ip for object %1 not sent").arg(carA)));
    // Without the right, nothing; a device without a connection gets nothing.
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carA, {{"host", "10.0.0.2"}, {"port", "4046"}}), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command configure_ip for object %1 refused").arg(carA)));
    QVERIFY(h.bus.sendCommand("configure_ip", commandData(carB, {{"host", "10.0.0.2"}, {"port", "4046"}}), 0));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
}

void TestGalileoSkyInlet::serverAddressText_data()
{
    QTest::addColumn<Params>("params");
    QTest::addColumn<QByteArray>("text"); // empty: refused

    using P = Params;
    QTest::newRow("address and port") << P{{"host", "192.0.2.10"}, {"port", "4046"}}
                                      << QByteArray("Serverip 192.0.2.10,4046");
    QTest::newRow("host name") << P{{"port", "5000"}, {"host", "gw-1.example.org"}}
                               << QByteArray("Serverip gw-1.example.org,5000");
    QTest::newRow("host up to its zero byte") << P{{"host", QByteArray("10.0.0.1\0junk", 13)}, {"port", "4046"}}
                                              << QByteArray("Serverip 10.0.0.1,4046");
    QTest::newRow("a later pair wins") << P{{"host", "10.0.0.1"}, {"port", "1"}, {"host", "10.0.0.2"}, {"port", "65535"}}
                                       << QByteArray("Serverip 10.0.0.2,65535");
    QTest::newRow("other names passed over") << P{{"apn", "x"}, {"host", "10.0.0.1"}, {"port", "7"}}
                                             << QByteArray("Serverip 10.0.0.1,7");
    QTest::newRow("port 70000") << P{{"host", "10.0.0.1"}, {"port", "70000"}} << QByteArray();
    QTest::newRow("port 0") << P{{"host", "10.0.0.1"}, {"port", "0"}} << QByteArray();
    QTest::newRow("port not a number") << P{{"host", "10.0.0.1"}, {"port", "x"}} << QByteArray();
    QTest::newRow("no port") << P{{"host", "10.0.0.1"}, {"apn", "x"}} << QByteArray();
    QTest::newRow("one parameter") << P{{"host", "10.0.0.1"}} << QByteArray();
    QTest::newRow("comma in the host") << P{{"host", "10.0.0.1,99"}, {"port", "1"}} << QByteArray();
    QTest::newRow("line end in the host") << P{{"host", "a\r\nb"}, {"port", "1"}} << QByteArray();
    QTest::newRow("blank in the host") << P{{"host", "a b"}, {"port", "1"}} << QByteArray();
    QTest::newRow("empty host") << P{{"host", ""}, {"port", "1"}} << QByteArray();
    QTest::newRow("host that is only a zero byte") << P{{"host", QByteArray("\0x", 2)}, {"port", "1"}} << QByteArray();
}

void TestGalileoSkyInlet::serverAddressText()
{
    QFETCH(Params, params);
    QFETCH(QByteArray, text);
    DeviceCommand cmd;
    cmd.objectId = 1;
    cmd.params = params;
    QByteArray got;
    QString why;
    QCOMPARE(GalileoSky::serverIpCommand(cmd, got, &why), !text.isEmpty());
    QCOMPARE(got, text);
    QCOMPARE(why.isEmpty(), !text.isEmpty());
}

void TestGalileoSkyInlet::countBeyondTheData()
{
    // A request that claims far more pairs than it holds: the pairs that are there (reading two
    // billion pairs would run into the test's time limit).
    QByteArray data;
    QDataStream s(&data, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << qint32(5) << qint32(0) << qint32(0x7FFFFFFF) << QByteArray("host") << QByteArray("10.0.0.1") << QByteArray("port")
      << QByteArray("4046");
    const DeviceCommand cmd = DeviceCommand::parse(data);
    QCOMPARE(cmd.objectId, 5);
    QByteArray text;
    QVERIFY(GalileoSky::serverIpCommand(cmd, text));
    QCOMPARE(text, QByteArray("Serverip 10.0.0.1,4046"));
}

void TestGalileoSkyInlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("GalileoSkyInlet"));
    QVERIFY(h.start());
    DeviceStandIn a;
    QVERIFY(a.connectTo(h.port()));
    QVERIFY(a.send(packet(headRecord(42))));
    QCOMPARE(a.readAnswer(3).size(), 3);
    DeviceStandIn idle;
    QVERIFY(idle.connectTo(h.port()));
    QTest::qWait(200);
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 31));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const CollectedAction& act = h.bus.actions.at(about);
    QCOMPARE(act.id, 31);
    QCOMPARE(act.colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(act.second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.15:8886f6e7b13e\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 1")),
             qPrintable(text));
}

QTEST_GUILESS_MAIN(TestGalileoSkyInlet)
#include "tst_galileoskyinlet.moc"
