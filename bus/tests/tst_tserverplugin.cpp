// The kernel base's settings load, template file and database opening, in process.

#include "bus/tserverplugin.h"
#include "bus/servermain.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a fresh INI file with every given key in group "Base" and returns the path, so the call
// can stand directly where a test needs the file name.
QString writeIni(const QString& path, const QMap<QString, QVariant>& base)
{
    // QSettings merges into a file that already exists. Several tests reuse one path for each data
    // row, so without the removal the keys of an earlier row would survive into the next.
    QFile::remove(path);
    QSettings s(path, QSettings::IniFormat);
    s.beginGroup(QStringLiteral("Base"));
    for (auto it = base.begin(); it != base.end(); ++it)
        s.setValue(it.key(), it.value());
    s.endGroup();
    // Puts the values on disk now, because the caller's LoadSettings opens the same path on its
    // own.
    s.sync();
    return path;
}

// Reads the whole log that carries today's date as its name. A file that cannot be opened gives
// empty bytes, so a check that a text is present fails, while a check that it is absent passes.
QByteArray todaysLog(const QString& dir)
{
    QFile f(dir + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Keeps the order of outConnections, so comparing the result with a list checks the order of the
// links as well as their names.
QStringList peerNames(const TConnector* hub)
{
    QStringList names;
    for (const TMyLocalSocket* link : hub->outConnections)
        names << QString::fromUtf8(link->peerName);
    return names;
}

} // namespace

// Qt Test runs these slots in the order declared, with initTestCase once before them and cleanup
// after each function or data row. Each test builds its own TServerPlugin; what they share is the
// directory in tmp, the global pLog and the default files that cleanup removes.
class TestTServerPlugin : public QObject
{
    Q_OBJECT
private slots:
    void settingsPath_data();
    void settingsPath();
    void initTestCase();
    void cleanup();
    void defaults();
    void noNameMessages();
    void logLevel_data();
    void logLevel();
    void connections_data();
    void takersLogged_data();
    void takersLogged();
    void connections();
    void namedServerTicks();
    void defaultIniPath();
    void templateRemovedOnDestruction();
    void templateUntouchedWhenNotAsked();
    void openDataBaseFailureLogged();
    void openDataBaseSuccess();
    void actionsWithoutSupervisorAreLost();

private:
    // Holds the INI files, logs and databases of the tests; it is deleted with its content when
    // the test object goes.
    QTemporaryDir tmp;
};

void TestTServerPlugin::initTestCase()
{
    QVERIFY(tmp.isValid());
    // On Unix, Qt takes its temporary path from TMPDIR, and local sockets with plain names are
    // created there, so this keeps them inside the test's own directory. It must run before the
    // first TServerPlugin is made.
    qputenv("TMPDIR", tmp.path().toUtf8());
}

// Also runs after a failed test, so a default INI or template file left by one test cannot be
// picked up by the next.
void TestTServerPlugin::cleanup()
{
    QFile::remove(getIniNameDefault(true));
    QFile::remove(getIniNameDefault(false));
}

void TestTServerPlugin::defaults()
{
    TServerPlugin k;
    // A missing file is no error: loading succeeds and every setting takes its default.
    QVERIFY(k.LoadSettings(tmp.filePath(QStringLiteral("missing.ini"))));
    QVERIFY(pLog);
    QCOMPARE(pLog->dirPath(), QCoreApplication::applicationDirPath() + QStringLiteral("/Logs/Log_tst_tserverplugin"));
    QCOMPARE(pLog->level, 0);
    QVERIFY(!pLog->isEnabled());
    // Without a configured name the admin link still exists, under this placeholder, while the
    // server's own name stays empty.
    QCOMPARE(k.connector->adminConnection->peerName, QByteArray("No_AdminServer_name"));
    QVERIFY(k.connector->GetServerName().isEmpty());
    QVERIFY(k.connector->outConnections.isEmpty());
    QCOMPARE(k.connector->tickInterval(), TConnector::DefaultTickInterval);
    QCOMPARE(k.connector->waitTimeout(), TConnector::DefaultWaitTimeout);
    QCOMPARE(k.connector->peerQueueLimit(), TConnector::DefaultPeerQueueBytes);
    QCOMPARE(k.connector->linkWriteLimit(), TConnector::DefaultLinkWriteBytes);
    // No template exists until prepareTemplateSettings() is called.
    QVERIFY(!k.templateSettings);
    // Nothing is written back.
    QVERIFY(!QFile::exists(tmp.filePath(QStringLiteral("missing.ini"))));
}

// The word "NoName" counts as a name not given. ServerName is left out of the INI on purpose: the
// log reports it as "NoName" too, so a missing key and the word end the same way.
void TestTServerPlugin::noNameMessages()
{
    const QString logDir = tmp.filePath(QStringLiteral("log-noname"));
    const QString ini = writeIni(tmp.filePath(QStringLiteral("noname.ini")),
                                 {{QStringLiteral("Log"), 1},
                                  {QStringLiteral("LogName"), logDir},
                                  {QStringLiteral("AdminServerName"), QStringLiteral("NoName")},
                                  {QStringLiteral("Connections"), QStringLiteral("NoName")}});
    TServerPlugin k;
    k.LoadSettings(ini);
    // Read while the kernel is still alive, so the messages must reach the file without waiting
    // for a shutdown.
    const QByteArray log = todaysLog(logDir);
    QVERIFY2(log.contains("Error load settings AdminServerName: NoName "), log.constData());
    QVERIFY(log.contains("Error load settings ServerName: NoName "));
    // The log is compared byte for byte, spelling included, so a change to the message text must
    // be made here too.
    QVERIFY(log.contains("Warrning: No Connections "));
    QCOMPARE(k.connector->adminConnection->peerName, QByteArray("No_AdminServer_name"));
    QVERIFY(k.connector->outConnections.isEmpty());
}

void TestTServerPlugin::logLevel_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("2") << QStringLiteral("2") << 2 << true;
    QTest::newRow("0") << QStringLiteral("0") << 0 << false;
    // Text that is not a number reads as level 0, which leaves the log disabled.
    QTest::newRow("text") << QStringLiteral("abc") << 0 << false;
}

