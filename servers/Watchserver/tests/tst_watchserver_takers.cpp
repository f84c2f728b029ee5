// The peers that store nothing on a whole site: the supervisor runs the Archive, Watchserver
// handing records to Routewatch (which stamps them and hands them on to the Archive), a Wialon
// receiver linked to the Archive and to Watchserver (as in the default scheme), and two Wialon
// relays (one relaying every object to a stand-in platform, one relaying none); Watchserver's
// "Takers" key names one relay with a trailing comma, as a hand edit leaves it. Many devices feed
// the receiver and every answer is timed. Whatever befalls a peer that stores nothing (a relay
// hung, killed again and again, stopped by an administrator, and Watchserver killed while one is
// stopped; Routewatch hung or stopped; Watchserver hung) no device waits long for its answer;
// the Archive stopped for longer than the queue bound, and Routewatch killed twice, lose none;
// every acknowledged record is stored once.

#include "supervisor/tests/keldruntest.h"

#include "receivers/skeleton/testing/ackdevices.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"

#include <QtTest>

#include <csignal>

using namespace KeldrunTest;

namespace {

const QString kArchive = QStringLiteral("DOvariro1");
const QString kWatch = QStringLiteral("Watchserver1");
const QString kRoutewatch = QStringLiteral("Routewatch1");
const QString kInlet = QStringLiteral("WialonInlet1");
const QString kRelayAll = QStringLiteral("WialonRelay1");
const QString kRelayNone = QStringLiteral("WialonRelay2");

struct Server
{
    QString program;
    QString bus;
    QString connections;
    QString takers;
    QMap<QString, QString> main;
};

} // namespace

class TestWatchserverTakers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noPeerStoringNothingHoldsAnAnswer_data();
    void noPeerStoringNothingHoldsAnAnswer();
    void archiveAwayPastTheQueueBound();
    void routewatchKilledUnderFeed();
    void everyRecordStampedOnce();
    void acknowledgedRecordsStoredOnce();

private:
    QString ini(const QString& bus) const { return app + QStringLiteral("/Settings/") + bus + QStringLiteral(".ini"); }
    qint64 pid(const QString& bus) const { return processWithIni(ini(bus)); }
    // "Stop_programm" from the panel; true once the server has ended.
    bool stopProgramm(const QString& bus);
    // Runs the event loop for ms, calling step every 50 ms.
    void during(int ms, const std::function<void()>& step);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    QString app;
    TestProcess keldrun;
    std::unique_ptr<GatewayClient> panel;
    std::unique_ptr<ReceiverHarness> platform;
    std::unique_ptr<AckDevices> fleet;
    QList<int> objects;
};

