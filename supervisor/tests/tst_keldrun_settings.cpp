// Loading the supervisor's settings and scheme, and the keys it owns in the servers' ini files.

#include "keldruntest.h"

#include "common/tlog.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QtTest>

using namespace KeldrunTest;

// Checks how the supervisor loads its settings and scheme, by running a kernel on real ini files,
// a scheme file and a test database, then looking at its fields, the files on disk and the log.
// The tests take two roads. Some build a kernel with kernelOf and call LoadSettings, checkIniFile
// or prepareArguments on it directly; others start the harness's own kernel and talk to it as
// logged-in admin panels over TLS. The TLS files and the database are made once in initTestCase
// and shared, so they must exist before harness is called. Ini files and schemes must be on disk
// before the load that reads them.
class tst_KeldrunSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void templateMerged();
    void programEntriesAndInstances();
    void keepersOnTheCommandLine_data();
    void keepersOnTheCommandLine();
    void missingSchemeCreated();
    void badRecordFailsLoad();
    void schemeNameOutsideRefused();
    void databaseFailure();
    void checkIniFile_data();
    void checkIniFile();
    void restartWithFailedLoadRetries();
    void systemSettingsWithoutPasswords_data();
    void systemSettingsWithoutPasswords();
    void pluginSettingsTyped_data();
    void pluginSettingsTyped();
    void logBounds_data();
    void logBounds();
    void everyCommandIsPlaced();
    void pluginSettingsSaves_data();
    void pluginSettingsSaves();
    void systemSettingsStale();

private:
    std::unique_ptr<KernelHarness> harness(const std::function<void(QSettings&)>& extra = {});
    std::unique_ptr<TKernelKeldrun> kernelOf(const KernelHarness& h) const;
    QByteArray log(const KernelHarness& h) const;
    EventFrame askAsPanel(KernelHarness& h, const QByteArray& command, const QByteArray& receiver,
                          const QByteArray& data = QByteArray(""));

    // A supervisor whose scheme holds the server Srv1 (a program that is not started).
    std::unique_ptr<KernelHarness> harnessWithSrv1();

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
};

void tst_KeldrunSettings::initTestCase()
{
    // The same TLS files serve both ends: harness hands them to the kernel, and the panel clients
    // check it against tls.caList().
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    // The panel tests log in with exactly this name and password, so a change here must be made in
    // askAsPanel and the tests that log in themselves.
    QVERIFY(TestBuild::addUser(tdb->db(), "root", "r", true) > 0);
    // A second administrator: one user's second login ends the first.
    QVERIFY(TestBuild::addUser(tdb->db(), "deputy", "d", true) > 0);
}

void tst_KeldrunSettings::cleanupTestCase()
{
    tdb.reset();
}

std::unique_ptr<KernelHarness> tst_KeldrunSettings::harness(const std::function<void(QSettings&)>& extra)
{
    // The callback holds extra by reference, so it is good only while this call runs.
    return std::unique_ptr<KernelHarness>(new KernelHarness(tls, [&](QSettings& ini) {
        // The base keys go in first so that extra has the last word: databaseFailure relies on
        // this to replace Base/SqlPort.
        tdb->writeBaseKeys(ini);
        if (extra)
            extra(ini);
    }));
}

std::unique_ptr<KernelHarness> tst_KeldrunSettings::harnessWithSrv1()
{
    auto h = harness([](QSettings& ini) {
        // The entries are numbered from 0 and CountPlugins says how many to read, so one program
        // means a count of 1 and the group Plugin0.
        ini.setValue("Base/CountPlugins", 1);
        ini.setValue("Plugin0/PluginName", "Twin");
        ini.setValue("Plugin0/PluginPath", "./twin");
    });
    // A scheme record is the program's name, the server's name and six numbers. The first word
    // must equal a PluginName, otherwise the record gives no instance.
    h->writeScheme("Twin Srv1 1 2 3 4 5 6");
    // The temporary QSettings writes the file when it is destroyed at the end of this statement,
    // so the key is on disk before any kernel starts. Without it the server would count as
    // enabled, as S2 does in programEntriesAndInstances.
    QSettings(h->iniPath("Srv1"), QSettings::IniFormat).setValue("Keldrun/Enabled", "False");
    return h;
}

// A kernel whose tick does not come in the test's way: the test calls the load itself.
std::unique_ptr<TKernelKeldrun> tst_KeldrunSettings::kernelOf(const KernelHarness& h) const
{
    TKernelKeldrun::Options o;
    o.appDir = h.appDir;
    o.programName = "Keldrun";
    // About 16 minutes and 40 seconds, far longer than a test takes.
    o.tickMs = 1000000;
    // This kernel is not h.kernel, which stays unset unless the harness is started. The tests
    // declare the harness first, so the kernel is destroyed before the harness whose directory it
    // works in.
    return std::unique_ptr<TKernelKeldrun>(new TKernelKeldrun(o));
}

