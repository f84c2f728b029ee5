// The Gos9601Inlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, devices on loopback TCP.

#include "receivers/Gos9601Inlet/gos9601inlet.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "receivers/skeleton/devicecommand.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

quint32 nowSecs()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

// Today's UTC date as DDMMYY and a time an hour ago as HHMMSS, so that records are recent.
QByteArray dateText(const QDateTime& t)
{
    return t.toString(QStringLiteral("ddMMyy")).toLatin1();
}
QByteArray timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("HHmmss")).toLatin1();
}

QByteArray v1(const QByteArray& device, const QDateTime& t)
{
    return "*HQ," + device + ",V1," + timeText(t) + ",A,5530.0000,N,03730.0000,E,010.00,123," + dateText(t)
        + ",00002016,460,ab00012345,0#";
}

QByteArray bcd(int v)
{
    return QByteArray(1, char(((v / 10) << 4) | (v % 10)));
}

QByteArray binary(char first, const QDateTime& t)
{
    QByteArray r(48, '\0');
    r[0] = first;
    const QByteArray head = hex("9070605040") + bcd(t.time().hour()) + bcd(t.time().minute()) + bcd(t.time().second())
        + bcd(t.date().day()) + bcd(t.date().month()) + bcd(t.date().year() - 2000) + hex("55300000 00 037300 00 02 01 01 23");
    r.replace(1, head.size(), head);
    r[26] = char(0x10);
    r[28] = char(0x02);
    r.replace(32, 4, hex("00012345"));
    return r;
}

QByteArray commandData(int objectId, const QList<QPair<QByteArray, QByteArray>>& params = {})
{
    DeviceCommand c;
    c.objectId = objectId;
    c.params = params;
    return c.encode();
}

const QRegularExpression D1(QStringLiteral("^\\*HQ,000,D1,\\d{6},%1,1,1#$"));

} // namespace

class TestGos9601Inlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsAndAnswers();
    void newerConnectionReplacesOlder();
    void idleConnectionsClose();
    void floodOfUnboundConnections_data();
    void floodOfUnboundConnections();
    void deviceCommands();
    void aboutAndLiveView();
    void quitSignal();

private:
    TestDatabase* tdb = nullptr;
    int textObject = 0;
    int binObject = 0;
};

void TestGos9601Inlet::init()
{
    tdb = new TestDatabase(QStringLiteral("gos9601_e2e"));
    if (!tdb->isOpen())
        return;
    TestBuild::Object a;
    a.name = QStringLiteral("Truck 1");
    a.modem = QStringLiteral("460021");
    TestBuild::Property period;
    period.name = QStringLiteral("period");
    period.value = "30";
    a.properties.append(period);
    textObject = TestBuild::addObject(tdb->db(), a);
    TestBuild::Object b;
    b.name = QStringLiteral("Truck 2");
    b.modem = QStringLiteral("9070605040");
    TestBuild::SensorRow fuel;
    fuel.type = 150;
    fuel.rate = hex("6400 0a00 c800 1400"); // (100, 10), (200, 20)
    b.sensors.append(fuel);
    binObject = TestBuild::addObject(tdb->db(), b);
    TestBuild::addSensorColumns(tdb->db(), {150});
}

void TestGos9601Inlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestGos9601Inlet::recordsAndAnswers()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
    QVERIFY(h.start());
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-3600);

    // Text device: a five-field report in pieces gets D1 with its period, a V1 in pieces one record.
    DeviceStandIn text;
    QVERIFY(text.connectTo(h.port()));
    QVERIFY(text.sendInPieces("*HQ,460021,XT,1,2#", 3));
    const QByteArray d1 = text.readAnswer(25);
    QVERIFY2(QRegularExpression(D1.pattern().arg(30)).match(QString::fromLatin1(d1)).hasMatch(), d1.constData());
    QVERIFY(text.sendInPieces(v1("460021", t), 4));
    QVERIFY(h.bus.waitRecords(1));
    // Then a burst of two in one write.
    QVERIFY(text.send(v1("460021", t) + "\r\n" + v1("460021", t)));
    QVERIFY(h.bus.waitRecords(3));

    // Binary device: two live records in one write get one answer (S53), the next read S17;
    // a stored one comes as 'a'.
    DeviceStandIn bin;
    QVERIFY(bin.connectTo(h.port()));
    QVERIFY(bin.send(binary('$', t) + binary('$', t)));
    const QByteArray s53 = bin.readAnswer(29);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\*HQ,9070605040,S53,\\d{6},0F#$")).match(QString::fromLatin1(s53)).hasMatch(),
             s53.constData());
    QVERIFY(bin.sendInPieces(binary('$', t), 3));
    const QByteArray s17 = bin.readAnswer(25);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\*HQ,000,S17,\\d{6},0,1,1#$")).match(QString::fromLatin1(s17)).hasMatch(),
             s17.constData());
    QVERIFY(bin.send(binary('Y', t.addSecs(-60))));
    QVERIFY(h.bus.waitRecords(7));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 7);

    const quint32 now = nowSecs();
    const QList<qint8> kinds{'r', 'r', 'r', 'r', 'r', 'r', 'a'};
    QList<float> counts;
    for (int i = 0; i < h.bus.records.size(); ++i) {
        const RecordMessage& m = h.bus.records.at(i);
        CHECK_RECORD(m, RecordExpect{kinds.at(i), 0, now, 946684800, i < 3 ? textObject : binObject});
        QCOMPARE(m.record.sens_1, 375000000);
        QCOMPARE(m.record.sens_2, 555000000);
        QCOMPARE(m.record.sens_3, 18);
        QCOMPARE(m.record.sens_4, 123);
        QCOMPARE(m.record.sensors.last().type, qint16(-1));
        counts << m.record.sensors.last().value;
    }
    QCOMPARE(h.bus.records.at(0).record.time_unix, int(t.toSecsSinceEpoch()));
    QCOMPARE(counts, (QList<float>{0, 1, 2, 0, 1, 2, 3}));
    QCOMPARE(h.bus.records.at(0).packet, v1("460021", t));
    QCOMPARE(h.bus.records.at(6).packet, binary('Y', t.addSecs(-60)));
    QCOMPARE(h.bus.records.at(6).record.time_unix, int(t.addSecs(-60).toSecsSinceEpoch()));
}