void TestWatchserverTakers::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(TestBuild::addUser(tdb->db(), QStringLiteral("root"), QStringLiteral("r"), true) > 0);
    QList<QByteArray> logins;
    for (int k = 0; k < 20; ++k) {
        logins.append(QByteArray::number(7000 + k));
        objects.append(TestBuild::addObject(tdb->db(), QStringLiteral("Van %1").arg(k), QString::fromLatin1(logins.last())));
    }

    app = tmp.path() + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(app + QStringLiteral("/Settings")));
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/state")));
    QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/logs")));
    // Bus names are local sockets in the temporary folder: this test's own.
    qputenv("TMPDIR", QFile::encodeName(tmp.path() + QStringLiteral("/state")));
    QVERIFY(tls.install(app));

    // The platform the relay sends to: our own Wialon receiver, its records kept by the test.
    platform = std::make_unique<ReceiverHarness>(*tdb, QStringLiteral("WialonInlet"), QStringLiteral("platform"));
    platform->bus.keepRecords = false;
    platform->main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    QVERIFY(platform->start());

    const quint16 devicePort = freePort();
    const QString relayKeys = QStringLiteral("RemotePort=%1;IdFieldName=modem;ReconnectInterval=100;ConfirmTimeout=3000")
                                  .arg(platform->port());
    const auto keys = [](const QString& text) {
        QMap<QString, QString> m;
        for (const QString& kv : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        return m;
    };
    const QList<Server> servers{
        {QStringLiteral("Archive"), kArchive, QString(), QString(), keys(QStringLiteral("WalSyncInterval_Ms=5"))},
        {QStringLiteral("WialonRelay"), kRelayAll, QString(), QString(), keys(relayKeys + QStringLiteral(";Objects=*"))},
        {QStringLiteral("WialonRelay"), kRelayNone, QString(), QString(), keys(relayKeys + QStringLiteral(";Objects="))},
        {QStringLiteral("Routewatch"), kRoutewatch, kArchive, QString(), {}},
        {QStringLiteral("Watchserver"), kWatch, kRoutewatch + QLatin1Char(' ') + kRelayAll + QLatin1Char(' ') + kRelayNone,
         kRelayAll + QLatin1Char(','), {}},
        {QStringLiteral("WialonInlet"), kInlet, kArchive + QLatin1Char(' ') + kWatch, QString(),
         keys(QStringLiteral("TCP_Port=%1;LogLevel=0;ControlCoreTimeout=1").arg(devicePort))},
    };
    const QString hub = QStringLiteral("TkAdm");
    QSettings k(ini(QStringLiteral("keldrun")), QSettings::IniFormat);
    tdb->writeBaseKeys(k);
    k.setValue(QStringLiteral("Base/AdminServerName"), hub);
    const quint16 port = freePort();
    k.setValue(QStringLiteral("Base/AdminPort"), port);
    k.setValue(QStringLiteral("Base/DelayedStartTimeout"), 30);
    QByteArray scheme;
    QStringList programs; // one entry a program, whatever its instances
    for (int i = 0; i < servers.size(); ++i) {
        const Server& s = servers.at(i);
        if (!programs.contains(s.program)) {
            const int n = programs.size();
            programs.append(s.program);
            k.setValue(QStringLiteral("Plugin%1/PluginName").arg(n), s.program);
            k.setValue(QStringLiteral("Plugin%1/PluginPath").arg(n), QStringLiteral("./") + s.program);
            k.setValue(QStringLiteral("Plugin%1/PluginColor").arg(n), QStringLiteral("#0000ff"));
            QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + s.program, app + QLatin1Char('/') + s.program));
            const QString qm = QStringLiteral(TESSIL_BIN_DIR "/") + s.program + QStringLiteral(".qm");
            if (QFile::exists(qm))
                QVERIFY(QFile::copy(qm, app + QLatin1Char('/') + s.program + QStringLiteral(".qm")));
        }
        QSettings srv(ini(s.bus), QSettings::IniFormat);
        tdb->writeBaseKeys(srv);
        srv.setValue(QStringLiteral("Base/ServerName"), s.bus);
        srv.setValue(QStringLiteral("Base/AdminServerName"), hub);
        srv.setValue(QStringLiteral("Base/BusTickInterval"), 200);
        srv.setValue(QStringLiteral("Base/BusWaitTimeout"), 2000);
        srv.setValue(QStringLiteral("Base/Connections"), s.connections);
        srv.setValue(QStringLiteral("Base/Takers"), s.takers);
        // Below what the devices here have in flight (a record each), so that the Archive's stop
        // outgrows it; on a site the devices' black-box batches and the receivers' backlogs (up
        // to 4 MiB each) outgrow the default 32 MiB.
        srv.setValue(QStringLiteral("Base/PeerQueueBytes"), 1024);
        srv.setValue(QStringLiteral("Base/Log"), 1);
        srv.setValue(QStringLiteral("Base/LogName"), tmp.path() + QStringLiteral("/logs/") + s.bus);
        srv.setValue(QStringLiteral("Keldrun/Enabled"), QStringLiteral("True"));
        for (auto it = s.main.cbegin(); it != s.main.cend(); ++it)
            srv.setValue(QStringLiteral("Main/") + it.key(), it.value());
        scheme += QStringLiteral("%1 %2 0 %3 100 50 0 0\n").arg(s.program, s.bus).arg(60 * i).toUtf8();
    }
    // As an editor leaves a list: the comma bare (QSettings quotes a text that has one).
    for (const Server& s : servers) {
        if (!s.takers.contains(QLatin1Char(',')))
            continue;
        QFile f(ini(s.bus));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        f.close();
        const QByteArray quoted = "Takers=\"" + s.takers.toUtf8() + "\"";
        QVERIFY2(text.contains(quoted), text.constData());
        text.replace(quoted, "Takers=" + s.takers.toUtf8());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    k.setValue(QStringLiteral("Base/CountPlugins"), programs.size());
    k.sync();
    QFile schemeFile(app + QStringLiteral("/Settings/shema.conf"));
    QVERIFY(schemeFile.open(QIODevice::WriteOnly));
    schemeFile.write(scheme);
    schemeFile.close();

    QVERIFY(QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/Keldrun"), app + QStringLiteral("/Keldrun")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELDRUN_TICK_MS"), QStringLiteral("100"));
    keldrun.setProcessEnvironment(env);
    keldrun.setWorkingDirectory(app);
    keldrun.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    keldrun.start(app + QStringLiteral("/Keldrun"), {QStringLiteral("-e")});
    QVERIFY(keldrun.waitForStarted());
    QVERIFY(waitUntil([&] { return TestPorts::answers(port); }, 60000));
    panel.reset(new GatewayClient);
    QVERIFY(panel->connectTo(port, tls.caList()));
    QVERIFY(panel->login(QStringLiteral("root"), QStringLiteral("r"), true));

    QVERIFY(waitUntil([&] { return TestPorts::answers(devicePort); }, 60000));
    // Paced a little, so the records' times stay behind the clock for the whole test.
    fleet = std::make_unique<AckDevices>(devicePort, logins, 1000000, 40);
    QVERIFY(waitUntil([&] { return fleet->acknowledged() >= 200; }, 60000));
    // The relay forwards to the platform.
    QVERIFY(waitUntil([&] { return platform->bus.recordFrames > 0; }, 60000));
}

