// SoapRelay end to end against a loopback HTTP stand-in: records of objects with a "soap_id"
// become "PutCoord" requests in arrival order; a SOAP fault and HTTP 400 are logged and not
// posted again; HTTP 500 (the endpoint failing for now) and a request without an answer
// (silent, refused) are posted again until answered.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/relaycore/tests/httpstandin.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QtTest>

namespace {

TestBuild::Property prop(const QString& name, const QByteArray& value)
{
    TestBuild::Property p;
    p.name = name;
    p.value = value;
    return p;
}

RecordMessage record(int id, int t)
{
    RecordMessage m;
    m.record.id = id;
    m.record.time_unix = t;
    m.record.sens_1 = 373456789;
    m.record.sens_2 = -557654321;
    return m;
}

} // namespace

class TestSoapRelay : public QObject
{
    Q_OBJECT
private slots:
    void modes_data();
    void modes();
    void refusedThenUp();
};

void TestSoapRelay::modes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("postedAgain");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QByteArray>("status");
    const QByteArray e500 = "500 Internal Server Error";
    QTest::newRow("answer") << int(HttpStandIn::Answer) << false << QString() << e500;
    QTest::newRow("SOAP fault") << int(HttpStandIn::Fault) << false << QStringLiteral("bad object") << e500;
    QTest::newRow("HTTP 500") << int(HttpStandIn::Error500) << true << QStringLiteral("answered HTTP 500") << e500;
    QTest::newRow("HTTP 400") << int(HttpStandIn::Error500) << false << QStringLiteral("answered HTTP 400")
                              << QByteArray("400 Bad Request");
    QTest::newRow("slow, past the time-out") << int(HttpStandIn::Slow) << true << QStringLiteral("No answer from") << e500;
    QTest::newRow("silent") << int(HttpStandIn::Silent) << true << QStringLiteral("No answer from") << e500;
}

void TestSoapRelay::modes()
{
    QFETCH(int, mode);
    QFETCH(bool, postedAgain);
    QFETCH(QString, logged);
    QFETCH(QByteArray, status);
    TestDatabase tdb(QStringLiteral("soaprelay"));
    REQUIRE_TEST_DB(tdb);
    const int carA = TestBuild::addObject(tdb.db(), QStringLiteral("Car A"));
    QVERIFY(TestBuild::addProperty(tdb.db(), carA, prop(QStringLiteral("soap_id"), "77")) > 0);
    const int carB = TestBuild::addObject(tdb.db(), QStringLiteral("Car B"));

    HttpStandIn endpoint;
    endpoint.mode = HttpStandIn::Mode(mode);
    endpoint.slowMs = 1500;
    endpoint.errorStatus = status;
    QVERIFY(endpoint.listen());
    ReceiverHarness relay(tdb, QStringLiteral("SoapRelay"));
    relay.tcpDevicePort = false;
    relay.main[QStringLiteral("URL")] = QStringLiteral("http://user:secret@127.0.0.1:%1/gate").arg(endpoint.port());
    relay.main[QStringLiteral("Objects")] = QStringLiteral("*");
    relay.main[QStringLiteral("ConfirmTimeout")] = QStringLiteral("400");
    relay.main[QStringLiteral("ReconnectInterval")] = QStringLiteral("100");
    QVERIFY(relay.start());

    for (int i = 0; i < 3; ++i)
        QVERIFY(relay.bus.sendData(0, record(carA, 1000 + i).encode()));
    QVERIFY(relay.bus.sendData(0, record(carB, 2000).encode())); // no soap_id: not posted

    QVERIFY2(waitForCondition([&] { return endpoint.bodies.size() >= (postedAgain ? 4 : 3); }, 8000),
             relay.errorText().constData());
    QVERIFY(endpoint.bodies.at(0).contains("<ObjectID>000077</ObjectID>"));
    QVERIFY(endpoint.headers.at(0).contains("User-Agent: Velt5 SoapRelay"));
    if (!logged.isEmpty())
        QVERIFY2(relay.waitLog(logged), relay.errorText().constData());
    if (!postedAgain) {
        QTest::qWait(600);
        QCOMPARE(endpoint.bodies.size(), 3);
        // Up to six requests travel at once, so they may arrive in any order: each once.
        for (int i = 0; i < 3; ++i) {
            const QByteArray time = QStringLiteral("time=\"1970-01-01T00:16:4%1Z\"").arg(i).toUtf8();
            int n = 0;
            for (const QByteArray& b : qAsConst(endpoint.bodies))
                n += b.contains(time) ? 1 : 0;
            QCOMPARE(n, 1);
        }
    }
    QVERIFY(!relay.errorText().contains("secret"));
    QVERIFY(relay.bus.sendCommand("About", QByteArray(), 3));
    const int about = relay.bus.waitAction("About");
    QVERIFY(about >= 0);
    QVERIFY(!relay.bus.actions.at(about).second.contains("secret"));
}

void TestSoapRelay::refusedThenUp()
{
    TestDatabase tdb(QStringLiteral("soaprelay2"));
    REQUIRE_TEST_DB(tdb);
    const int carA = TestBuild::addObject(tdb.db(), QStringLiteral("Car A"));
    QVERIFY(TestBuild::addProperty(tdb.db(), carA, prop(QStringLiteral("soap_id"), "123456789")) > 0);
    const quint16 port = freeTcpPort();
    ReceiverHarness relay(tdb, QStringLiteral("SoapRelay"));
    relay.tcpDevicePort = false;
    relay.main[QStringLiteral("URL")] = QStringLiteral("http://127.0.0.1:%1/gate").arg(port);
    relay.main[QStringLiteral("Objects")] = QString::number(carA);
    relay.main[QStringLiteral("ReconnectInterval")] = QStringLiteral("100");
    QVERIFY(relay.start());
    for (int i = 0; i < 10; ++i)
        QVERIFY(relay.bus.sendData(0, record(carA, 1000 + i).encode()));
    QVERIFY(relay.waitLog(QStringLiteral("No answer from")));
    HttpStandIn endpoint;
    QVERIFY(endpoint.listen(port));
    QVERIFY2(waitForCondition([&] { return endpoint.bodies.size() >= 10; }, 8000), relay.errorText().constData());
    QTest::qWait(300);
    QCOMPARE(endpoint.bodies.size(), 10);
    QVERIFY(endpoint.bodies.at(0).contains("<ObjectID>123456789</ObjectID>"));
}

QTEST_MAIN(TestSoapRelay)
#include "tst_soaprelay.moc"