void TestTServerPlugin::logLevel()
{
    QFETCH(QString, value);
    QFETCH(int, level);
    QFETCH(bool, enabled);
    const QString ini = writeIni(tmp.filePath(QStringLiteral("level.ini")),
                                 {{QStringLiteral("Log"), value},
                                  {QStringLiteral("LogName"), tmp.filePath(QStringLiteral("log-level"))}});
    TServerPlugin k;
    k.LoadSettings(ini);
    QCOMPARE(pLog->level, level);
    QCOMPARE(pLog->isEnabled(), enabled);
    // The directory is taken from the INI even in the rows where the level disables the log.
    QCOMPARE(pLog->dirPath(), tmp.filePath(QStringLiteral("log-level")));
}

void TestTServerPlugin::connections_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("peers");
    QTest::newRow("two, in order") << QStringLiteral("Watchserver1 Routewatch1")
                                   << QStringList{QStringLiteral("Watchserver1"), QStringLiteral("Routewatch1")};
    // A repeated name gives one link. The next row shows that names differing in case are two
    // peers.
    QTest::newRow("same twice") << QStringLiteral("A1 A1") << QStringList{QStringLiteral("A1")};
    QTest::newRow("case kept") << QStringLiteral("a1 A1") << QStringList{QStringLiteral("a1"), QStringLiteral("A1")};
    QTest::newRow("stray blanks skipped") << QStringLiteral(" A1  B1 ")
                                          << QStringList{QStringLiteral("A1"), QStringLiteral("B1")};
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("NoName") << QStringLiteral("NoName") << QStringList();
}

