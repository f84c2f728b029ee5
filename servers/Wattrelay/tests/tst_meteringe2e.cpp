// End to end: Wattrelay and Wattserver as processes, the bus rig as supervisor, a stand-in site
// controller posting payloads to the relay and a stand-in report server taking the arrival lists.
// The relay forwards over TCP, or over UDP through a proxy that loses, duplicates and reorders.

#include "servers/Wattserver/tests/wattrig.h"
#include "servers/filetransfer/tests/lossyproxy.h"

#include <QProcess>
#include <QTcpServer>
#include <QtTest>

namespace {

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

} // namespace

class TstMeteringE2e : public QObject
{
    Q_OBJECT

    void runCase(const QString& protocol)
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        BusRig bus(protocol);
        QTemporaryDir dir;
        TConnector* reckon = bus.addPeer("Reckon");
        const quint16 tcpPort = freePort();
        const quint16 udpPort = freePort();
        const QString serverIni = dir.filePath("Wattserver1.ini");
        bus.writeIni(serverIni, "Wattserver1", bus.name("Reckon"),
                     {{"Main/TCP_Port", tcpPort}, {"Main/UDP_Port", udpPort},
                      {"Main/ReceiveDir", dir.filePath("mail")}, {"Main/SpoolDir", dir.filePath("spool")}});
        {
            QSettings s(serverIni, QSettings::IniFormat);
            tdb.writeBaseKeys(s);
        }
        std::unique_ptr<LossyProxy> proxy;
        quint16 relayTarget = tcpPort;
        if (protocol == "UDP") {
            proxy = std::make_unique<LossyProxy>(QHostAddress::LocalHost, udpPort, 11, 0.3, 0.1, 0.1);
            relayTarget = proxy->port();
        }
        const QString relayIni = dir.filePath("Wattrelay1.ini");
        bus.writeIni(relayIni, "Wattrelay1", QString(),
                     {{"Main/TempDir", dir.filePath("relay")}, {"Main/Protocol", protocol}, {"Main/Port", relayTarget},
                      {"Main/Timeout", 5}, {"Main/LocalPort", freePort()}, {"Main/ReconnectionTimeout", 1}});
        QProcess server, relay;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(TESSIL_BIN_DIR "/Wattserver"), {"-settings", serverIni});
        relay.start(QStringLiteral(TESSIL_BIN_DIR "/Wattrelay"), {"-settings", relayIni});
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(relay.waitForStarted(5000));
        TConnector* controller = bus.addPeer("Controller", {bus.name("Wattrelay1")});
        QVERIFY(BusRig::waitLinked(controller, bus.name("Wattrelay1"), 15000));
        QVERIFY(BusRig::waitLinked(reckon, bus.name("Wattserver1"), 15000));

        // Ten bodies of 30 meters each, one missed reading per meter in the middle.
        for (int b = 0; b < 10; ++b) {
            QList<MeterReading> rs;
            for (int m = 0; m < 30; ++m) {
                const QString when = QStringLiteral("2014-05-06 %1:00:00").arg(10 + b, 2, 10, QLatin1Char('0'));
                rs.append(reading(quint32(500 + m), when, b == 5 ? 0 : float(1000 + 10 * b + m) + 0.1f, b == 5 ? 1 : 0));
            }
            const QByteArray p = stream11([&](QDataStream& s) {
                s << QByteArray("tempdb") << QStringLiteral("tempdb_%1").arg(b) << readingsBody(rs).mid(6);
            });
            controller->SetOutDataAll(5, p);
        }
        QTRY_VERIFY_WITH_TIMEOUT(tdb.scalar("SELECT count(*) FROM archive.main_arch").toInt() == 300, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(QDir(dir.filePath("relay")).entryList(QDir::Files).isEmpty(), 10000);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM archive.main_arch WHERE restored").toInt(), 30);
        // 10:00 + 10 * 4 + m + 0.1 on the line between 14:00 and 16:00.
        QCOMPARE(tdb.scalar("SELECT pwr::text FROM archive.main_arch WHERE id_object = 500 AND "
                            "datetime_data = '2014-05-06 15:00:00'").toString(),
                 QString("1050.1"));
        // The arrival lists travel on the bus apart from the commits: they may come a little later.
        const auto lists = [&bus] {
            int n = 0;
            for (const RigData& d : bus.received)
                n += d.type == 0 ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(lists() >= 10, 15000);

        for (const QString& n : {bus.name("Wattserver1"), bus.name("Wattrelay1")})
            bus.admin->SetCommand(n, "QuitSignal", "QuitSignal", -1);
        QVERIFY(server.waitForFinished(10000));
        QVERIFY(relay.waitForFinished(10000));
        QCOMPARE(server.exitCode(), 0);
        QCOMPARE(relay.exitCode(), 0);
    }

private slots:
    void tcp() { runCase("TCP"); }
    void udpThroughLossyProxy() { runCase("UDP"); }
};

QTEST_MAIN(TstMeteringE2e)
#include "tst_meteringe2e.moc"