void TestGos9601Inlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send("*HQ,460021,XT,1,2#"));
    QVERIFY(!first.readAnswer(25).isEmpty());
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send("*HQ,460021,XT,1,2#"));
    QVERIFY(!second.readAnswer(25).isEmpty());
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
}

void TestGos9601Inlet::idleConnectionsClose()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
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
    QVERIFY(bound.send("*HQ,460021,XT,1,2#"));
    QVERIFY(!bound.readAnswer(25).isEmpty());
    // Never bound: closed after more than 1 s; bound and silent: after more than 12 s.
    QVERIFY(silent.waitClosed(8000));
    QVERIFY(bound.isConnected());
    QVERIFY(bound.waitClosed(30000));
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection. Connection is inactive")));
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection with object %1. Connection is inactive").arg(textObject)));
}

void TestGos9601Inlet::floodOfUnboundConnections_data()
{
    QTest::addColumn<bool>("exitOnDoS");
    QTest::newRow("port stops") << false;
    QTest::newRow("program ends") << true;
}

void TestGos9601Inlet::floodOfUnboundConnections()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(bool, exitOnDoS);
    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
    h.main.insert(QStringLiteral("ExitOnDoS"), exitOnDoS ? QStringLiteral("true") : QStringLiteral("false"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("60"));
    QVERIFY(h.start());
    QList<QTcpSocket*> flood = openFlood(h.port());
    QVERIFY2(h.waitLog(QStringLiteral("DoS-attack detected"), 20000), h.errorText().right(1500).constData());
    if (exitOnDoS) {
        QVERIFY(h.errorText().contains("DoS-attack detected. Shuting down"));
        QCOMPARE(h.waitFinished(), 1);
    } else {
        QVERIFY(h.errorText().contains("DoS-attack detected. TCP-server will stop temporary"));
        QCOMPARE(h.errorText().count("DoS-attack detected"), 1);
        // The connections stay; a tick opens the port again and the next connection shuts it again.
        QTest::qWait(300);
        QCOMPARE(flood.first()->state(), QAbstractSocket::ConnectedState);
        QTcpSocket late;
        QVERIFY(QTest::qWaitFor(
            [&] {
                late.abort();
                late.connectToHost(QHostAddress::LocalHost, h.port());
                return late.waitForConnected(200);
            },
            5000));
        QVERIFY(QTest::qWaitFor([&] { return h.errorText().count("DoS-attack detected") >= 2; }, 5000));
        QVERIFY(h.running());
    }
    qDeleteAll(flood);
}

