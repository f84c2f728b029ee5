// End to end: Wattrelay and Wattserver as processes, the bus rig as supervisor, a stand-in site
// controller posting payloads to the relay and a stand-in report server taking the arrival lists.
// The relay forwards over TCP, or over UDP through a proxy that loses, duplicates and reorders.
// Over TCP the server is also killed in the middle of a drain: every body is stored once, and the
// relay is killed while it stores a payload: started again, it goes on storing and forwarding,
// and a payload it never wrote whole does not reach the server, whether or not it comes again.

#include "servers/Wattserver/tests/wattrig.h"
#include "servers/filetransfer/tests/lossyproxy.h"
#include "testsupport/freeport.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/stat.h>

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

    // The relay holds a file for a server it cannot reach and dies while it stores the next
    // payload: held at the opening of the file it writes (a FIFO there) and killed with
    // SIGKILL, or cut off in the middle of writing it by a file size limit (SIGXFSZ). Started again,
    // with the server up and no new payload, it forwards the file it held, and what it never
    // wrote whole does not reach the server: the controller sends that payload again, or, gone
    // meanwhile (its queue with it), never does.
    void relayKilledWhileStoring_data()
    {
        QTest::addColumn<bool>("midWrite");
        QTest::addColumn<bool>("resent");
        QTest::newRow("held at the opening, sent again") << false << true;
        QTest::newRow("cut off in the middle, sent again") << true << true;
        QTest::newRow("cut off in the middle, never sent again") << true << false;
    }
    void relayKilledWhileStoring()
    {
        QFETCH(bool, midWrite);
        QFETCH(bool, resent);
        BusRig bus("relaykill");
        QTemporaryDir dir;
        // A server that does not acknowledge: a stored file goes as one plain frame.
        QTcpServer site;
        QVERIFY(site.listen(QHostAddress::LocalHost, 0));
        const quint16 sitePort = site.serverPort();
        site.close(); // down for now
        QList<QTcpSocket*> links;
        QByteArray received;
        connect(&site, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* s = site.nextPendingConnection())
                links.append(s);
        });
        const auto bodies = [&] {
            for (QTcpSocket* s : qAsConst(links))
                received += s->readAll();
            QList<QByteArray> out;
            for (int at = 0; received.size() - at >= 4;) {
                const quint32 n = quint32(uchar(received[at])) | quint32(uchar(received[at + 1])) << 8
                                  | quint32(uchar(received[at + 2])) << 16 | quint32(uchar(received[at + 3])) << 24;
                if (received.size() - at - 4 < int(n))
                    break;
                if (received.mid(at + 4, int(n)) != "live")
                    out.append(received.mid(at + 4, int(n)));
                at += 4 + int(n);
            }
            return out;
        };
        const QString folder = dir.filePath("relay");
        QVERIFY(QDir().mkpath(folder));
        const QString relayIni = dir.filePath("Wattrelay1.ini");
        bus.writeIni(relayIni, "Wattrelay1", QString(),
                     {{"Main/TempDir", folder}, {"Main/Protocol", "TCP"}, {"Main/Port", sitePort},
                      {"Main/LocalPort", freePort()}, {"Main/ReconnectionTimeout", 1}});
        const QString program = QStringLiteral(TESSIL_BIN_DIR "/Wattrelay");
        TestProcess relay;
        relay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (midWrite)
            relay.start("prlimit", {"--fsize=65536", "--", program, "-settings", relayIni});
        else
            relay.start(program, {"-settings", relayIni});
        QVERIFY(relay.waitForStarted(5000));
        TConnector* controller = bus.addPeer("Controller", {bus.name("Wattrelay1")});
        QVERIFY(BusRig::waitLinked(controller, bus.name("Wattrelay1"), TestTime::deadline(15000)));
        const auto post = [&](const QString& name, const QByteArray& body) {
            controller->SetOutDataAll(5, stream11([&](QDataStream& s) { s << QByteArray("tempdb") << name << body; }));
        };
        post("a", "-a");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/a") && !QFile::exists(folder + "/.lock"),
                                 TestTime::deadline(15000));
        // Made once the relay has started: a start clears what a cut-off run left there.
        const QString held = folder + "/.held.part";
        if (!midWrite)
            QCOMPARE(::mkfifo(QFile::encodeName(held).constData(), 0600), 0);
        const QByteArray big(256 * 1024, 'h');
        post("held", big);
        if (!midWrite) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + "/.lock"), TestTime::deadline(15000));
            relay.kill();
        }
        // The event loop runs meanwhile: the controller's link sends the payload.
        QTRY_COMPARE_WITH_TIMEOUT(relay.state(), QProcess::NotRunning, TestTime::deadline(15000));
        QCOMPARE(relay.exitStatus(), QProcess::CrashExit);
        if (!midWrite)
            QVERIFY(QFile::remove(held));
        if (!resent)
            delete controller;

        QVERIFY(site.listen(QHostAddress::LocalHost, sitePort));
        relay.start(program, {"-settings", relayIni});
        QVERIFY(relay.waitForStarted(5000));
        // The file it held, then the payload it was killed on when the controller sends that again.
        QList<QByteArray> expected{"tempdb-a"};
        if (resent)
            expected.append("tempdb" + big);
        const auto drained = [&] { return QDir(folder).entryList(QDir::Files).isEmpty() && bodies().size() >= expected.size(); };
        QTRY_VERIFY_WITH_TIMEOUT(drained(), TestTime::deadline(30000));
        QCOMPARE(bodies(), expected);
        // Nothing is left for a later drain, hidden or not.
        QTRY_VERIFY_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty(), TestTime::deadline(15000));

        bus.admin->SetCommand(bus.name("Wattrelay1"), "QuitSignal", "QuitSignal", -1);
        QVERIFY(relay.waitForFinished(TestTime::deadline(10000)));
        QCOMPARE(relay.exitCode(), 0);
        // Everything the relay wrote is in once its links are closed: no cut-off copy went either.
        const auto closed = [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; };
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(links.cbegin(), links.cend(), closed), TestTime::deadline(10000));
        QCOMPARE(bodies(), expected);
    }
};

QTEST_MAIN(TstMeteringE2e)
#include "tst_meteringe2e.moc"
