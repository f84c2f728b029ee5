// The CuberInlet program end to end: started with "-settings" on a test database, a supervisor
// and a bus peer played by this test, devices on loopback TCP. Its settings defaults in process.

#include "receivers/CuberInlet/cuberinlet.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray hex(const QByteArray& text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray registration(const QByteArray& number)
{
    return hex("af ff 28 01 02 03 04 05 06 07 08 09 " + number) + QByteArray(20, '\0');
}

QByteArray bcd(int v)
{
    return QByteArray::number(v).rightJustified(2, '0');
}

// A record of 36 bytes at UTC time t, 55 deg 45.3 N, 37 deg 36.15 E, speed 12, course 270.
QByteArray record(const char* b3, const char* b45, const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return hex("af ff 24 " + QByteArray(b3) + b45 + bcd(d.day()) + bcd(d.month()) + bcd(d.year() - 2000) + bcd(c.hour())
               + bcd(c.minute()) + bcd(c.second()) + "01 55453000 0037361500 00 0123 2705")
        + QByteArray(9, '\0');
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

const QByteArray Reply = hex("af ff 09 05 00 00 00 b8 fa");

} // namespace

class TestCuberInlet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsDefaults();
    void registrationRecordsAndAcknowledgements();
    void newerConnectionReplacesOlder();
    void idleConnectionsClose();
    void floodOfUnboundConnections();
    void deviceCommands();
    void about();

private:
    TestDatabase* tdb = nullptr;
    int objectA = 0;
    int objectB = 0;
    int objectBad = 0;
};

void TestCuberInlet::init()
{
    tdb = new TestDatabase(QStringLiteral("cuber_e2e"));
    if (!tdb->isOpen())
        return;
    objectA = TestBuild::addObject(tdb->db(), QStringLiteral("Bus 1"), QStringLiteral("20473196"));
    objectB = TestBuild::addObject(tdb->db(), QStringLiteral("Bus 2"), QStringLiteral("9999999999999999"));
    objectBad = TestBuild::addObject(tdb->db(), QStringLiteral("Bus 3"), QStringLiteral("12ab"));
}

void TestCuberInlet::cleanup()
{
    delete tdb;
    tdb = nullptr;
}

void TestCuberInlet::settingsDefaults()
{
    // A fresh ini gets the template's "TCP_Port" 9109 and reads it back.
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/cuber.ini");
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/Log"), 0);
        s.setValue(QStringLiteral("Base/DBType"), QStringLiteral("sqlite3"));
        s.setValue(QStringLiteral("Base/BaseName"), dir.path() + QStringLiteral("/none.sqlite"));
    }
    CuberInlet kernel;
    QCOMPARE(kernel.tcpPort(), 4047); // the read default before any ini
    kernel.LoadSettings(ini);
    QCOMPARE(kernel.tcpPort(), 9109);
    QSettings s(ini, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Main"));
    QCOMPARE(s.value(QStringLiteral("TCP_Port")).toString(), QStringLiteral("9109"));
    QCOMPARE(s.value(QStringLiteral("LogLevel")).toString(), QStringLiteral("0"));
    QCOMPARE(s.value(QStringLiteral("DefiniteConnectionTimeout")).toString(), QStringLiteral("300"));
    QCOMPARE(kernel.databaseConnectionName(), QStringLiteral("Browser1"));
    QCOMPARE(kernel.profile().translation, QStringLiteral("CuberInlet"));
}