void TestTServerPlugin::connections()
{
    QFETCH(QString, value);
    QFETCH(QStringList, peers);
    const QString ini = writeIni(tmp.filePath(QStringLiteral("conn.ini")), {{QStringLiteral("Connections"), value}});
    TServerPlugin k;
    k.LoadSettings(ini);
    // Compared as lists, so a link in the wrong place fails as surely as a missing one.
    QCOMPARE(peerNames(k.connector), peers);
}

void TestTServerPlugin::takersLogged_data()
{
    QTest::addColumn<QString>("connections");
    QTest::addColumn<QString>("takers");
    QTest::addColumn<QStringList>("lines"); // each in the log
    QTest::addColumn<QStringList>("absent");
    // One row expects this text and others require its absence, so it is kept in one place.
    const QString warning = QStringLiteral("every peer of Connections is in Takers");
    // The keepers are the peers of Connections left after the takers are taken out: three peers
    // less two relays leaves DOvariro1.
    QTest::newRow("relays beside the archive")
        << "DOvariro1 WialonRelay1 EgtsRelay1" << "WialonRelay1 EgtsRelay1"
        << QStringList{"Peers that only take records, never waited for: WialonRelay1 EgtsRelay1; peers that keep them: DOvariro1"}
        << QStringList{warning, "Warning: Takers names"};
    // The single peer is also a taker, so no keeper is left and the warning must appear.
    QTest::newRow("the archive named a taker")
        << "DOvariro1" << "DOvariro1"
        << QStringList{"peers that keep them: none", warning} << QStringList{"Warning: Takers names"};
    // A taker outside Connections is reported by name, and DOvariro1 still counts as a keeper, so
    // the other warning must stay away.
    QTest::newRow("a taker not linked")
        << "DOvariro1" << "Mailherald1"
        << QStringList{"Warning: Takers names Mailherald1, which is not in Connections"} << QStringList{warning};
    QTest::newRow("no takers") << "DOvariro1" << ""
        << QStringList{"Peers that only take records, never waited for: none; peers that keep them: DOvariro1"}
        << QStringList{warning, "Warning: Takers names"};
    // A list write ("A, B") or a hand edit ("A,") gives the INI reader a list: read as one.
    QTest::newRow("takers with a comma")
        << "DOvariro1 WialonRelay1 EgtsRelay1" << "WialonRelay1,EgtsRelay1,"
        << QStringList{"Peers that only take records, never waited for: WialonRelay1 EgtsRelay1; peers that keep them: DOvariro1"}
        << QStringList{warning, "Warning: Takers names"};
    QTest::newRow("a taker with a trailing comma")
        << "DOvariro1 WialonRelay1" << "WialonRelay1,"
        << QStringList{"never waited for: WialonRelay1; peers that keep them: DOvariro1"} << QStringList{warning};
    // QSettings reads a bare comma as a list, and a QVariant holding a list of two converts to an
    // empty string. Read that way, the peers would vanish and "No Connections" would be logged.
    QTest::newRow("connections with commas")
        << "DOvariro1, WialonRelay1" << "WialonRelay1"
        << QStringList{"never waited for: WialonRelay1; peers that keep them: DOvariro1"} << QStringList{"No Connections"};
}