void TestGos9601Inlet::deviceCommands()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, textObject, QStringLiteral("alarm_off"), 3) > 0);
    QVERIFY(TestBuild::addCommand(db, textObject, QStringLiteral("active"), 4) > 0);
    const int admin = TestBuild::addUserStored(db, QStringLiteral("admin"), QStringLiteral("x"), true);
    const int granted = TestBuild::addUserStored(db, QStringLiteral("operator"), QStringLiteral("x"));
    const int stranger = TestBuild::addUserStored(db, QStringLiteral("stranger"), QStringLiteral("x"));
    QVERIFY(TestBuild::addRight(db, granted, textObject, 203));

    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send("*HQ,460021,XT,1,2#"));
    QVERIFY(!dev.readAnswer(25).isEmpty());

    // Without the right nothing reaches the device, and the refusal is logged.
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(textObject), stranger));
    QVERIFY(h.waitLog(QStringLiteral("Command alarm_off for object %1 refused").arg(textObject)));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    // "active" needs right 204, which the operator lacks.
    QVERIFY(h.bus.sendCommand("active", commandData(textObject, {{"timeout", "30"}}), granted));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());

    QVERIFY(h.bus.sendCommand("alarm_off", commandData(textObject), granted));
    QCOMPARE(dev.readAnswer(21), QByteArray("*HQ,460021,R7,926025#"));
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(textObject), -1));
    QCOMPARE(dev.readAnswer(21), QByteArray("*HQ,460021,R7,926025#"));

    // A timeout the device cannot hold is refused; a good one is sent.
    QVERIFY(h.bus.sendCommand("active", commandData(textObject, {{"timeout", "70000"}}), admin));
    QVERIFY(h.waitLog(QStringLiteral("timeout 70000 is out of range")));
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    QVERIFY(h.bus.sendCommand("active", commandData(textObject, {{"timeout", "30"}, {"other", "1"}, {"timeout", "60"}}), admin));
    const QByteArray both = dev.readAnswer(50);
    QCOMPARE(both.size(), 50);
    QVERIFY2(QRegularExpression(D1.pattern().arg(30)).match(QString::fromLatin1(both.left(25))).hasMatch(), both.constData());
    QVERIFY2(QRegularExpression(D1.pattern().arg(60)).match(QString::fromLatin1(both.mid(25))).hasMatch(), both.constData());

    // An object whose device is not connected gets nothing, and nobody is answered.
    const int before = h.bus.actions.size();
    QVERIFY(h.bus.sendCommand("alarm_off", commandData(binObject), admin));
    QTest::qWait(300);
    QCOMPARE(h.bus.actions.size(), before);
}

void TestGos9601Inlet::aboutAndLiveView()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
    QVERIFY(h.start());
    DeviceStandIn bound;
    QVERIFY(bound.connectTo(h.port()));
    QVERIFY(bound.send("*HQ,460021,XT,1,2#"));
    QVERIFY(!bound.readAnswer(25).isEmpty());
    DeviceStandIn idle1;
    QVERIFY(idle1.connectTo(h.port()));
    DeviceStandIn idle2;
    QVERIFY(idle2.connectTo(h.port()));
    QTest::qWait(200);

    QVERIFY(h.bus.sendCommand("About", QByteArray(), 17));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const CollectedAction& a = h.bus.actions.at(about);
    QCOMPARE(a.id, 17);
    QCOMPARE(a.colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(a.second);
    QVERIFY2(text.contains(QStringLiteral("Версия модуля: 5.4.45:f2ddd745d831\n")), qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("Загружено объектов: 2\nАктивных подключений: 1\nНеопределенных подключений: 2")),
             qPrintable(text));

    // The live view: connection events and traffic while it is on.
    QVERIFY(h.bus.sendCommandTaken("Input_Data_On", QByteArray(), 17));
    DeviceStandIn watched;
    QVERIFY(watched.connectTo(h.port()));
    const int shown = h.bus.waitAction("InData");
    QVERIFY(shown >= 0);
    QVERIFY(h.bus.actions.at(shown).second.startsWith("New connection from adress 127.0.0.1:"));
    QCOMPARE(h.bus.actions.at(shown).id, -1);
    // The same device on a new connection: the older one is closed, then the report shown.
    QVERIFY(watched.send("*HQ,460021,XT,1,2#"));
    QVERIFY(bound.waitClosed());
    int traffic = -1;
    QVERIFY(QTest::qWaitFor(
        [&] {
            for (int i = shown + 1; i < h.bus.actions.size(); ++i) {
                if (h.bus.actions.at(i).command == "InData" && h.bus.actions.at(i).second.startsWith("Received data from 127.0.0.1:"))
                    traffic = i;
            }
            return traffic >= 0;
        },
        3000));
    QCOMPARE(h.bus.actions.at(traffic).data, QByteArray("*HQ,460021,XT,1,2#"));
    bool closedShown = false;
    for (int i = shown + 1; i < traffic; ++i)
        closedShown = closedShown || h.bus.actions.at(i).second.endsWith(" closed");
    QVERIFY(closedShown);
}

void TestGos9601Inlet::quitSignal()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("Gos9601Inlet"));
    QVERIFY(h.start());
    QVERIFY(h.bus.sendCommand("QuitSignal", QByteArray(), 0));
    QCOMPARE(h.waitFinished(), 0);
}

QTEST_GUILESS_MAIN(TestGos9601Inlet)
#include "tst_gos9601inlet.moc"