void TestCuberInlet::registrationRecordsAndAcknowledgements()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("CuberInlet"));
    QVERIFY(h.start());
    // The object whose 'modem' is no number is not loaded, with a log line.
    QVERIFY(h.waitLog(QStringLiteral("Object %1: 'modem' value \"12ab\" is no device number").arg(objectBad)));
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-60);

    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.sendInPieces(registration("00 00 00 00 20 47 31 96"), 3));
    QCOMPARE(dev.readAnswer(9), Reply);

    // A live record in pieces, then two stored records and the start of a third in one write.
    QVERIFY(dev.sendInPieces(record("00", "1234", t), 4));
    QCOMPARE(dev.readAnswer(9), hex("af ff 09 00 12 34 00 41 fa"));
    QVERIFY(h.bus.waitRecords(1));
    const QByteArray third = record("80", "0001", t.addSecs(-30));
    QVERIFY(dev.send(record("80", "1234", t.addSecs(-50)) + record("80", "0000", t.addSecs(-40)) + third.left(20)));
    QCOMPARE(dev.readAnswer(18), hex("af ff 09 80 12 34 00 45 fa af ff 09 80 00 00 00 94 fa"));
    QVERIFY(h.bus.waitRecords(3));
    QTest::qWait(300);
    QCOMPARE(h.bus.records.size(), 3);
    QVERIFY(dev.received().isEmpty()); // the cut record is not acknowledged
    QVERIFY(dev.send(third.mid(20)));
    QCOMPARE(dev.readAnswer(9), hex("af ff 09 80 00 01 00 96 fa"));
    QVERIFY(h.bus.waitRecords(4));

    const quint32 now = nowSecs();
    const QList<qint8> kinds{'r', 'a', 'a', 'a'};
    const QList<float> counts{1, 2, 2, 3};
    for (int i = 0; i < 4; ++i) {
        const RecordMessage& m = h.bus.records.at(i);
        CHECK_RECORD(m, RecordExpect{kinds.at(i), 0, now, 946684800, objectA});
        QCOMPARE(m.record.sens_2, 557550000);
        QCOMPARE(m.record.sens_1, 376025000);
        QCOMPARE(m.record.sens_3, 12);
        QCOMPARE(m.record.sens_4, 270);
        QCOMPARE(m.record.sensors.size(), 3);
        QCOMPARE(m.record.sensors.at(0), Sensor(255, -1, counts.at(i), 0));
        QVERIFY(m.packet.isEmpty());
    }
    QCOMPARE(h.bus.records.at(0).record.time_unix, int(t.toSecsSinceEpoch()));
    QCOMPARE(h.bus.records.at(1).record.time_unix, int(t.addSecs(-50).toSecsSinceEpoch()));

    // A message of type 0x0E is acknowledged and yields nothing.
    QVERIFY(dev.send(hex("af ff 0e 01 02 03") + QByteArray(8, '\0')));
    QCOMPARE(dev.readAnswer(9), hex("af ff 09 01 02 03 00 a6 fa"));
    QTest::qWait(200);
    QCOMPARE(h.bus.records.size(), 4);
}

void TestCuberInlet::newerConnectionReplacesOlder()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("CuberInlet"));
    QVERIFY(h.start());
    DeviceStandIn first;
    QVERIFY(first.connectTo(h.port()));
    QVERIFY(first.send(registration("99 99 99 99 99 99 99 99")));
    QCOMPARE(first.readAnswer(9), Reply);
    DeviceStandIn second;
    QVERIFY(second.connectTo(h.port()));
    QVERIFY(second.send(registration("99 99 99 99 99 99 99 99")));
    QCOMPARE(second.readAnswer(9), Reply);
    QVERIFY(first.waitClosed());
    QVERIFY(second.isConnected());
    // An unknown number gets nothing, and the data after it neither.
    DeviceStandIn stranger;
    QVERIFY(stranger.connectTo(h.port()));
    QVERIFY(stranger.send(registration("00 00 00 00 11 11 11 11") + record("00", "1234", QDateTime::currentDateTimeUtc())));
    QVERIFY(stranger.readAnswer(1, 500).isEmpty());
    QCOMPARE(h.bus.records.size(), 0);
}

