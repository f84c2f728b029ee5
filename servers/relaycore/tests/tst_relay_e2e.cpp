// The record road out of the system: records enter the monitoring server Watchserver (a real
// program) from a bus peer, Watchserver hands them to a relay (a real program) over the bus, and
// the relay sends them to the platform. For the TCP relays the platform is our own receiver of
// that protocol, with a bus tap behind it that checks every record's time and position (western
// and southern ones included); for the HTTP relays it is a loopback endpoint that keeps the
// bodies, each record's time and position found in exactly one of them.

#include "receivers/skeleton/testing/receiverharness.h"
#include "servers/relaycore/tests/httpstandin.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QtTest>

#include <memory>

namespace {

struct Fix
{
    int dt;
    int x; // longitude, 1e-7 degrees
    int y; // latitude
};

// East and north, west and south, both edges of the globe.
const QList<Fix> Fixes{{0, 373456789, 557654321}, {1, -733000001, -339999999}, {2, 1799999999, -899999999}, {3, -1, 1}};

RecordMessage record(int id, int t, const Fix& f)
{
    RecordMessage m;
    m.record.id = id;
    m.record.time_unix = t + f.dt;
    m.record.sens_1 = f.x;
    m.record.sens_2 = f.y;
    m.record.sens_3 = 40;
    m.record.sens_4 = 90;
    m.record.sensors = {Sensor(255, 13, 1)};
    m.packet = "raw";
    m.kind = RecordMessage::KindLive;
    return m;
}

QString isoTime(int t)
{
    return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
}

} // namespace

class TestRelayE2E : public QObject
{
    Q_OBJECT
private slots:
    void throughTheMonitoringServer_data();
    void throughTheMonitoringServer();
};

void TestRelayE2E::throughTheMonitoringServer_data()
{
    QTest::addColumn<QString>("relayProgram");
    QTest::addColumn<QString>("receiverProgram"); // empty: an HTTP endpoint
    QTest::addColumn<QStringList>("relayKeys");    // Key=Value of the relay's "Main"
    QTest::addColumn<QStringList>("receiverKeys");
    QTest::addColumn<int>("tolerance"); // in 1e-7 degrees; the receiver truncates

    const QStringList queue{QStringLiteral("ReconnectInterval=100"), QStringLiteral("ConfirmTimeout=3000")};
    QTest::newRow("Wialon") << QStringLiteral("WialonRelay") << QStringLiteral("WialonInlet")
                            << (QStringList{QStringLiteral("IdFieldName=modem"), QStringLiteral("Objects=*")} + queue) << QStringList() << 1;
    QTest::newRow("EGTS") << QStringLiteral("EgtsRelay") << QStringLiteral("EgtsInlet")
                          << (QStringList{QStringLiteral("DispatcherId=4242"), QStringLiteral("Objects=*")} + queue)
                          << QStringList{QStringLiteral("AllowedDispatchers=4242")} << 1;
    QTest::newRow("TransNavigation") << QStringLiteral("TransNavigationRelay") << QStringLiteral("TransNavigationInlet")
                                     << (QStringList{QStringLiteral("LoginId=00112233445566778899aabbccddeeff"), QStringLiteral("Objects=*")} + queue)
                                     << QStringList() << 0;
    QTest::newRow("SOAP") << QStringLiteral("SoapRelay") << QString() << (QStringList{QStringLiteral("Objects=*")} + queue)
                          << QStringList() << 0;
    QTest::newRow("provider") << QStringLiteral("Pellam") << QString() << queue << QStringList() << 0;
}

