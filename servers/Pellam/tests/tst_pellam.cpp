// Pellam end to end against a loopback HTTP stand-in: the full synchronisation at start, one
// measurement per record of an exported object with exportable sensors, the object's tables
// after "SavedCard" from a server (not from a user), and every document posted again until the
// provider answers.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/relaycore/tests/httpstandin.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtTest>

namespace {

TestBuild::SensorRow sensorRow(int type, const QString& name, const QString& vid = QString(), const QString& enumTexts = QString())
{
    TestBuild::SensorRow s;
    s.type = type;
    s.name = name;
    s.vid = vid;
    s.enumTexts = enumTexts;
    return s;
}

} // namespace

class TestPellam : public QObject
{
    Q_OBJECT
private slots:
    void documents();
};

void TestPellam::documents()
{
    TestDatabase tdb(QStringLiteral("pellam"));
    REQUIRE_TEST_DB(tdb);
    TestBuild::Object a;
    a.name = QStringLiteral("Car A");
    a.sensors = {sensorRow(7, QStringLiteral("Door"), QStringLiteral("d"), QStringLiteral("closed;open"))};
    const int carA = TestBuild::addObject(tdb.db(), a);
    const int carB = TestBuild::addObject(tdb.db(), QStringLiteral("Car B"), QString(), {7});
    QVERIFY(carA > 0 && carB > 0);

    HttpStandIn endpoint;
    endpoint.mode = HttpStandIn::Silent; // away at first: the full synchronisation waits
    QVERIFY(endpoint.listen());
    ReceiverHarness pellam(tdb, QStringLiteral("Pellam"));
    pellam.tcpDevicePort = false;
    pellam.main[QStringLiteral("URL")] = QStringLiteral("http://127.0.0.1:%1/gate").arg(endpoint.port());
    pellam.main[QStringLiteral("IdToNotTranslate")] = QString::number(carB);
    pellam.main[QStringLiteral("ConfirmTimeout")] = QStringLiteral("300");
    pellam.main[QStringLiteral("ReconnectInterval")] = QStringLiteral("100");
    QVERIFY(pellam.start());
    QVERIFY(waitForCondition([&] { return !endpoint.bodies.isEmpty(); }, 5000));
    endpoint.mode = HttpStandIn::Answer;
    QVERIFY(waitForCondition([&] { return endpoint.bodies.size() >= 2; }, 5000));
    QVERIFY(endpoint.bodies.at(0).contains("ws:synchronize-table-request"));
    QCOMPARE(endpoint.bodies.at(1), endpoint.bodies.at(0));
    QVERIFY(endpoint.headers.at(0).toLower().contains("content-type: text/xml; charset=utf-8"));

    RecordMessage m;
    m.record.id = carA;
    m.record.time_unix = 1600000000;
    m.record.sensors = {Sensor(255, 7, 1)};
    QVERIFY(pellam.bus.sendData(0, m.encode()));
    m.record.id = carB; // excluded
    QVERIFY(pellam.bus.sendData(0, m.encode()));
    QVERIFY(waitForCondition([&] { return endpoint.bodies.size() >= 3; }, 5000));
    QVERIFY(endpoint.bodies.at(2).contains("<ws:value>open</ws:value>"));

    QByteArray id;
    QDataStream out(&id, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(carA);
    QVERIFY(pellam.bus.sendCommand("SavedCard", id, 5));
    QVERIFY(pellam.waitLog(QStringLiteral("\"SavedCard\" from user 5 refused")));
    QVERIFY(pellam.bus.sendCommand("SavedCard", id, 0));
    QVERIFY(waitForCondition([&] { return endpoint.bodies.size() >= 4; }, 5000));
    QVERIFY(endpoint.bodies.at(3).contains("<ws:value>Car A</ws:value>"));
    QVERIFY(!endpoint.bodies.at(3).contains("<ws:value>Car B</ws:value>"));
    QTest::qWait(300);
    QCOMPARE(endpoint.bodies.size(), 4);
}

QTEST_MAIN(TestPellam)
#include "tst_pellam.moc"