QByteArray tst_KeldrunSettings::log(const KernelHarness& h) const
{
    // The file is picked by the date at the moment of the call, and the whole day's text is
    // returned, so counts in the tests run over all loads made on that harness. If the file can't
    // be opened the result is empty and the caller's check for a line fails.
    QFile f(h.appDir + "/Logs/Log_Keldrun/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void tst_KeldrunSettings::templateMerged()
{
    auto h = harness([](QSettings& ini) { ini.setValue("Base/PluginColor", "#123456"); });
    {
        // The inner scope matters: the template reaches the disk when this QSettings is destroyed,
        // before the kernel loads. It holds one key the ini lacks and one, AdminPort, that the ini
        // already has with another value.
        QSettings t(h->appDir + "/Keldrun.ini_def", QSettings::IniFormat);
        t.setValue("Extra/X", "1");
        t.setValue("Base/AdminPort", "1");
    }
    auto k = kernelOf(*h);
    QVERIFY(k->LoadSettings(true));
    // The load uses the template up, so a later load does not merge it again.
    QVERIFY(!QFile::exists(h->appDir + "/Keldrun.ini_def"));
    QSettings ini(h->iniPath("keldrun"), QSettings::IniFormat);
    QCOMPARE(ini.value("Extra/X").toString(), QStringLiteral("1"));
    QCOMPARE(ini.value("Base/AdminPort").toInt(), int(h->port)); // present keys stay
    // This key is the exception to the rule above: the ini held #123456 before the load, and it is
    // replaced all the same.
    QCOMPARE(ini.value("Base/PluginColor").toString(), QStringLiteral("#00ff00"));
    QCOMPARE(ini.value("Base/DelayedStartTimeout").toString(), QStringLiteral("5"));
    QCOMPARE(ini.value("Base/SendConnectionListInterval").toString(), QStringLiteral("30"));
    QCOMPARE(ini.value("Base/RequestCertificates").toString(), QStringLiteral("1"));
    QVERIFY(!ini.contains("Base/CheckSslConnectionsPeriod"));
    QCOMPARE(k->adminPort, int(h->port));
    // The ini's 30 is in seconds and the timer's interval in milliseconds: 30 * 1000 = 30000.
    QCOMPARE(k->connectionListTimer->interval(), 30000);
    QCOMPARE(k->databaseParams.size(), 7);
    // Masking with the two read bits and comparing with no bits means neither the group nor others
    // may read the file, which can hold database passwords.
    QCOMPARE(QFileInfo(h->iniPath("keldrun")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void tst_KeldrunSettings::programEntriesAndInstances()
{
    auto h = harness([](QSettings& ini) {
        // Of the four entries, 0 lacks a name and 1 lacks a path, so both drop out. Entries 2 and
        // 3 have the same name but different paths, and both stay.
        ini.setValue("Base/CountPlugins", 4);
        ini.setValue("Plugin0/PluginPath", "./x"); // no name
        ini.setValue("Plugin1/PluginName", "NoPath");
        ini.setValue("Plugin2/PluginName", "Twin");
        ini.setValue("Plugin2/PluginPath", "./twin");
        ini.setValue("Plugin2/PluginColor", "#010203");
        ini.setValue("Plugin2/MaxID", 9);
        ini.setValue("Plugin3/PluginName", "Twin");
        ini.setValue("Plugin3/PluginPath", "./twin2");
        ini.setValue("Plugin3/PluginType", "Ellipse");
    });
    // Each record is matched with every program of its name. S1 and S2 each match both Twin
    // entries and G1 matches none, which gives 2 * 2 = 4 instances in the order S1 ./twin, S1
    // ./twin2, S2 ./twin, S2 ./twin2.
    h->writeScheme("Twin S1 1 2 3 4 5 6\nGhost G1 0 0 1 1 0 0\nTwin S2 7 8 9 10 11 12");
    {
        QSettings s1(h->iniPath("S1"), QSettings::IniFormat);
        // The two blanks test the splitting: the list must come out as A and B, with no empty name
        // between them.
        s1.setValue("Base/Connections", "A  B");
        s1.setValue("Keldrun/Enabled", "False");
    }
    auto k = kernelOf(*h);
    QVERIFY(k->LoadSettings(true));
    // The count stays as the ini gives it, although only two of the four entries became programs.
    QCOMPARE(k->countPlugins, 4);
    QCOMPARE(k->programs.size(), 2);
    // A program keeps its index from the ini, so the first one in the list has number 2, not 0.
    QCOMPARE(k->programs.at(0)->number, qint16(2));
    QCOMPARE(k->programs.at(0)->maxId, qint16(9));
    // Set by PluginType "Ellipse" of entry 3.
    QCOMPARE(k->programs.at(1)->typeFlag, true);
    QCOMPARE(k->plugins.size(), 4);
    QCOMPARE(k->plugins.at(0)->serverName, QStringLiteral("S1"));
    QCOMPARE(k->plugins.at(0)->number, qint16(1));
    QCOMPARE(k->plugins.at(0)->path, QStringLiteral("./twin"));
    QCOMPARE(k->plugins.at(1)->path, QStringLiteral("./twin2"));
    QCOMPARE(k->plugins.at(0)->color, QColor("#010203"));
    QCOMPARE(k->plugins.at(0)->enabled, false);
    QCOMPARE(k->plugins.at(0)->connections, (QStringList{"A", "B"}));
    // The first four numbers of the record, as x, y, width and height.
    QCOMPARE(k->plugins.at(0)->rect, QRect(1, 2, 3, 4));
    // The load alone puts only the settings path here; the -keepers pair is added by
    // prepareArguments, as keepersOnTheCommandLine shows.
    QCOMPARE(k->plugins.at(0)->arguments, (QStringList{"-settings", h->iniPath("S1")}));
    QCOMPARE(k->plugins.at(2)->serverName, QStringLiteral("S2"));
    QCOMPARE(k->plugins.at(2)->number, qint16(3)); // the record that matched nothing still counts
    // S2 has no ini of its own here, so a missing Keldrun/Enabled counts as enabled.
    QCOMPARE(k->plugins.at(2)->enabled, true);
    QVERIFY(log(*h).contains("Error load settings PluginName: NoName"));
    QVERIFY(log(*h).contains("Error load settings PluginPath: NoName"));
    QVERIFY(log(*h).contains("Load Plugin: S2"));
    // Nothing was started by the load.
    for (TPlugin* p : qAsConst(k->plugins))
        QVERIFY(!p->isRunning());
}

// Each row gives a server's Connections and Takers lines and the peers expected after -keepers, in
// the order of the line. Peers that run Archive stay, and those that run Watchserver, Routewatch,
// WialonRelay or Mailherald drop out. Being listed in Takers removes a peer whatever its program.
void tst_KeldrunSettings::keepersOnTheCommandLine_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("connections"); // as the ini's line holds it
    QTest::addColumn<QString>("takers");
    QTest::addColumn<QString>("keepers");
    QTest::newRow("a receiver") << "WialonInlet1" << "DOvariro1 Watchserver1" << "" << "DOvariro1";
    QTest::newRow("the monitoring server") << "Watchserver1" << "Routewatch1 WialonRelay1" << "" << "";
    QTest::newRow("the route check") << "Routewatch1" << "DOvariro1 Mailherald1" << "" << "DOvariro1";
    // Commas part the names as blanks do, and the trailing comma must not add an empty name.
    QTest::newRow("links with commas") << "WialonInlet1" << "Watchserver1,DOvariro1," << "" << "DOvariro1";
    QTest::newRow("a second archive") << "WialonInlet1" << "DOvariro1 Archive2 Watchserver1" << "" << "DOvariro1 Archive2";
    // Named a taker by hand: the server would not wait for it, nor does its start.
    QTest::newRow("the archive named a taker") << "WialonInlet1" << "DOvariro1 Watchserver1" << "DOvariro1," << "";
    // Of no known kind, as the start order has it: waited for.
    QTest::newRow("a peer not in the scheme") << "WialonInlet1" << "DOvariro1 Elsewhere1" << "" << "DOvariro1 Elsewhere1";
}

// The supervisor tells each server it starts which of its peers store records, from the programs
// of the scheme; the start waits for those alone.
void tst_KeldrunSettings::keepersOnTheCommandLine()
{
    QFETCH(QString, server);
    QFETCH(QString, connections);
    QFETCH(QString, takers);
    QFETCH(QString, keepers);
    const QStringList programs{"Archive", "Watchserver", "Routewatch", "WialonRelay", "WialonInlet", "Mailherald"};
    auto h = harness([&](QSettings& ini) {
        // The count comes from the list itself, so a program added to it is also read by the load.
        ini.setValue("Base/CountPlugins", programs.size());
        for (int i = 0; i < programs.size(); ++i) {
            ini.setValue(QStringLiteral("Plugin%1/PluginName").arg(i), programs.at(i));
            ini.setValue(QStringLiteral("Plugin%1/PluginPath").arg(i), QStringLiteral("./") + programs.at(i));
        }
    });
    // This is what ties a server's name to its kind: DOvariro1 is an archive only because its
    // record starts with Archive. Seven servers run six programs, as Archive has two.
    h->writeScheme("Archive DOvariro1 0 0 1 1 0 0\nArchive Archive2 0 0 1 1 0 0\nWatchserver Watchserver1 0 0 1 1 0 0\n"
                   "Routewatch Routewatch1 0 0 1 1 0 0\nWialonRelay WialonRelay1 0 0 1 1 0 0\n"
                   "WialonInlet WialonInlet1 0 0 1 1 0 0\nMailherald Mailherald1 0 0 1 1 0 0");
    {
        // Written as plain text because QSettings would put a text with commas in quotes and read
        // it back as one text. Unquoted, "Watchserver1,DOvariro1," is read back as a list, the
        // form the row with commas needs. The scope closes the file before the load.
        QFile ini(h->iniPath(server));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Base]\nConnections=%1\nTakers=%2\n\n[Keldrun]\nEnabled=False\n")
                      .arg(connections, takers)
                      .toUtf8());
    }
    auto k = kernelOf(*h);
    QVERIFY(k->LoadSettings(true));
    TPlugin* instance = nullptr;
    for (TPlugin* p : qAsConst(k->plugins)) {
        if (p->serverName == server)
            instance = p;
    }
    QVERIFY(instance);
    // This call must come before the check of arguments, since it both returns the keepers and
    // adds them to the instance. When a row expects none, the returned list is empty but -keepers
    // is still passed, followed by an empty argument.
    QCOMPARE(k->prepareArguments(instance), keepers.split(QLatin1Char(' '), Qt::SkipEmptyParts));
    QCOMPARE(instance->arguments, (QStringList{"-settings", h->iniPath(server), "-keepers", keepers}));
}

void tst_KeldrunSettings::missingSchemeCreated()
{
    auto h = harness();
    auto k = kernelOf(*h);
    // A missing scheme is no failure: the load succeeds with no instances and leaves a scheme file
    // behind. A scheme that is there but malformed fails the load, see badRecordFailsLoad.
    QVERIFY(k->LoadSettings(true));
    QVERIFY(QFile::exists(h->appDir + "/Settings/shema.conf"));
    QVERIFY(k->plugins.isEmpty());
}

void tst_KeldrunSettings::badRecordFailsLoad()
{
    auto h = harness([](QSettings& ini) {
        ini.setValue("Base/CountPlugins", 1);
        ini.setValue("Plugin0/PluginName", "P");
        ini.setValue("Plugin0/PluginPath", "./p");
    });
    // The third number of record 2 is a word, while record 1 is sound.
    h->writeScheme("P A 1 2 3 4 5 6\nP B 1 2 three 4 5 6");
    auto k = kernelOf(*h);
    QVERIFY(!k->LoadSettings(true));
    // Records are taken in order, so A is already in the list when B fails the load. A caller must
    // go by the returned value and not by the list being filled.
    QCOMPARE(k->plugins.size(), 1);
    // Said once, with the record, however often the load is tried again.
    const QByteArray said = "shema.conf: record 2 has a field missing or not a number; the scheme is not loaded";
    QVERIFY(!k->LoadSettings(true));
    // Two failed loads, one line in the log.
    QCOMPARE(log(*h).count(said), 1);
    // The next load starts afresh.
    h->writeScheme("P A 1 2 3 4 5 6\n");
    QVERIFY(k->LoadSettings(true));
    // Still 1 and not 2: the A left by the failed load was cleared before this one.
    QCOMPARE(k->plugins.size(), 1);
    h->writeScheme("P A 1 2 3 4 5 6\nP B 1 2 three 4 5 6");
    QVERIFY(!k->LoadSettings(true));
    // The successful load in between makes the same error news again, so it is logged a second
    // time. The count covers the whole day's file: 1 + 1 = 2.
    QCOMPARE(log(*h).count(said), 2);
}

void tst_KeldrunSettings::schemeNameOutsideRefused()
{
    auto h = harness([](QSettings& ini) {
        ini.setValue("Base/CountPlugins", 1);
        ini.setValue("Plugin0/PluginName", "P");
        ini.setValue("Plugin0/PluginPath", "./p");
    });
    // The first name would lead out of the settings directory if it were made into a path. Unlike
    // a field that is not a number, it costs only its own record.
    h->writeScheme("P ../../evil 1 2 3 4 5 6\nP Good 1 2 3 4 5 6");
    auto k = kernelOf(*h);
    QVERIFY(k->LoadSettings(true));
    QCOMPARE(k->plugins.size(), 1);
    QCOMPARE(k->plugins.at(0)->serverName, QStringLiteral("Good"));
    // The refused record still takes number 1, so Good has the number of its place in the scheme.
    QCOMPARE(k->plugins.at(0)->number, qint16(2));
    QVERIFY(log(*h).contains("cannot name an ini file"));
}

void tst_KeldrunSettings::databaseFailure()
{
    // Overrides the port written by writeBaseKeys, so the kernel looks for the database on a port
    // freePort gave and the load must return false.
    auto h = harness([](QSettings& ini) { ini.setValue("Base/SqlPort", freePort()); });
    auto k = kernelOf(*h);
    QVERIFY(!k->LoadSettings(true));
    QVERIFY(log(*h).contains("Cannot open database: "));
}

void tst_KeldrunSettings::checkIniFile_data()
{
    QTest::addColumn<QString>("baseIni");
    QTest::addColumn<bool>("hasBaseName");
    // True where BaseIni must end up pointing to the supervisor's ini: when it names a file that
    // does not exist, or when it is not set and the server has no BaseName of its own.
    QTest::addColumn<bool>("expectSupervisorIni");
    QTest::newRow("empty, no BaseName") << QString() << false << true;
    QTest::newRow("empty, BaseName") << QString() << true << false;
    QTest::newRow("missing file") << QString("/no/such.ini") << false << true;
    // EXISTING is only a marker. The harness's directory is not known when the rows are built, so
    // checkIniFile puts the real path in its place.
    QTest::newRow("existing file") << QString("EXISTING") << true << false;
}

void tst_KeldrunSettings::checkIniFile()
{
    QFETCH(QString, baseIni);
    QFETCH(bool, hasBaseName);
    QFETCH(bool, expectSupervisorIni);
    auto h = harness();
    auto k = kernelOf(*h);
    const QString existing = h->appDir + "/Settings/other.ini";
    // Opening for writing creates an empty file, and the temporary closes it at once. Only its
    // existence counts here.
    QFile(existing).open(QIODevice::WriteOnly);
    if (baseIni == "EXISTING")
        baseIni = existing;
    {
        QSettings s(h->iniPath("Srv1"), QSettings::IniFormat);
        // For the rows with an empty text the key is left out of the ini altogether.
        if (!baseIni.isEmpty())
            s.setValue("Base/BaseIni", baseIni);
        if (hasBaseName)
            s.setValue("Base/BaseName", "own");
        s.setValue("Base/LogName", "/keep/this");
        s.setValue("Keldrun/Enabled", "False");
    }
    // Only the server's name is set, which is enough for checkIniFile to find the ini. No settings
    // load comes first, so the changes checked below are its own.
    TPlugin p;
    p.serverName = "Srv1";
    k->checkIniFile(&p);
    QSettings s(h->iniPath("Srv1"), QSettings::IniFormat);
    QCOMPARE(s.value("Base/BaseIni").toString(), expectSupervisorIni ? h->iniPath("keldrun") : baseIni);
    QCOMPARE(s.value("Base/ServerName").toString(), QStringLiteral("Srv1"));
    // A key that is present keeps its value, while Log, AdminServerName and Connections, missing
    // above, are filled in.
    QCOMPARE(s.value("Base/LogName").toString(), QStringLiteral("/keep/this"));
    QCOMPARE(s.value("Base/Log").toString(), QStringLiteral("1"));
    QCOMPARE(s.value("Base/AdminServerName").toString(), QStringLiteral("Admin"));
    QVERIFY(s.contains("Base/Connections"));
    // Enabled does not follow that rule: the file said False before the call and says True after
    // it.
    QCOMPARE(s.value("Keldrun/Enabled").toString(), QStringLiteral("True"));
    QCOMPARE(QFileInfo(h->iniPath("Srv1")).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void tst_KeldrunSettings::restartWithFailedLoadRetries()
{
    auto h = harness();
    QVERIFY(h->start());
    GatewayClient panel;
    QVERIFY(panel.connectTo(h->port, tls.caList()));
    QVERIFY(panel.login("root", "r", true));
    // Kept so that the ini can be given back a working port once the load has failed.
    const int goodPort = TestDatabase::port();
    {
        // The scope puts the wrong port on disk before the command is sent; otherwise the restart
        // could still read the good one.
        QSettings ini(h->iniPath("keldrun"), QSettings::IniFormat);
        ini.setValue("Base/SqlPort", freePort());
    }
    panel.send("Restart_programms");
    // The failed state has to be seen first. The settings count as loaded from the start, so
    // without this wait the last check could pass before the restart had even begun.
    QVERIFY(waitUntil([&]() { return !h->kernel->settingsLoaded(); }));
    {
        // Only the file changes here and no command follows, so the second load must come from the
        // kernel itself.
        QSettings ini(h->iniPath("keldrun"), QSettings::IniFormat);
        ini.setValue("Base/SqlPort", goodPort);
    }
    // The tick takes over and loads again within 11 ticks.
    QVERIFY(waitUntil([&]() { return h->kernel->settingsLoaded(); }, 5000));
}

// Starts the kernel, logs an admin panel in and returns the answer named like the command.
EventFrame tst_KeldrunSettings::askAsPanel(KernelHarness& h, const QByteArray& command, const QByteArray& receiver,
                                           const QByteArray& data)
{
    // A kernel that already runs is used again, so a test can ask several times on one harness. A
    // failed start, connection or login returns an empty frame, which the caller's checks then
    // catch.
    if (!h.kernel && !h.start())
        return EventFrame();
    GatewayClient panel;
    if (!panel.connectTo(h.port, tls.caList()) || !panel.login("root", "r", true))
        return EventFrame();
    // A save brings the settings back in a frame named GetSystemSetting, and that frame is the one
    // wanted here. What became of the save comes in a frame of its own, which systemSettingsStale
    // reads.
    const QByteArray answer = command == "SaveSystemSettings" ? QByteArray("GetSystemSetting") : command;
    panel.send(command, receiver, data);
    panel.waitFor(answer);
    return panel.last(answer);
}

void tst_KeldrunSettings::systemSettingsWithoutPasswords_data()
{
    // Together the rows fix the rule by the end of the key: one ending in SqlPassword is held back
    // in any group and in any case. Db2/SqlLogin and Base/PasswordHint do not end so and are sent.
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("sent");
    QTest::newRow("database password") << "Base/SqlPassword" << false;
    QTest::newRow("client account password") << "Base/ClientSqlPassword" << false;
    QTest::newRow("password of a second database") << "Db2/SqlPassword" << false;
    QTest::newRow("other spelling") << "Db2/sqlpassword" << false;
    QTest::newRow("database login") << "Db2/SqlLogin" << true;
    QTest::newRow("password only inside the name") << "Base/PasswordHint" << true;
}

// Every admin panel asks for the supervisor's settings: its database passwords stay out of the
// answer, after a save too, while the file keeps them.
void tst_KeldrunSettings::systemSettingsWithoutPasswords()
{
    QFETCH(QString, key);
    QFETCH(bool, sent);
    auto h = harness([&](QSettings& ini) { ini.setValue(key, "secret"); });
    for (const QByteArray& command : {QByteArray("GetSystemSetting"), QByteArray("SaveSystemSettings")}) {
        // The change names neither the password nor most other keys, so this also shows that a
        // save leaves keys it does not mention in the file.
        QMap<QString, QVariant> change;
        change.insert("Base/Other", "1");
        // The save's data is the map, then a bool. No version follows here, and the save is still
        // answered with the settings.
        const QByteArray data = command == "GetSystemSetting" ? QByteArray("")
                                                              : stream11([&](QDataStream& s) { s << change << false; });
        const EventFrame e = askAsPanel(*h, command, "", data);
        QCOMPARE(e.command, QByteArray("GetSystemSetting"));
        QMap<QString, QVariant> map;
        QDataStream in(e.data);
        // The encoding of a QVariant depends on the stream's version, so the reader must set the
        // one the frames are written with.
        in.setVersion(QDataStream::Qt_4_5);
        in >> map;
        // Shows that the map arrived and was decoded. Without it, an empty map would pass as a
        // password held back.
        QVERIFY(map.contains("Base/AdminPort"));
        QCOMPARE(map.contains(key), sent);
    }
    QCOMPARE(QSettings(h->iniPath("keldrun"), QSettings::IniFormat).value(key).toString(), QStringLiteral("secret"));
}

void tst_KeldrunSettings::pluginSettingsTyped_data()
{
    QTest::addColumn<QVariant>("stored");   // as the server's program wrote it with QSettings
    QTest::addColumn<QString>("answered");  // the text the panel gets
    QTest::addColumn<QString>("edited");    // the text the panel sends back
    QTest::addColumn<QVariant>("after");    // what the server's program then reads
    QTest::newRow("rectangle") << QVariant(QRect(1, 2, 3, 4)) << "@Rect(1 2 3 4)" << "@Rect(5 6 70 -8)"
                               << QVariant(QRect(5, 6, 70, -8));
    // The new text has two numbers where four are needed, so nothing is stored and the old
    // rectangle stays.
    QTest::newRow("malformed rectangle refused") << QVariant(QRect(1, 2, 3, 4)) << "@Rect(1 2 3 4)" << "@Rect(1 2)"
                                                 << QVariant(QRect(1, 2, 3, 4));
    QTest::newRow("size") << QVariant(QSize(10, 20)) << "@Size(10 20)" << "@Size(1 2)" << QVariant(QSize(1, 2));
    QTest::newRow("point") << QVariant(QPoint(-3, 4)) << "@Point(-3 4)" << "@Point(0 9)" << QVariant(QPoint(0, 9));
    QTest::newRow("list edited stays a list") << QVariant(QStringList{"1", "2"}) << "1,2" << "1,2,3"
                                              << QVariant(QStringList{"1", "2", "3"});
    // The blank after the comma is dropped: "7, 8" becomes 7 and 8.
    QTest::newRow("list edited with blanks") << QVariant(QStringList{"5", "6"}) << "5,6" << "7, 8"
                                             << QVariant(QStringList{"7", "8"});
    // Same form of text as the list rows, another result: the type already stored decides whether
    // a comma parts items or belongs to the text.
    QTest::newRow("text with a comma stays text") << QVariant(QString("a,b")) << "a,b" << "a,b,c" << QVariant(QString("a,b,c"));
    // A leading @ marks a typed value in the ini form, so a text that starts with one has it
    // doubled on the way out and halved on the way back.
    QTest::newRow("text starting with @") << QVariant(QString("@home")) << "@@home" << "@@work" << QVariant(QString("@work"));
    // The length 4 is given because the zero would end the literal early. Going back, \x takes
    // exactly two hex digits: in \x0ad the byte is 0a, a line feed, and the d is an ordinary
    // letter.
    QTest::newRow("bytes with a zero and a backslash") << QVariant(QByteArray("a\0b\\", 4)) << "@ByteArray(a\\x00b\\\\)"
                                                       << "@ByteArray(c\\x0ad)" << QVariant(QByteArray("c\nd"));
    QTest::newRow("plain number") << QVariant(QString("4051")) << "4051" << "4052" << QVariant(QString("4052"));
    // "@Variant(" + the colour's QVariant in stream version 4.0 + ")": type 67 (00 00 00 43, the
    // last a "C"), then spec 1 (RGB) and alpha, red, green, blue, pad as 16-bit numbers (255 is
    // stored as ffff); bytes outside 20..7e as \xhh.
    QTest::newRow("colour") << QVariant(QColor(255, 0, 0))
                            << "@Variant(\\x00\\x00\\x00C\\x01\\xff\\xff\\xff\\xff\\x00\\x00\\x00\\x00\\x00\\x00)"
                            << "@Variant(\\x00\\x00\\x00C\\x01\\xff\\xff\\x00\\x00\\xff\\xff\\x00\\x00\\x00\\x00)"
                            << QVariant(QColor(0, 255, 0));
    // The text has the form of a variant but holds four bytes and no value after them, so the
    // stored x stays.
    QTest::newRow("unreadable variant refused") << QVariant(QString("x")) << "x" << "@Variant(\\x00\\x00\\x00\\x45)"
                                                << QVariant(QString("x"));
}

// Typed values reach the panel in their ini form and come back as the same type: a rectangle is
// no longer sent as an empty text, and an edited list is stored as a list again.
void tst_KeldrunSettings::pluginSettingsTyped()
{
    QFETCH(QVariant, stored);
    QFETCH(QString, answered);
    QFETCH(QString, edited);
    QFETCH(QVariant, after);
    auto h = harnessWithSrv1();
    QSettings(h->iniPath("Srv1"), QSettings::IniFormat).setValue("Main/Value", stored);
    EventFrame e = askAsPanel(*h, "Get_Plugin_Settings", "Srv1");
    QList<Setting> list;
    {
        QDataStream in(e.data);
        in.setVersion(QDataStream::Qt_4_5);
        in >> list;
    }
    // Beside the keys the supervisor keeps in every server's ini.
    QList<Setting> values;
    for (const Setting& setting : qAsConst(list))
        if (setting.key.startsWith(QLatin1String("Main/")))
            values << setting;
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.at(0).key, QStringLiteral("Main/Value"));
    QCOMPARE(values.at(0).value, answered);

    // Sent without a version, unlike the saves in pluginSettingsSaves: such a save is not checked
    // for being stale and is stored.
    const QList<Setting> back{{"Main/Value", edited}};
    e = askAsPanel(*h, "Set_Plugin_Settings", "Srv1", stream11([&](QDataStream& s) { s << back; }));
    QCOMPARE(e.command, QByteArray("Set_Plugin_Settings"));
    const QVariant read = QSettings(h->iniPath("Srv1"), QSettings::IniFormat).value("Main/Value");
    // Compared apart from the value because QVariant's comparison may convert between types, and a
    // changed type could go unnoticed.
    QCOMPARE(read.type(), after.type());
    QCOMPARE(read, after);
}


void tst_KeldrunSettings::logBounds_data()
{
    QTest::addColumn<QVariant>("days");
    QTest::addColumn<QVariant>("dayBytes");
    QTest::addColumn<int>("keptDays");
    QTest::addColumn<qint64>("dayLimit");
    // An invalid QVariant means that the key is not written at all.
    QTest::newRow("no keys: the servers' defaults") << QVariant() << QVariant() << TLog::DefaultDays << TLog::DefaultDayBytes;
    QTest::newRow("both keys") << QVariant(3) << QVariant(1048576) << 3 << qint64(1048576);
    QTest::newRow("days only") << QVariant(7) << QVariant() << 7 << TLog::DefaultDayBytes;
    // Zero is not the same as a missing key: it is written to the ini and must arrive as 0, not be
    // replaced by the default.
    QTest::newRow("zero: no bound") << QVariant(0) << QVariant(0) << 0 << qint64(0);
}

// The supervisor's own log folder has the bounds of the servers' logs, from its ini's "Base".
void tst_KeldrunSettings::logBounds()
{
    QFETCH(QVariant, days);
    QFETCH(QVariant, dayBytes);
    QFETCH(int, keptDays);
    QFETCH(qint64, dayLimit);
    auto h = harness([&](QSettings& ini) {
        if (days.isValid())
            ini.setValue("Base/LogDays", days);
        if (dayBytes.isValid())
            ini.setValue("Base/LogDayBytes", dayBytes);
    });
    auto k = kernelOf(*h);
    QVERIFY(k->LoadSettings(true));
    // The log is reached through a global and not through the kernel, so the bounds read here are
    // those set by the latest load.
    QVERIFY(pLog);
    QCOMPARE(pLog->keptDays(), keptDays);
    QCOMPARE(pLog->dayBytesLimit(), dayLimit);
}

// Every name dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void tst_KeldrunSettings::everyCommandIsPlaced()
{
    // The dispatch may be split over several kernel files; every one is read.
    QList<QByteArray> taken;
    // The sources are read when the test runs, so the source tree must still be where it was at
    // build time.
    const QDir dir(QStringLiteral(TESSIL_SOURCE_DIR "/supervisor"));
    for (const QString& file : dir.entryList({QStringLiteral("kernel_*.cpp")}, QDir::Files, QDir::Name)) {
        for (const QByteArray& name : WriterGuards::dispatchedNames(dir.filePath(file), {QStringLiteral("c")})) {
            // A name compared in more than one kernel file counts once.
            if (!taken.contains(name))
                taken.append(name);
        }
    }
    // Guards the search itself: if it found few names or none, the comparison below would prove
    // little.
    QVERIFY(taken.size() >= 20);
    // The result is compared as a text, so a failure prints which placement is wrong; empty means
    // none is.
    QCOMPARE(WriterGuards::placementProblem(taken, TKernelKeldrun::writingCommands(), TKernelKeldrun::readingCommands()),
             QString());
}

namespace {

// A null version leaves the field out of the data, while an empty one that is not null is still
// written.
QByteArray settingsSave(const QList<Setting>& list, const QByteArray& version)
{
    return stream11([&](QDataStream& s) {
        s << list;
        if (!version.isNull())
            s << version;
    });
}

// The answer of a settings save: why nothing was stored (empty: stored), and the keys refused.
QPair<QString, QStringList> saveAnswer(const EventFrame& e)
{
    // Reading an empty frame also leaves both results empty, which looks like a successful save.
    // Callers must therefore check that the answer came before they use this.
    QDataStream in(e.data);
    in.setVersion(QDataStream::Qt_4_5);
    QString why;
    QStringList refused;
    in >> why >> refused;
    return {why, refused};
}

} // namespace

void tst_KeldrunSettings::pluginSettingsSaves_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<bool>("otherSavesFirst"); // another administrator saved on the same read
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("stored"); // Main/LogLevel afterwards
    QTest::newRow("saved on what is stored") << QByteArray("Srv1") << false << "Main/LogLevel" << QString() << QStringList() << "mine";
    // Both saves carry the version of the same read. The first is stored and makes that version
    // old, so the second is refused whole and "theirs" stays.
    QTest::newRow("stale: another administrator saved first")
        << QByteArray("Srv1") << true << "Main/LogLevel"
        << "the settings were changed by someone else since they were loaded" << QStringList() << "theirs";
    // A refused key is not a refused save: the reason stays empty and the key is listed. LogLevel
    // keeps the 2 written at the start of the test.
    QTest::newRow("refused key answered as refused") << QByteArray("Srv1") << false << "Main/SqlFromSQL" << QString()
                                                     << QStringList{"Main/SqlFromSQL"} << "2";
    QTest::newRow("server not in the scheme") << QByteArray("Nowhere1") << false << "Main/LogLevel"
                                              << "no such server in the scheme" << QStringList() << QString();
}

// Two administrators on one server's settings, a key the supervisor keeps to itself, a server the
// scheme does not hold: each save is answered with what became of it, through the real supervisor.
void tst_KeldrunSettings::pluginSettingsSaves()
{
    QFETCH(QByteArray, server);
    QFETCH(bool, otherSavesFirst);
    QFETCH(QString, key);
    QFETCH(QString, why);
    QFETCH(QStringList, refused);
    QFETCH(QString, stored);
    auto h = harnessWithSrv1();
    QSettings(h->iniPath("Srv1"), QSettings::IniFormat).setValue("Main/LogLevel", "2");
    QVERIFY(h->start());
    GatewayClient mine, theirs;
    QVERIFY(mine.connectTo(h->port, tls.caList()) && mine.login("root", "r", true));
    QVERIFY(theirs.connectTo(h->port, tls.caList()) && theirs.login("deputy", "d", true));
    QByteArray version;
    {
        // The read gives a version for the unknown server too, so in that row it is the save that
        // gets refused.
        mine.send("Get_Plugin_Settings", server);
        QVERIFY(mine.waitFor("Get_Plugin_Settings"));
        QDataStream in(mine.last("Get_Plugin_Settings").data);
        in.setVersion(QDataStream::Qt_4_5);
        QList<Setting> list;
        in >> list >> version;
        QVERIFY(!version.isEmpty());
    }
    if (otherSavesFirst) {
        theirs.send("Set_Plugin_Settings", server, settingsSave({{key, "theirs"}}, version));
        QVERIFY(theirs.waitFor("Set_Plugin_Settings"));
        // The other save must really have been stored, otherwise the version would still be
        // current and the case would test nothing.
        QCOMPARE(saveAnswer(theirs.last("Set_Plugin_Settings")).first, QString());
    }
    mine.send("Set_Plugin_Settings", server, settingsSave({{key, "mine"}}, version));
    QVERIFY(mine.waitFor("Set_Plugin_Settings"));
    const auto answer = saveAnswer(mine.last("Set_Plugin_Settings"));
    QCOMPARE(answer.first, why);
    QCOMPARE(answer.second, refused);
    if (server == "Srv1") {
        QCOMPARE(QSettings(h->iniPath("Srv1"), QSettings::IniFormat).value("Main/LogLevel").toString(), stored);
    } else {
        // No ini made for a server that never existed.
        QVERIFY(!QFile::exists(h->iniPath(QString::fromUtf8(server))));
    }
}

// The supervisor's own settings: a save made on a read another administrator's save overtook is
// refused and answered so; a key kept from the panel is answered as refused.
void tst_KeldrunSettings::systemSettingsStale()
{
    auto h = harness();
    QVERIFY(h->start());
    GatewayClient mine, theirs;
    QVERIFY(mine.connectTo(h->port, tls.caList()) && mine.login("root", "r", true));
    QVERIFY(theirs.connectTo(h->port, tls.caList()) && theirs.login("deputy", "d", true));
    mine.send("GetSystemSetting");
    QVERIFY(mine.waitFor("GetSystemSetting"));
    QByteArray version;
    {
        QDataStream in(mine.last("GetSystemSetting").data);
        in.setVersion(QDataStream::Qt_4_5);
        QMap<QString, QVariant> map;
        in >> map >> version;
        QVERIFY(!version.isEmpty());
    }
    // Puts the map, the bool and the version in the order the supervisor reads them. Both saves
    // below go through it and so carry the same version.
    auto save = [&version](const QMap<QString, QVariant>& map) {
        return stream11([&](QDataStream& s) { s << map << false << version; });
    };
    // One key is stored and the other refused within the same save. Storing Main/Theirs is what
    // makes the version held by the first administrator stale.
    theirs.send("SaveSystemSettings", "", save({{"Main/Theirs", "1"}, {"Base/SqlHost", "elsewhere"}}));
    QVERIFY(theirs.waitFor("SaveSystemSettings"));
    QCOMPARE(saveAnswer(theirs.last("SaveSystemSettings")), qMakePair(QString(), QStringList{"Base/SqlHost"}));
    // The wait below looks for one frame more than now. Waiting by name alone would be met by any
    // SaveSystemSettings frame that had already come, and its content would be taken for the
    // answer to this save.
    const int before = mine.count("SaveSystemSettings");
    mine.send("SaveSystemSettings", "", save({{"Main/Mine", "1"}}));
    QVERIFY(QTest::qWaitFor([&] { return mine.count("SaveSystemSettings") > before; }, TestTime::deadline(10000)));
    QCOMPARE(saveAnswer(mine.last("SaveSystemSettings")).first,
             QStringLiteral("the settings were changed by someone else since they were loaded"));
    QSettings ini(h->iniPath("keldrun"), QSettings::IniFormat);
    QCOMPARE(ini.value("Main/Theirs").toString(), QStringLiteral("1"));
    QVERIFY(!ini.contains("Main/Mine"));
    // The host must not have been changed by the save that listed it as refused.
    QVERIFY(ini.value("Base/SqlHost").toString() != QLatin1String("elsewhere"));
}

QTEST_MAIN(tst_KeldrunSettings)
#include "tst_keldrun_settings.moc"
