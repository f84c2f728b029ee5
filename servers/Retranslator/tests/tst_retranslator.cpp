// Retranslator A sends to Retranslator B, each a real program on a test database of its own:
// B asks for the card of A's object when A offers its hash, creates the object under A's guid
// in A's group, and A's records then reach B's bus under B's id with flag 1. Datagrams from
// an address that is no peer are not taken, and the scheme commands are for administrators.

#include "receivers/skeleton/testing/receiverharness.h"
#include "testsupport/builders.h"
#include "testsupport/streambytes.h"
#include "testsupport/testdb.h"

#include <QDataStream>
#include <QSettings>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

class TestRetranslator : public QObject
{
    Q_OBJECT
private slots:
    void cardsThenRecords();
    void newTargetAfterReload();
};

void TestRetranslator::cardsThenRecords()
{
    TestDatabase dbA(QStringLiteral("retransA"));
    REQUIRE_TEST_DB(dbA);
    TestDatabase dbB(QStringLiteral("retransB"));
    REQUIRE_TEST_DB(dbB);
    TestBuild::Object car;
    car.name = QStringLiteral("Грузовик");
    car.modem = QStringLiteral("777");
    car.guid = "{11111111-2222-3333-4444-555555555555}";
    TestBuild::SensorRow fuel;
    fuel.type = 150;
    fuel.name = QStringLiteral("Топливо");
    fuel.measure = QStringLiteral("л");
    fuel.vid = QStringLiteral("d");
    fuel.quality = 3;
    fuel.rate = QByteArray("\x00\x01\xff", 3);
    car.sensors = {fuel};
    const int carA = TestBuild::addObject(dbA.db(), car);
    QVERIFY(carA > 0);
    // B already has objects of its own, so ids differ.
    QVERIFY(TestBuild::addObject(dbB.db(), QStringLiteral("Local 1")) > 0);
    QVERIFY(TestBuild::addObject(dbB.db(), QStringLiteral("Local 2")) > 0);
    QVERIFY(dbB.exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") VALUES (70000, 'Other', true)")));

    const quint16 portA = freeUdpPort();
    const quint16 portB = freeUdpPort();
    ReceiverHarness a(dbA, QStringLiteral("Retranslator"), QStringLiteral("SiteA"));
    a.tcpDevicePort = false;
    a.udp = true;
    a.fixedPort = portA;
    a.main[QStringLiteral("Id")] = QStringLiteral("1");
    a.main[QStringLiteral("Name")] = QStringLiteral("SiteA");
    a.main[QStringLiteral("SendHashTmeout")] = QStringLiteral("1");
    a.main[QStringLiteral("EnableCompression")] = QStringLiteral("1");
    a.other[QStringLiteral("SiteB/Host")] = QStringLiteral("127.0.0.1");
    a.other[QStringLiteral("SiteB/Port")] = QString::number(portB);
    a.other[QStringLiteral("SiteB/Objects")] = QString::number(carA);
    a.other[QStringLiteral("SiteB/Cards")] = QString::number(carA);
    ReceiverHarness b(dbB, QStringLiteral("Retranslator"), QStringLiteral("SiteB"));
    b.tcpDevicePort = false;
    b.udp = true;
    b.fixedPort = portB;
    b.main[QStringLiteral("Id")] = QStringLiteral("2");
    b.main[QStringLiteral("Name")] = QStringLiteral("SiteB");
    b.other[QStringLiteral("SiteA/Host")] = QStringLiteral("127.0.0.1");
    b.other[QStringLiteral("SiteA/Port")] = QString::number(portA);
    QVERIFY(b.start());
    QVERIFY(a.start());

    // The card exchange: hash, request, card, saved on B.
    const int received = b.bus.waitAction("ServerMessage", "ReceivedCard", 15000);
    QVERIFY2(received >= 0, b.errorText().constData());
    const QVariant idB = dbB.scalar(QStringLiteral("SELECT \"Id\" FROM \"Objects\" WHERE guid = ?"), {QString::fromLatin1(car.guid)});
    QVERIFY(idB.isValid());
    QVERIFY(idB.toInt() != carA);
    QCOMPARE(dbB.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name'"), {idB}).toByteArray(),
             QStringLiteral("Грузовик").toUtf8());
    QCOMPARE(dbB.scalar(QStringLiteral("SELECT \"Name\" FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {idB}).toString(),
             QStringLiteral("Топливо"));
    QCOMPARE(dbB.scalar(QStringLiteral("SELECT \"Rate\" FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {idB}).toByteArray(),
             QByteArray("\x00\x01\xff", 3));
    // A new group past 16 bits of ids, named after the peer.
    QCOMPARE(dbB.scalar(QStringLiteral("SELECT g.\"Id\" FROM \"Groups\" g JOIN \"Groups_objects\" o ON o.\"Id_group\" = g.\"Id\" "
                                       "WHERE o.\"Id_object\" = ? AND g.\"Name\" = 'SiteA'"),
                        {idB})
                 .toInt(),
             70001);

    // Records: from A's bus to B's bus under B's id, flag 1.
    RecordMessage m;
    m.record.id = carA;
    m.record.time_unix = 1600000000;
    m.record.sens_1 = -733000001;
    m.record.sens_2 = 557654321;
    m.record.sensors = {Sensor(255, 150, 42.5f)};
    QVERIFY(a.bus.sendData(0, m.encode()));
    RecordMessage echoed = m;
    echoed.flag = 1; // one this server put on its bus itself: never sent out
    QVERIFY(a.bus.sendData(0, echoed.encode()));
    QVERIFY2(b.bus.waitRecords(1, 10000), b.errorText().constData());
    QTest::qWait(300);
    QCOMPARE(b.bus.records.size(), 1);
    const RecordMessage& got = b.bus.records.at(0);
    QCOMPARE(got.record.id, idB.toInt());
    QCOMPARE(got.flag, qint8(1));
    QCOMPARE(got.record.time_unix, m.record.time_unix);
    QCOMPARE(got.record.sens_1, m.record.sens_1);
    QCOMPARE(got.record.sens_2, m.record.sens_2);
    QCOMPARE(got.record.sensors, m.record.sensors);
    QVERIFY(got.packet.isEmpty());

    // A stranger's datagram, even under A's name, is not taken.
    QUdpSocket stranger;
    const QByteArray payload = streamBytes([&](QDataStream& s) { s << QByteArray(car.guid) << m.record << qint8('r'); });
    const QByteArray datagram = streamBytes([&](QDataStream& s) {
        s << qint16(1) << QByteArray("SiteA") << qint32(0) << qint8(1) << qint8(0) << qint8(0) << payload;
    });
    stranger.writeDatagram(datagram, QHostAddress::LocalHost, portB);
    QTest::qWait(500);
    QCOMPARE(b.bus.records.size(), 1);

    // The scheme: only for administrators; peer keys only.
    const int user = TestBuild::addUser(dbB.db(), QStringLiteral("oper"), QStringLiteral("pw"));
    QVERIFY(b.bus.sendCommand("Get_schema_retrans", QByteArray(), user));
    QVERIFY(b.waitLog(QStringLiteral("\"Get_schema_retrans\" from user %1 refused").arg(user)));
    const QByteArray scheme = streamBytes([](QDataStream& s) {
        QList<Setting> l{{QStringLiteral("SiteA//Host"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("SiteC/Host"), QStringLiteral("10.0.0.3")},
                         {QStringLiteral("SiteA//ObjectsFromSQL"), QStringLiteral("DELETE FROM \"Objects\"")},
                         {QStringLiteral("Main//UDP_Port"), QStringLiteral("1")}};
        s << l;
    });
    QVERIFY(b.bus.sendCommand("Set_schema_retrans", scheme, -1));
    QVERIFY(b.waitLog(QStringLiteral("Scheme key \"SiteA//ObjectsFromSQL\" refused")));
    QVERIFY(b.waitLog(QStringLiteral("Scheme key \"Main//UDP_Port\" refused")));
    // The refusals are logged while the list is read; the file is written after it.
    const auto stored = [&b](const QString& key) {
        return QSettings(b.iniPath(), QSettings::IniFormat).value(key).toString();
    };
    // One slash, as the admin panel sends it, names the same key.
    QTRY_COMPARE_WITH_TIMEOUT(stored(QStringLiteral("SiteC/Host")), QStringLiteral("10.0.0.3"), 60000);
    QSettings ini(b.iniPath(), QSettings::IniFormat);
    QVERIFY(!ini.contains(QStringLiteral("SiteA/ObjectsFromSQL")));
    QCOMPARE(ini.value(QStringLiteral("Main/UDP_Port")).toInt(), int(portB));
}

// The scheme editor saves a new target and then asks for a reload: the next record goes there.
void TestRetranslator::newTargetAfterReload()
{
    TestDatabase db(QStringLiteral("retransNew"));
    REQUIRE_TEST_DB(db);
    const int car = TestBuild::addObject(db.db(), QStringLiteral("Car"));
    QVERIFY(car > 0);
    QUdpSocket oldTarget;
    QVERIFY(oldTarget.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QUdpSocket newTarget;
    QVERIFY(newTarget.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ReceiverHarness a(db, QStringLiteral("Retranslator"), QStringLiteral("SiteA"));
    a.tcpDevicePort = false;
    a.udp = true;
    a.fixedPort = freeUdpPort();
    a.main[QStringLiteral("Id")] = QStringLiteral("1");
    a.main[QStringLiteral("Name")] = QStringLiteral("SiteA");
    a.other[QStringLiteral("Old/Host")] = QStringLiteral("127.0.0.1");
    a.other[QStringLiteral("Old/Port")] = QString::number(oldTarget.localPort());
    a.other[QStringLiteral("Old/Objects")] = QString::number(car);
    QVERIFY(a.start());

    const QByteArray scheme = streamBytes([&](QDataStream& s) {
        QList<Setting> l{{QStringLiteral("New/Host"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("New/Objects"), QString::number(car) + QLatin1Char(' ')},
                         {QStringLiteral("New/Port"), QString::number(newTarget.localPort())}};
        s << l;
    });
    QVERIFY(a.bus.sendCommand("Set_schema_retrans", scheme, -1));
    QVERIFY(a.bus.sendCommand("ReloadConfig", QByteArray(), -1));
    QTRY_VERIFY_WITH_TIMEOUT(!QSettings(a.iniPath(), QSettings::IniFormat).contains(QStringLiteral("Old/Host")), 20000);
    // Records keep coming: each second one until the new target has one (the reload may still be
    // under way when the first is sent).
    RecordMessage m;
    m.record.id = car;
    m.record.sens_1 = -733000001;
    m.record.sens_2 = 557654321;
    for (int i = 0; i < 60 && !newTarget.hasPendingDatagrams(); ++i) {
        m.record.time_unix = 1600000000 + i;
        QVERIFY(a.bus.sendData(0, m.encode()));
        QTest::qWait(1000);
    }
    QVERIFY2(newTarget.hasPendingDatagrams(), a.errorText().constData());
    // The old target is out of the scheme: it gets nothing after the reload.
    while (oldTarget.hasPendingDatagrams())
        oldTarget.receiveDatagram();
    m.record.time_unix = 1600001000;
    QVERIFY(a.bus.sendData(0, m.encode()));
    QTest::qWait(1000);
    QVERIFY(!oldTarget.hasPendingDatagrams());
}

QTEST_MAIN(TestRetranslator)
#include "tst_retranslator.moc"