void TestWatchserverTakers::cleanupTestCase()
{
    fleet.reset();
    panel.reset();
    if (keldrun.state() != QProcess::NotRunning) {
        keldrun.terminate();
        if (!keldrun.waitForFinished(20000)) {
            keldrun.kill();
            keldrun.waitForFinished(5000);
        }
    }
    platform.reset();
}

void TestWatchserverTakers::during(int ms, const std::function<void()>& step)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        step();
        QTest::qWait(50);
    }
}

bool TestWatchserverTakers::stopProgramm(const QString& bus)
{
    panel->send("Stop_programm", bus.toUtf8());
    return waitUntil([&] { return pid(bus) == 0; }, 10000);
}

void TestWatchserverTakers::noPeerStoringNothingHoldsAnAnswer_data()
{
    QTest::addColumn<QString>("relay");
    QTest::addColumn<QString>("fault");
    for (const QString& relay : {kRelayAll, kRelayNone}) {
        const QString kind = relay == kRelayAll ? QStringLiteral("relaying all") : QStringLiteral("relaying none");
        for (const char* fault : {"hung", "killed again and again", "stopped by the administrator"})
            QTest::addRow("%s, %s", qPrintable(kind), fault) << relay << QString::fromLatin1(fault);
    }
    QTest::newRow("relaying all stopped, monitoring server killed") << kRelayAll << QStringLiteral("stopped, monitoring server killed");
    // The route check and the monitoring server hand records on but keep none: the receiver's
    // own link to the Archive is what its answers wait for.
    QTest::newRow("route check hung") << kRoutewatch << QStringLiteral("hung");
    QTest::newRow("route check stopped by the administrator") << kRoutewatch << QStringLiteral("stopped by the administrator");
    QTest::newRow("monitoring server hung") << kWatch << QStringLiteral("hung");
    QTest::newRow("monitoring server killed again and again") << kWatch << QStringLiteral("killed again and again");
}