// Which peers are never waited for is said at every start; a keeper named a taker (its records
// answered before it holds them) stands out.
void TestTServerPlugin::takersLogged()
{
    QFETCH(QString, connections);
    QFETCH(QString, takers);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, absent);
    // Each row logs to its own directory. The log file is named by day, so in a shared directory
    // the absent texts could be found among the lines of an earlier row. The row "no takers" uses
    // log-takers-no_takers.
    const QString logDir = tmp.filePath(QStringLiteral("log-takers-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    // Written as an administrator's editor leaves it: a comma stays bare, as the INI reader
    // takes it (a write through QSettings would quote it).
    const QString ini = tmp.filePath(QStringLiteral("takers.ini"));
    {
        // The file closes at the end of this block, which flushes it before LoadSettings reads it.
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The three-argument arg() fills all places in one pass, so a percent sign inside a value
        // is not taken for another place.
        f.write(QStringLiteral("[Base]\nLog=1\nLogName=%1\nConnections=%2\nTakers=%3\n")
                    .arg(logDir, connections, takers)
                    .toUtf8());
    }
    TServerPlugin k;
    k.LoadSettings(ini);
    const QByteArray log = todaysLog(logDir);
    for (const QString& line : lines)
        QVERIFY2(log.contains(line.toUtf8()), log.constData());
    // An empty log would pass here, but each row also has at least one required line, which would
    // already have failed.
    for (const QString& line : absent)
        QVERIFY2(!log.contains(line.toUtf8()), log.constData());
}

void TestTServerPlugin::namedServerTicks()
{
    const QString ini = writeIni(tmp.filePath(QStringLiteral("named.ini")),
                                 {{QStringLiteral("ServerName"), QStringLiteral("Watchserver1")},
                                  {QStringLiteral("AdminServerName"), QStringLiteral("Keeper1")},
                                  {QStringLiteral("BusTickInterval"), 25},
                                  {QStringLiteral("BusWaitTimeout"), 300},
                                  {QStringLiteral("PeerQueueBytes"), 4096},
                                  {QStringLiteral("LinkWriteBytes"), 8192}});
    TServerPlugin k;
    k.LoadSettings(ini);
    QCOMPARE(k.connector->GetServerName(), QStringLiteral("Watchserver1"));
    QCOMPARE(k.connector->adminConnection->peerName, QByteArray("Keeper1"));
    QCOMPARE(k.connector->tickInterval(), 25);
    QCOMPARE(k.connector->waitTimeout(), 300);
    // QCOMPARE needs both sides to have the same type, hence the qint64.
    QCOMPARE(k.connector->peerQueueLimit(), qint64(4096));
    QCOMPARE(k.connector->linkWriteLimit(), qint64(8192));
    // No supervisor "Keeper1" exists: the start-up never reaches the listen step.
    QTest::qWait(200);
    // The wait above ran the event loop, so timers had their chance to fire. Without it these two
    // checks would pass before anything was tried.
    QVERIFY(k.connector->firstRun);
    QVERIFY(!k.connector->localServer->isListening());
}

// An empty path makes LoadSettings read the default INI; the two peers written there prove which
// file was used.
void TestTServerPlugin::defaultIniPath()
{
    writeIni(getIniNameDefault(false), {{QStringLiteral("Connections"), QStringLiteral("P1 P2")}});
    TServerPlugin k;
    k.LoadSettings(QString());
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(peerNames(k.connector), (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
}

void TestTServerPlugin::templateRemovedOnDestruction()
{
    const QString path = getIniNameDefault(true);
    QCOMPARE(path, QCoreApplication::applicationDirPath() + QStringLiteral("/tst_tserverplugin.ini_def"));
    {
        TServerPlugin k;
        QSettings* t = k.prepareTemplateSettings();
        QVERIFY(t);
        // A second call returns the same object, so callers can add their keys to one shared
        // template.
        QCOMPARE(k.prepareTemplateSettings(), t);
        QCOMPARE(t->fileName(), path);
        QVERIFY(!t->fallbacksEnabled());
        t->setValue(QStringLiteral("Main/Key"), 5);
        // Forces the file onto the disk; otherwise its removal below would prove nothing.
        t->sync();
        QVERIFY(QFile::exists(path));
    }
    // The kernel went out of scope just above, and its template file went with it.
    QVERIFY(!QFile::exists(path));
}

// Plants a file under the template's name and runs a kernel that is never asked for a template:
// the file must survive the destructor.
void TestTServerPlugin::templateUntouchedWhenNotAsked()
{
    const QString path = getIniNameDefault(true);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Main]\nKey=1\n");
    }
    {
        TServerPlugin k;
        k.LoadSettings(tmp.filePath(QStringLiteral("missing.ini")));
    }
    QVERIFY(QFile::exists(path));
}

void TestTServerPlugin::openDataBaseFailureLogged()
{
    const QString logDir = tmp.filePath(QStringLiteral("log-db"));
    // SQLite creates a missing file but not missing directories, so this path cannot be opened.
    const QString ini = writeIni(tmp.filePath(QStringLiteral("db.ini")),
                                 {{QStringLiteral("Log"), 1},
                                  {QStringLiteral("LogName"), logDir},
                                  {QStringLiteral("DBType"), QStringLiteral("sqlite3")},
                                  {QStringLiteral("BaseName"), tmp.filePath(QStringLiteral("no/such/dir/x.db"))}});
    TServerPlugin k;
    k.LoadSettings(ini);
    QSettings s(ini, QSettings::IniFormat);
    QString conn = QStringLiteral("tst_fail");
    QVERIFY(!k.openDataBaseBySettings(conn, s, QStringLiteral("Base"), QString()));
    const QByteArray log = todaysLog(logDir);
    // %1 is the name as the caller passed it: empty here.
    QVERIFY2(log.contains("Cannot open database : "), log.constData());
}

// The INI gives just the type; the file comes from the name argument, which must come back
// unchanged.
void TestTServerPlugin::openDataBaseSuccess()
{
    const QString ini = writeIni(tmp.filePath(QStringLiteral("dbok.ini")),
                                 {{QStringLiteral("DBType"), QStringLiteral("sqlite3")}});
    TServerPlugin k;
    k.LoadSettings(ini);
    QSettings s(ini, QSettings::IniFormat);
    QString conn = QStringLiteral("tst_ok");
    QString name = tmp.filePath(QStringLiteral("ok.db"));
    QVERIFY(k.openDataBaseBySettings(conn, s, QStringLiteral("Base"), name));
    QCOMPARE(name, tmp.filePath(QStringLiteral("ok.db")));
}

void TestTServerPlugin::actionsWithoutSupervisorAreLost()
{
    TServerPlugin k;
    k.LoadSettings(tmp.filePath(QStringLiteral("missing.ini")));
    // Nothing connected: the frames are dropped quietly.
    k.answer("Cmd", "data", 3);
    k.SetAction(QByteArray("A"), QByteArray("B"), QByteArray("C"), QColor(Qt::red), 1);
    k.SendBusMessage("x", "y", 0);
    k.connector->SetDataAll(1, "lost");
    // The calls above must neither fail nor leave the admin link in a connecting state.
    QCOMPARE(k.connector->adminConnection->state(), QLocalSocket::UnconnectedState);
}

// The ini a server loads from its command line: the last path given, never an option's name.
void TestTServerPlugin::settingsPath_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("path");
    QTest::newRow("none") << QStringList{"prog"} << QString();
    QTest::newRow("one") << QStringList{"prog", "-settings", "a.ini"} << QStringLiteral("a.ini");
    QTest::newRow("two: the last") << QStringList{"prog", "-settings", "a.ini", "-settings", "b.ini"} << QStringLiteral("b.ini");
    QTest::newRow("dangling") << QStringList{"prog", "-settings"} << QString();
    // A dangling option at the end does not clear the path found before it.
    QTest::newRow("path then dangling") << QStringList{"prog", "-settings", "a.ini", "-settings"} << QStringLiteral("a.ini");
    // The second "-settings" is not swallowed as a file name; it counts as the option again and
    // takes a.ini.
    QTest::newRow("flag as the value") << QStringList{"prog", "-settings", "-settings", "a.ini"} << QStringLiteral("a.ini");
    QTest::newRow("other option as the value") << QStringList{"prog", "-settings", "-x"} << QString();
}

void TestTServerPlugin::settingsPath()
{
    QFETCH(QStringList, args);
    QFETCH(QString, path);
    QCOMPARE(serverSettingsPath(args), path);
}

// Runs under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTServerPlugin)
#include "tst_tserverplugin.moc"
