// The S2115Inlet program end to end: started with "-settings" on a test database (devices with
// fuel tables), a supervisor and a bus peer played by this test, devices on loopback TCP.

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray le16(quint16 v)
{
    char b[2];
    qToLittleEndian<quint16>(v, b);
    return QByteArray(b, 2);
}

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    return QByteArray(b, 4);
}

QByteArray leFloat(float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, 4);
    return le32(bits);
}

uchar xorOf(const QByteArray& b)
{
    uchar x = 0;
    for (char c : b)
        x ^= uchar(c);
    return x;
}

QByteArray ntcb(quint32 receiver, quint32 sender, const QByteArray& body)
{
    QByteArray p = "@NTC" + le32(receiver) + le32(sender) + le16(quint16(body.size()));
    p.append(char(xorOf(body)));
    p.append(char(xorOf(p)));
    return p + body;
}

// The server's answer to a device packet of those ids: the ids swapped.
QByteArray answer(quint32 receiver, quint32 sender, const QByteArray& body)
{
    return ntcb(sender, receiver, body);
}

uchar crc8(const QByteArray& d)
{
    uchar c = 0xFF;
    for (char ch : d) {
        c ^= uchar(ch);
        for (int i = 0; i < 8; ++i)
            c = (c & 0x80) ? uchar((c << 1) ^ 0x31) : uchar(c << 1);
    }
    return c;
}

QByteArray withCrc8(const QByteArray& m)
{
    return m + QByteArray(1, char(crc8(m)));
}

// F5 record of 67 bytes at UTC time t: valid position, 12.5 V, fuel readings 150 and 150.
QByteArray f5(const QDateTime& t, quint32 number)
{
    QByteArray r(67, '\0');
    r.replace(1, 4, le32(number));
    r[16] = char(8 << 2);
    r.replace(20, 2, le16(12500));
    r.replace(22, 2, le16(150));
    r.replace(24, 2, le16(150));
    r[34] = char(0x02);
    r[35] = char(t.time().hour());
    r[36] = char(t.time().minute());
    r[37] = char(t.time().second());
    r[38] = char(t.date().day());
    r[39] = char(t.date().month() - 1);
    r[40] = char(t.date().year() - 2000);
    r.replace(41, 4, leFloat(0.5f));
    r.replace(45, 4, leFloat(1.0f));
    r.replace(49, 4, leFloat(36.7f));
    r.replace(53, 2, le16(270));
    r.replace(55, 4, leFloat(99.5f));
    return r;
}

// FLEX fields 1 (record number), 3 (time), 10, 11 (position), 14 (course): 18-byte records.
const QByteArray Mask = hex("a0 64 00 00 00 00 00 00 00");

QByteArray flexRecord(quint32 number, quint32 time)
{
    return le32(number) + le32(time) + le32(33300000) + le32(22200000) + le16(181);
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

QByteArray rate(const QList<QPair<int, int>>& points)
{
    QByteArray out;
    for (const auto& p : points)
        out += le16(quint16(p.first)) + le16(quint16(p.second));
    return out;
}

const quint32 Server = 77;
const quint32 DevId = 123456;

} // namespace

class TestS2115Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void handshakeNegotiationAndRecords();
    void newerConnectionReplacesOlder();
    void idleConnectionsClose();
    void floodOfUnboundConnections();
    void deviceCommands();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int objectA = 0;
    int objectB = 0;
};

void TestS2115Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("s2115_e2e"));
    if (!tdb->isOpen())
        return;
    TestBuild::Object a;
    a.name = QStringLiteral("Tanker");
    a.modem = QStringLiteral("123456");
    TestBuild::SensorRow f150;
    f150.type = 150;
    f150.rate = rate({{100, 10}, {200, 30}});
    TestBuild::SensorRow f151;
    f151.type = 151;
    f151.rate = rate({{100, 50}, {200, 70}});
    a.sensors = {f150, f151};
    objectA = TestBuild::addObject(tdb->db(), a);
    objectB = TestBuild::addObject(tdb->db(), QStringLiteral("Van"), QStringLiteral("865209031234567"));
}

