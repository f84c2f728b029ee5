// End to end: Wattrelay and Wattserver as processes, the bus rig as supervisor, a stand-in site
// controller posting payloads to the relay and a stand-in report server taking the arrival lists.
// The relay forwards over TCP, or over UDP through a proxy that loses, duplicates and reorders.
// Over TCP the server is also killed in the middle of a drain: every body is stored once.

#include "servers/Wattserver/tests/wattrig.h"
#include "servers/filetransfer/tests/lossyproxy.h"
#include "testsupport/freeport.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

namespace {

quint16 freePort()
{
    return TestPorts::tcp();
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
        TestProcess server, relay;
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

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
    }

private slots:
    void tcp() { runCase("TCP"); }

    // The relay's folder holds 1,000 reading files and 1,000 error files; the server is killed
    // with SIGKILL once the first rows are in, then started again. Readings would not double
    // (one row per meter and time), error lines would; nothing may be missing either.
    void tcpServerKilledDuringDrain()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        BusRig bus("kill");
        QTemporaryDir dir;
        const quint16 tcpPort = freePort();
        const QString serverIni = dir.filePath("Wattserver1.ini");
        bus.writeIni(serverIni, "Wattserver1", QString(),
                     {{"Main/TCP_Port", tcpPort}, {"Main/UDP_Port", freePort()},
                      {"Main/ReceiveDir", dir.filePath("mail")}, {"Main/SpoolDir", dir.filePath("spool")}});
        {
            QSettings s(serverIni, QSettings::IniFormat);
            tdb.writeBaseKeys(s);
        }
        const int n = 1000;
        const QString folder = dir.filePath("relay");
        QVERIFY(QDir().mkpath(folder));
        for (int i = 0; i < n; ++i) {
            const QString when = QDateTime(QDate(2014, 5, 6), QTime(0, 0)).addSecs(60 * i).toString("yyyy-MM-dd hh:mm:ss");
            writeFile(folder + QStringLiteral("/f%1a").arg(i, 5, 10, QLatin1Char('0')),
                      readingsBody({reading(quint32(700 + i % 10), when, float(i))}));
            writeFile(folder + QStringLiteral("/f%1b").arg(i, 5, 10, QLatin1Char('0')),
                      QStringLiteral("error%1#%2#ERROR:55").arg(800 + i).arg(when).toLatin1());
        }
        const QString relayIni = dir.filePath("Wattrelay1.ini");
        bus.writeIni(relayIni, "Wattrelay1", QString(),
                     {{"Main/TempDir", folder}, {"Main/Protocol", "TCP"}, {"Main/Port", tcpPort},
                      {"Main/LocalPort", freePort()}, {"Main/ReconnectionTimeout", 1}});
        const QString rows = "SELECT (SELECT count(*) FROM archive.main_arch) + "
                             "(SELECT count(*) FROM archive.main_logs WHERE type = 2)";
        TestProcess server, relay;
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral(TESSIL_BIN_DIR "/Wattserver"), {"-settings", serverIni});
        QVERIFY(server.waitForStarted(5000));
        relay.start(QStringLiteral(TESSIL_BIN_DIR "/Wattrelay"), {"-settings", relayIni});
        QVERIFY(relay.waitForStarted(5000));
        QElapsedTimer t;
        t.start();
        int atKill = 0;
        // The first stored row, however long a loaded machine takes to start both programs.
        while (atKill == 0 && t.elapsed() < TestTime::deadline(60000)) {
            atKill = tdb.scalar(rows).toInt();
            if (atKill == 0)
                QTest::qWait(1);
        }
        server.kill();
        QVERIFY(server.waitForFinished(5000));
        atKill = tdb.scalar(rows).toInt();
        qInfo("rows stored when the server was killed: %d of %d", atKill, 2 * n);
        QVERIFY2(atKill > 0 && atKill < 2 * n, "the kill did not fall inside the drain");

        server.start(QStringLiteral(TESSIL_BIN_DIR "/Wattserver"), {"-settings", serverIni});
        QVERIFY(server.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).isEmpty(), TestTime::deadline(60000));
        QCOMPARE(tdb.scalar("SELECT count(*) FROM archive.main_arch").toInt(), n);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM archive.main_logs WHERE type = 2").toInt(), n);
        QCOMPARE(tdb.scalar("SELECT count(DISTINCT source) FROM archive.main_logs WHERE type = 2").toInt(), n);
        // sum of 0 .. 999 = 999 * 1000 / 2
        QCOMPARE(tdb.scalar("SELECT sum(pwr)::bigint FROM archive.main_arch").toLongLong(), 499500LL);

        for (const QString& name : {bus.name("Wattserver1"), bus.name("Wattrelay1")})
            bus.admin->SetCommand(name, "QuitSignal", "QuitSignal", -1);
        QVERIFY(server.waitForFinished(10000));
        QVERIFY(relay.waitForFinished(10000));
    }
    void udpThroughLossyProxy() { runCase("UDP"); }
};

QTEST_MAIN(TstMeteringE2e)
#include "tst_meteringe2e.moc"