// The fault lasts holdMs; meanwhile no device waits half of it for an answer.
void TestWatchserverTakers::noPeerStoringNothingHoldsAnAnswer()
{
    QFETCH(QString, relay);
    QFETCH(QString, fault);
    QVERIFY(fleet);
    // Not scaled: the fault lasts as long on a loaded machine, and an answer held by it waits
    // all of it.
    constexpr int holdMs = 6000;
    constexpr int allowedMs = holdMs / 2;
    QVERIFY(waitUntil([&] { return pid(relay) > 0; }, 30000));
    const int before = fleet->acknowledged();
    fleet->resetLongestWait();
    qint64 longest = 0;
    if (fault == QLatin1String("hung")) {
        const qint64 p = pid(relay);
        ::kill(pid_t(p), SIGSTOP);
        during(holdMs, [&] { longest = qMax(longest, fleet->longestWaitMs()); });
        ::kill(pid_t(p), SIGCONT);
    } else if (fault == QLatin1String("killed again and again")) {
        during(holdMs, [&] {
            if (const qint64 p = pid(relay))
                ::kill(pid_t(p), SIGKILL);
            longest = qMax(longest, fleet->longestWaitMs());
        });
    } else {
        QVERIFY(stopProgramm(relay));
        if (fault.contains(QLatin1String("monitoring server killed"))) {
            const qint64 watch = pid(kWatch);
            ::kill(pid_t(watch), SIGKILL);
            // Started again without the stopped relay, and answering the devices again.
            QVERIFY2(waitUntil([&] { return pid(kWatch) > 0 && pid(kWatch) != watch; }, 30000),
                     "the monitoring server was not started again");
            const int atRestart = fleet->acknowledged();
            QVERIFY2(waitUntil([&] { return fleet->acknowledged() > atRestart + 100; }, 30000),
                     "the devices are not answered after the monitoring server's restart");
            fleet->resetLongestWait();
        }
        during(holdMs, [&] { longest = qMax(longest, fleet->longestWaitMs()); });
        panel->send("Start_programm", relay.toUtf8());
    }
    qInfo("%s, %s: longest wait for an answer %lld ms, %d answers", qPrintable(relay), qPrintable(fault), longest,
          fleet->acknowledged() - before);
    QVERIFY2(longest < allowedMs, qPrintable(QStringLiteral("a device waited %1 ms for its answer").arg(longest)));
    // The relay back and forwarding again.
    QVERIFY(waitUntil([&] { return pid(relay) > 0; }, 30000));
    if (relay == kRelayAll) {
        const qint64 forwarded = platform->bus.recordFrames;
        QVERIFY(waitUntil([&] { return platform->bus.recordFrames > forwarded; }, 60000));
    }
}

// The Archive stopped by the administrator while the devices feed, far longer than Watchserver's
// queue for it holds: no record is answered meanwhile (none is safe), and once it runs again the
// devices are answered again; acknowledgedRecordsStoredOnce finds them all stored.
void TestWatchserverTakers::archiveAwayPastTheQueueBound()
{
    QVERIFY(fleet);
    QVERIFY(waitUntil([&] { return pid(kArchive) > 0; }, 30000));
    QVERIFY(stopProgramm(kArchive));
    // Answers to records already on their way may still come; then none.
    QTest::qWait(2000);
    const int stopped = fleet->acknowledged();
    QTest::qWait(6000);
    const int duringStop = fleet->acknowledged() - stopped;
    panel->send("Start_programm", kArchive.toUtf8());
    QVERIFY(waitUntil([&] { return pid(kArchive) > 0; }, 30000));
    const int started = fleet->acknowledged();
    QVERIFY2(waitUntil([&] { return fleet->acknowledged() > started + 100; }, 60000),
             "the devices are not answered once the Archive runs again");
    qInfo("Archive stopped 8 s: %d answers in its last 6 s", duringStop);
    QVERIFY2(duringStop == 0, qPrintable(QStringLiteral("%1 records answered with the Archive stopped").arg(duringStop)));
}

