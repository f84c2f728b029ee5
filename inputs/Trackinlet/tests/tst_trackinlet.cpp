// Trackinlet as a real process: text reports over loopback UDP become live records, and the
// commands for a device go to where its last report came from.

#include "inputs/blockcore/blockcore.h"

#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/recordchecker.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

namespace {

QByteArray report(quint32 device, const QDateTime& t, int n, const QByteArray& x, const QByteArray& y)
{
    return "+RESP:GTTRI," + QByteArray::number(device) + ",a,b,c,d,50,90.5,e," + QByteArray::number(n) + "," + x + ","
        + y + "," + t.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ",tail";
}
} // namespace

class TestTrackinlet : public QObject
{
    Q_OBJECT
private slots:
    void reportsAndCommands()
    {
        TestDatabase tdb(QStringLiteral("trackinlet_e2e"));
        REQUIRE_TEST_DB(tdb);
        const int object = TestBuild::addObject(tdb.db(), QStringLiteral("Van"), QStringLiteral("4096"));
        ReceiverHarness h(tdb, QStringLiteral("Trackinlet"));
        h.udp = true;
        QVERIFY(h.start());

        QUdpSocket device;
        QVERIFY(device.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(-60);
        const QHostAddress server(QHostAddress::LocalHost);
        // Garbage, an unknown device and a black-box answer first: none of them stops the rest.
        device.writeDatagram(QByteArray("\x01\x02garbage"), server, h.port());
        device.writeDatagram(report(9999, t, 8, "1", "2"), server, h.port());
        device.writeDatagram(QByteArray::fromHex("0701040000100008840000"), server, h.port());
        device.writeDatagram(report(4096, t, 8, "37.5", "55.25"), server, h.port());
        device.writeDatagram(report(4096, t.addSecs(10), 0, "0", "0"), server, h.port());
        QVERIFY(h.bus.waitRecords(2));
        QTest::qWait(200);
        QCOMPARE(h.bus.records.size(), 2);
        const quint32 now = quint32(QDateTime::currentSecsSinceEpoch());
        for (const RecordMessage& m : qAsConst(h.bus.records)) {
            CHECK_RECORD(m, RecordExpect{RecordMessage::KindLive, 0, now, 946684800, object});
            QCOMPARE(m.record.sens_1, 375000000);
            QCOMPARE(m.record.sens_2, 552500000);
            QCOMPARE(m.record.sens_3, 80);
            QCOMPARE(m.record.sens_4, 90);
        }
        QCOMPARE(h.bus.records.at(1).record.time_unix, int(t.addSecs(10).toSecsSinceEpoch()));

        const int admin = TestBuild::addUserStored(tdb.db(), QStringLiteral("admin"), QStringLiteral("x"), true);
        DeviceCommand c;
        c.objectId = object;
        QVERIFY(h.bus.sendCommand("guard_on", c.encode(), admin));
        QVERIFY(waitForCondition([&] { return device.hasPendingDatagrams(); }, 5000));
        QCOMPARE(device.receiveDatagram().data(), setStatusPacket(4096, 3));

        QVERIFY(h.bus.sendCommand("About", QByteArray(), admin));
        const int about = h.bus.waitAction("About");
        QVERIFY(about >= 0);
        QVERIFY(h.bus.actions.at(about).second.contains("5.4.7:9751a2f03dd2"));
    }
};

QTEST_GUILESS_MAIN(TestTrackinlet)
#include "tst_trackinlet.moc"