void TestS2115Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestS2115Inlet::handshakeNegotiationAndRecords()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("S2115Inlet"));
    QVERIFY(h.start());
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-120);
    const quint32 ft = nowSecs() - 60;

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces(ntcb(Server, DevId, "*>S:000000000000000"), 3));
    const QByteArray hs = answer(Server, DevId, "*<S");
    QCOMPARE(dev.readAnswer(hs.size()), hs);

    const QByteArray flex = "*>FLEX" + hex("b0 0a 0a 45") + Mask;
    QVERIFY(dev.sendInPieces(ntcb(Server, DevId, flex), 2));
    const QByteArray fa = answer(Server, DevId, "*<FLEX" + hex("b0 0a 0a"));
    QCOMPARE(dev.readAnswer(fa.size()), fa);
    QVERIFY(h.bus.waitRecords(1));

    // A FLEX current record in pieces, then an F5 record and an F5 array with a FLEX array in one write.
    QVERIFY(dev.sendInPieces(withCrc8("~T" + hex("0a0b0c0d") + flexRecord(0, ft)), 3));
    QCOMPARE(dev.readAnswer(7), withCrc8("~T" + hex("0a0b0c0d")));
    QVERIFY(h.bus.waitRecords(2));
    const QByteArray burst = ntcb(Server, DevId, "*>T" + f5(t, 0x01020304))
        + ntcb(Server, DevId, "*>A" + hex("02") + f5(t.addSecs(10), 5) + f5(t.addSecs(10), 6))
        + withCrc8("~A" + hex("01") + flexRecord(0, ft + 5));
    QVERIFY(dev.send(burst));
    const QByteArray answers = answer(Server, DevId, "*<T" + hex("04030201")) + answer(Server, DevId, "*<A" + hex("02"))
        + withCrc8("~A" + hex("01"));
    QCOMPARE(dev.readAnswer(answers.size()), answers);
    QVERIFY(h.bus.waitRecords(6));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 6);

    const quint32 now = nowSecs();
    const QList<qint8> kinds{'r', 'r', 'r', 'r', 'a', 'r'};
    for (int i = 0; i < h.bus.records.size(); ++i)
        CHECK_RECORD(h.bus.records.at(i), RecordExpect{kinds.at(i), 0, now, 946684800, objectA});
    const MobData& flexRec = h.bus.records.at(1).record;
    QCOMPARE(flexRec.sens_2, 555000000);
    QCOMPARE(flexRec.sens_1, 370000000);
    QCOMPARE(flexRec.sens_4, 181);
    QCOMPARE(flexRec.time_unix, int(ft));
    // The F5 record, with the fuel tables read from the database.
    const MobData& one = h.bus.records.at(2).record;
    QCOMPARE(one.time_unix, int(t.toSecsSinceEpoch()));
    QCOMPARE(one.sens_2, 286478912);
    QCOMPARE(one.sens_1, 572957824);
    QString fuel;
    for (const Sensor& s : one.sensors) {
        if (s.type == 150 || s.type == 151)
            fuel += QStringLiteral("%1=%2/%3 ").arg(s.type).arg(double(s.value)).arg(s.status);
    }
    QCOMPARE(fuel, QStringLiteral("150=20/0 151=60/0 "));
    // Array: the first newer record live, the second of the same time stored.
    QCOMPARE(h.bus.records.at(3).record.sensors.last(), Sensor(255, 54, 1.0f, 0));
    QCOMPARE(h.bus.records.at(4).record.sensors.last(), Sensor(255, 54, 4.0f, 0));
    QVERIFY(dev.isConnected());
}

void TestS2115Inlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("S2115Inlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(ntcb(Server, 0, "*>S:865209031234567")));
    QVERIFY(!first.readAnswer(19).isEmpty());
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(ntcb(Server, 0, "*>S:865209031234567")));
    QVERIFY(!second.readAnswer(19).isEmpty());
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
    // An unknown device gets no answer and stays unbound.
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(ntcb(Server, 99, "*>S:111111111111111")));
    QVERIFY(stranger.readAnswer(1, 500).isEmpty());
}

void TestS2115Inlet::idleConnectionsClose()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("S2115Inlet"));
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
    QVERIFY(bound.send(ntcb(Server, DevId, "*>S:000000000000000")));
    QVERIFY(!bound.readAnswer(19).isEmpty());
    QVERIFY(silent.waitClosed(8000));
    QVERIFY(bound.isConnected());
    QVERIFY(bound.waitClosed(30000));
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection with object %1. Connection is inactive").arg(objectA)));
}

void TestS2115Inlet::floodOfUnboundConnections()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("S2115Inlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("60"));
    h.main.insert(QStringLiteral("ExitOnDoS"), QStringLiteral("true"));
    QVERIFY(h.start());
    QList<QTcpSocket*> flood = openFlood(h.port());
    QVERIFY2(h.waitLog(QStringLiteral("DoS-attack detected. Shuting down"), 20000), h.errorText().right(1500).constData());
    QCOMPARE(h.waitFinished(), 1);
    qDeleteAll(flood);
}

void TestS2115Inlet::deviceCommands()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, objectA, QStringLiteral("active"), 4) > 0);
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
    ReceiverHarness h(*tdb, QStringLiteral("S2115Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(ntcb(Server, DevId, "*>S:000000000000000")));
    QVERIFY(!dev.readAnswer(19).isEmpty());

    QVERIFY(h.bus.sendCommand("active", commandData(objectA, {{"timeout", "60"}}), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command active for object %1 refused").arg(objectA)));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());

    QVERIFY(h.bus.sendCommand("active", commandData(objectA, {{"period", "5"}, {"timeout", "60"}}), -1));
    const QByteArray sent = dev.readAnswer(25);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\*HQ,000,D1,\\d{6},60,1,1#$")).match(QString::fromLatin1(sent)).hasMatch(),
             sent.constData());
    QVERIFY(h.bus.sendCommand("active", commandData(objectA, {{"timeout", "70000"}}), -1));
    QVERIFY(h.waitLog(QStringLiteral("timeout 70000 is out of range")));
    for (const char* c : {"alarm_off", "configure_ip", "configure_timeout"})
        QVERIFY(h.bus.sendCommand(c, commandData(objectA), -1));
    QVERIFY(dev.readAnswer(1, 500).isEmpty());
    // A device that is not connected gets nothing.
    QVERIFY(h.bus.sendCommand("active", commandData(objectB, {{"timeout", "60"}}), -1));
    QTest::qWait(200);
    QVERIFY(dev.isConnected());
}

void TestS2115Inlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("S2115Inlet"));
    QVERIFY(h.start());
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 5));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const QString text = QString::fromUtf8(h.bus.actions.at(about).second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.54:6d7ba75d8a4c\n")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Загружено объектов: 2\n")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestS2115Inlet)
#include "tst_s2115inlet.moc"