// Routewatch, which hands every record on to the Archive, killed twice while the devices feed:
// the supervisor starts it again, Watchserver gives it again what it had not handed on, and the
// devices are answered again; acknowledgedRecordsStoredOnce finds every answered record stored.
void TestWatchserverTakers::routewatchKilledUnderFeed()
{
    QVERIFY(fleet);
    for (int round = 0; round < 2; ++round) {
        QVERIFY(waitUntil([&] { return pid(kRoutewatch) > 0; }, 30000));
        const qint64 p = pid(kRoutewatch);
        QTest::qWait(1000);
        ::kill(pid_t(p), SIGKILL);
        QVERIFY2(waitUntil([&] { return pid(kRoutewatch) > 0 && pid(kRoutewatch) != p; }, 30000),
                 "Routewatch was not started again");
        const int restarted = fleet->acknowledged();
        QVERIFY2(waitUntil([&] { return fleet->acknowledged() > restarted + 100; }, 60000),
                 "the devices are not answered after Routewatch's restart");
    }
}

// With every peer running, each record reaches the Archive from the receiver and stamped by
// Routewatch: one row, holding the route state (sensor 52). Rows stored while a fault above kept
// Routewatch from some records are before the mark.
void TestWatchserverTakers::everyRecordStampedOnce()
{
    QVERIFY(fleet);
    for (const QString& bus : {kArchive, kWatch, kRoutewatch, kInlet})
        QVERIFY(waitUntil([&] { return pid(bus) > 0; }, 30000));
    const int before = fleet->acknowledged();
    QVERIFY(waitUntil([&] { return fleet->acknowledged() > before + 100; }, 60000));
    QTest::qWait(3000);
    auto newest = [&] { return tdb->scalar(QStringLiteral("SELECT coalesce(max(id_time), 0) FROM archive.master_table")).toLongLong(); };
    const qint64 from = newest();
    const int fed = fleet->acknowledged();
    QVERIFY(waitUntil([&] { return fleet->acknowledged() > fed + 300; }, 60000));
    const qint64 to = newest();
    // Routewatch's copy follows the receiver's.
    QTest::qWait(5000);
    const QVariantList span{from, to};
    const int rows = tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_time > ? AND id_time <= ?"), span).toInt();
    const int stamped = tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_time > ? AND id_time <= ? "
                                                   "AND sens_52 IS NOT NULL"), span).toInt();
    const int twice = tdb->scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM archive.master_table WHERE id_time > ? AND "
                                                 "id_time <= ? GROUP BY id_object, time_unix, sens_1, sens_2 HAVING count(*) > 1) d"), span).toInt();
    qInfo("%d rows stored with every peer running, %d with the route state, %d records stored twice", rows, stamped, twice);
    QVERIFY(rows > 100);
    QCOMPARE(stamped, rows);
    QCOMPARE(twice, 0);
}

void TestWatchserverTakers::acknowledgedRecordsStoredOnce()
{
    QVERIFY(fleet);
    // The devices stop after the record they are sending; the rest is stored.
    for (const auto& d : fleet->devices)
        d->stopAfterCurrent();
    QVERIFY(waitUntil([&] {
        for (const auto& d : fleet->devices) {
            if (!d->done())
                return false;
        }
        return true;
    }, 60000));
    QString why;
    QVERIFY2(fleet->storedOnce(*tdb, objects, &why), qPrintable(why));
    // Which copy the Archive kept, the receiver's or Routewatch's with the route state: said, not
    // asserted.
    const int rows = tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table")).toInt();
    const bool stamped = tdb->scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE "
                                                    "table_schema = 'archive' AND table_name = 'master_table' AND "
                                                    "column_name = 'sens_52'")).toInt() > 0;
    qInfo("%d rows stored, %d with the route state", rows,
          stamped ? tdb->scalar(QStringLiteral("SELECT count(sens_52) FROM archive.master_table")).toInt() : 0);
}

QTEST_GUILESS_MAIN(TestWatchserverTakers)
#include "tst_watchserver_takers.moc"