void TestRelayE2E::throughTheMonitoringServer()
{
    QFETCH(QString, relayProgram);
    QFETCH(QString, receiverProgram);
    QFETCH(QStringList, relayKeys);
    QFETCH(QStringList, receiverKeys);
    QFETCH(int, tolerance);

    TestDatabase tdb(QStringLiteral("relaye2e"));
    REQUIRE_TEST_DB(tdb);
    TestBuild::Object o;
    o.name = QStringLiteral("Car A");
    o.modem = QStringLiteral("860001");
    TestBuild::Property soapId;
    soapId.name = QStringLiteral("soap_id");
    soapId.value = "CAR-860001";
    o.properties = {soapId};
    TestBuild::SensorRow fuel; // the provider exports objects with sensors only
    fuel.type = 150;
    fuel.name = QStringLiteral("Fuel");
    fuel.vid = QStringLiteral("d");
    o.sensors = {fuel};
    const int car = TestBuild::addObject(tdb.db(), o);
    QVERIFY(car > 0);

    // The platform.
    std::unique_ptr<ReceiverHarness> receiver;
    HttpStandIn endpoint;
    if (!receiverProgram.isEmpty()) {
        receiver = std::make_unique<ReceiverHarness>(tdb, receiverProgram);
        for (const QString& k : qAsConst(receiverKeys))
            receiver->main[k.section(QLatin1Char('='), 0, 0)] = k.section(QLatin1Char('='), 1);
        QVERIFY(receiver->start());
    } else {
        QVERIFY(endpoint.listen());
    }

    // The relay, linked to by the monitoring server.
    ReceiverHarness relay(tdb, relayProgram);
    relay.tcpDevicePort = false;
    for (const QString& k : qAsConst(relayKeys))
        relay.main[k.section(QLatin1Char('='), 0, 0)] = k.section(QLatin1Char('='), 1);
    if (receiver) {
        relay.main[QStringLiteral("RemoteHost")] = QStringLiteral("127.0.0.1");
        relay.main[QStringLiteral("RemotePort")] = QString::number(receiver->port());
    } else {
        relay.main[QStringLiteral("URL")] = QStringLiteral("http://127.0.0.1:%1/gate").arg(endpoint.port());
    }
    QVERIFY(relay.start());

    ReceiverHarness watch(tdb, QStringLiteral("Watchserver"), QStringLiteral("out"));
    watch.tcpDevicePort = false;
    watch.base[QStringLiteral("Connections")] = watch.bus.peerName() + QLatin1Char(' ') + relay.bus.receiverName;
    QVERIFY(watch.start());

    const int t = int(QDateTime::currentSecsSinceEpoch()) - 600;
    for (const Fix& f : Fixes)
        QVERIFY(watch.bus.sendData(0, record(car, t, f).encode()));

    if (receiver) {
        QVERIFY2(receiver->bus.waitRecords(Fixes.size(), 15000),
                 (relay.errorText() + "\n" + watch.errorText()).constData());
        QCOMPARE(receiver->bus.records.size(), Fixes.size());
        for (int i = 0; i < Fixes.size(); ++i) {
            const MobData& got = receiver->bus.records.at(i).record;
            QCOMPARE(got.id, car);
            QCOMPARE(got.time_unix, t + Fixes.at(i).dt);
            QVERIFY2(qAbs(qint64(got.sens_1) - Fixes.at(i).x) <= tolerance, qPrintable(QString::number(got.sens_1)));
            QVERIFY2(qAbs(qint64(got.sens_2) - Fixes.at(i).y) <= tolerance, qPrintable(QString::number(got.sens_2)));
        }
        return;
    }
    // The provider also gets its tables: only the measurement documents count here.
    QList<QByteArray> positions;
    QVERIFY2(waitForCondition(
                 [&] {
                     positions.clear();
                     for (const QByteArray& b : qAsConst(endpoint.bodies)) {
                         if (b.contains("PutCoord") || b.contains("add-measurement-request"))
                             positions << b;
                     }
                     return positions.size() >= Fixes.size();
                 },
                 15000),
             (relay.errorText() + "\n" + watch.errorText()).constData());
    QCOMPARE(positions.size(), Fixes.size());
    // Up to six requests are under way at once: each fix is looked for among all documents.
    for (const Fix& f : Fixes) {
        const QByteArray lon = relayProgram == QLatin1String("SoapRelay")
                                   ? "lon=\"" + QByteArray::number(double(f.x) / 1e7, 'f', 10) + '"'
                                   : "<ws:longitude>" + QByteArray::number(quint32(f.x)) + "</ws:longitude>";
        const QByteArray lat = relayProgram == QLatin1String("SoapRelay")
                                   ? "lat=\"" + QByteArray::number(double(f.y) / 1e7, 'f', 10) + '"'
                                   : "<ws:latitude>" + QByteArray::number(quint32(f.y)) + "</ws:latitude>";
        const QByteArray who = relayProgram == QLatin1String("SoapRelay") ? QByteArray("<ObjectID>CAR-860001</ObjectID>")
                                                                           : "<ws:code>" + QByteArray::number(car) + "</ws:code>";
        int found = 0;
        for (const QByteArray& b : qAsConst(positions)) {
            if (b.contains(lon) && b.contains(lat) && b.contains(who) && b.contains(isoTime(t + f.dt).toUtf8()))
                ++found;
        }
        QVERIFY2(found == 1, lon.constData());
    }
}

QTEST_MAIN(TestRelayE2E)
#include "tst_relay_e2e.moc"