void TestCuberInlet::idleConnectionsClose()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("CuberInlet"));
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
    QVERIFY(bound.send(registration("00 00 00 00 20 47 31 96")));
    QCOMPARE(bound.readAnswer(9), Reply);
    QVERIFY(silent.waitClosed(8000));
    QVERIFY(bound.isConnected());
    QVERIFY(bound.waitClosed(30000));
    QVERIFY(h.waitLog(QStringLiteral("Closing not actual connection with object %1. Connection is inactive").arg(objectA)));
}

void TestCuberInlet::floodOfUnboundConnections()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("CuberInlet"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("60"));
    QVERIFY(h.start());
    QList<QTcpSocket*> flood = openFlood(h.port());
    QVERIFY2(h.waitLog(QStringLiteral("DoS-attack detected. TCP-server will stop temporary"), 20000),
             h.errorText().right(1500).constData());
    QVERIFY(h.running());
    qDeleteAll(flood);
}

void TestCuberInlet::deviceCommands()
{
    REQUIRE_TEST_DB(*tdb);
    const QSqlDatabase db = tdb->db();
    QVERIFY(TestBuild::addCommand(db, objectA, QStringLiteral("active"), 4) > 0);
    const int granted = TestBuild::addUserStored(db, QStringLiteral("operator"), QStringLiteral("x"));
    QVERIFY(TestBuild::addRight(db, granted, objectA, 204));
    ReceiverHarness h(*tdb, QStringLiteral("CuberInlet"));
    QVERIFY(h.start());
    DeviceStandIn dev;
    QVERIFY(dev.connectTo(h.port()));
    QVERIFY(dev.send(registration("00 00 00 00 20 47 31 96")));
    QCOMPARE(dev.readAnswer(9), Reply);

    // Two pairs, one named "timeout": one text.
    QVERIFY(h.bus.sendCommand("active", commandData(objectA, {{"period", "5"}, {"timeout", "60"}}), granted));
    const QByteArray sent = dev.readAnswer(25);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\*HQ,000,D1,\\d{6},60,1,1#$")).match(QString::fromLatin1(sent)).hasMatch(),
             sent.constData());
    QVERIFY(dev.readAnswer(1, 300).isEmpty());
    // 70000 would reach the device as 4464: refused.
    QVERIFY(h.bus.sendCommand("active", commandData(objectA, {{"timeout", "70000"}}), granted));
    QVERIFY(h.waitLog(QStringLiteral("timeout 70000 is out of range")));
    // Not a number: 0.
    QVERIFY(h.bus.sendCommand("active", commandData(objectA, {{"timeout", "soon"}}), granted));
    const QByteArray zero = dev.readAnswer(24);
    QVERIFY2(QRegularExpression(QStringLiteral("^\\*HQ,000,D1,\\d{6},0,1,1#$")).match(QString::fromLatin1(zero)).hasMatch(),
             zero.constData());
    for (const char* c : {"alarm_off", "configure_ip", "configure_timeout"})
        QVERIFY(h.bus.sendCommand(c, commandData(objectA), -1));
    QVERIFY(dev.readAnswer(1, 500).isEmpty());
}

void TestCuberInlet::about()
{
    REQUIRE_TEST_DB(*tdb);
    ReceiverHarness h(*tdb, QStringLiteral("CuberInlet"));
    QVERIFY(h.start());
    QVERIFY(h.bus.sendCommand("About", QByteArray(), 5));
    const int about = h.bus.waitAction("About");
    QVERIFY(about >= 0);
    const CollectedAction& a = h.bus.actions.at(about);
    QCOMPARE(a.id, 5);
    QCOMPARE(a.colour, QColor(Qt::red));
    const QString text = QString::fromUtf8(a.second);
    QVERIFY2(text.startsWith(QStringLiteral("----\nИнформация о сборке.\nВерсия модуля: Unknown\nВерсия Tessil: ")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Загружено объектов: 2\n")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCuberInlet)
#include "tst_cuberinlet.moc"
