// The metering report server over the bus rig: report jobs answered to their user, "KillReport"
// while a statement waits on a lock, the imbalance check started by an arrival list and its alarm
// sent to the users holding the alarm right, the limits; then the program itself as a process.

#include "servers/Archive/tests/busrig.h"
#include "servers/Wattreckon/reports.h"
#include "servers/Wattreckon/wattreckon.h"

#include "bus/dbsession.h"
#include "servers/metering/testing/sqlitefile.h"
#include "common/records.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"
#include "testsupport/writerguards.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Version 12 is what the reports read. The fields carry no type, so fill has to write exact
// widths, such as qint32(1) for a count.
QByteArray stream12(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_6);
    fill(out);
    return bytes;
}

// Reads the text as local time, the way meterTimeText() writes it, so requests and stored readings
// agree in any time zone. The qint32 result makes it four bytes in a stream.
qint32 unixOf(const QString& text)
{
    return qint32(QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm")).toSecsSinceEpoch());
}

// Owner 0 puts the object at the top of the tree; the database hands out the id, so tests take it
// from the result.
int addObject(TestDatabase& tdb, int owner)
{
    return tdb.scalar("INSERT INTO meter.\"Objects\" (\"Id_owner\") VALUES (?) RETURNING \"Id\"", {owner}).toInt();
}

// The data right (code 300) of a user on a meter: reports read only such meters.
void grantData(TestDatabase& tdb, int user, int object)
{
    QVERIFY(tdb.exec("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                     "VALUES (1, ?, ?, 300)",
                     {user, object}));
}

// The register is bound as text and cast to numeric, so "303.07" is stored exactly. Status and
// restored are left to the table's defaults. A failed QVERIFY leaves only this helper; the calling
// test goes on.
void addReading(TestDatabase& tdb, int object, const QString& when, const QString& pwr)
{
    QVERIFY(tdb.exec("INSERT INTO archive.main_arch (id_object, datetime_data, pwr) VALUES (?, ?::timestamp, ?::numeric)",
                     {object, when, pwr}));
}

QList<RigAction> actionsNamed(const BusRig& bus, const QByteArray& name)
{
    QList<RigAction> out;
    for (const RigAction& a : bus.actions) {
        if (a.command == name)
            out.append(a);
    }
    return out;
}

// qWait() runs the event loop, without which no bus message would arrive. True means at least n
// actions, so a test that needs an exact number compares the size afterwards.
bool waitAction(const BusRig& bus, const QByteArray& name, int n = 1, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (actionsNamed(bus, name).size() < n && t.elapsed() < TestTime::deadline(ms))
        QTest::qWait(5);
    return actionsNamed(bus, name).size() >= n;
}

bool waitAdmin(TConnector* hub, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    // The admin connection may not exist yet when the wait begins, so the pointer is tested again
    // on each pass.
    auto up = [hub] { return hub->adminConnection && hub->adminConnection->state() == QLocalSocket::ConnectedState; };
    while (!up() && t.elapsed() < TestTime::deadline(ms))
        QTest::qWait(10);
    return up();
}

// A parent 5-like object with two children and one reading pair each, 30 % unaccounted;
// returns (parent, first child).
QPair<int, int> imbalanceScene(TestDatabase& tdb)
{
    // The parent uses 1010.1 - 1000.0 = 10.1, the children 504 - 500 = 4 and 303.07 - 300 = 3.07.
    // That leaves 10.1 - 7.07 = 3.03 unaccounted, and 3.03 / 10.1 is 30 %, above the norma of 20
    // set below. Changing one reading changes the percentage that imbalanceAlarm() expects in its
    // text.
    const int parent = addObject(tdb, 0);
    const int a = addObject(tdb, parent);
    const int b = addObject(tdb, parent);
    addReading(tdb, parent, "2014-05-06 10:00:00", "1000.0");
    addReading(tdb, parent, "2014-05-06 10:30:00", "1010.1");
    addReading(tdb, a, "2014-05-06 10:00:00", "500");
    addReading(tdb, a, "2014-05-06 10:30:00", "504");
    addReading(tdb, b, "2014-05-06 10:00:00", "300");
    addReading(tdb, b, "2014-05-06 10:30:00", "303.07");
    tdb.exec("INSERT INTO meter.\"Objects_property\" (\"Id_objects\", \"Name\", \"Value\", \"Description\") VALUES (?, 'norma', '20', 'Норма')",
             {parent});
    // User 42 holds the imbalance-alarm right on the parent, 43 only sees its data.
    tdb.exec("INSERT INTO public.\"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") VALUES "
             "(1, 42, ?, 301), (1, 43, ?, 300), (1, 44, ?, 301)",
             {parent, parent, a});
    return qMakePair(parent, a);
}

// Object and time pairs follow each other without a leading count, in stream version 11 rather
// than the 12 of the report requests.
QByteArray arrivals(const QList<QPair<qint32, qint32>>& pairs)
{
    return stream11([&](QDataStream& s) {
        for (const auto& p : pairs)
            s << p.first << p.second;
    });
}

} // namespace

// Each database test makes its own TestDatabase and bus, so ids, rights and recorded actions never
// carry over from one test to the next. What does carry over is the answer limit, a process-wide
// value that cleanup() puts back.
class TstWattreckon : public QObject
{
    Q_OBJECT

    struct Rig
    {
        explicit Rig(const QString& tag)
            : bus(tag)
        {
        }
        // Members are destroyed in reverse order: the kernel goes first, while the bus and the
        // directory with its settings file still stand.
        BusRig bus;
        QTemporaryDir dir;
        std::unique_ptr<Wattreckon> kernel;
        TConnector* watt = nullptr;

        // Returns once three links are up: the kernel to its admin, the Wattserver1 peer to the
        // kernel, and the rig's admin to the kernel. Tests send nothing before that.
        bool start(const TestDatabase& tdb)
        {
            watt = bus.addPeer(QStringLiteral("Wattserver1"), {bus.name(QStringLiteral("Wattreckon1"))});
            const QString ini = dir.filePath(QStringLiteral("Wattreckon.ini"));
            bus.writeIni(ini, QStringLiteral("Wattreckon1"), QString());
            {
                // The block matters: QSettings writes its keys out when it is destroyed, and
                // LoadSettings() reads the same file just after.
                QSettings s(ini, QSettings::IniFormat);
                tdb.writeBaseKeys(s);
                s.setValue(QStringLiteral("Base/DBType"), QStringLiteral("postgres"));
            }
            kernel = std::make_unique<Wattreckon>();
            // The kernel lives inside the test process, and kernelCommands() sends it a real
            // "QuitSignal"; the remaining tests have to run after that.
            kernel->setExitOnQuit(false);
            kernel->LoadSettings(ini);
            kernel->Start();
            // The rig's admin drops a command to a server it has not heard introduce itself.
            return waitAdmin(kernel->connector) && BusRig::waitLinked(watt, bus.name(QStringLiteral("Wattreckon1")))
                && BusRig::waitLinked(bus.admin, bus.name(QStringLiteral("Wattreckon1")));
        }
        // A send that is not accepted is reported here under the command's name, but the failure
        // leaves only this helper.
        void command(const QByteArray& name, const QByteArray& data, int id)
        {
            QVERIFY2(bus.admin->SetCommand(bus.name(QStringLiteral("Wattreckon1")), name, data, id) > 0, name.constData());
        }
        // Waits for running jobs and queued checks together, since a check still in the queue
        // could yet bring an alarm. Both are read again at the end, so a timeout gives false.
        bool idle(int ms = 10000)
        {
            QElapsedTimer t;
            t.start();
            while ((kernel->liveJobs() > 0 || kernel->queuedChecks() > 0) && t.elapsed() < TestTime::deadline(ms))
                QTest::qWait(5);
            return kernel->liveJobs() == 0 && kernel->queuedChecks() == 0;
        }
    };

private slots:
    void initTestCase() { setDatabaseRetryInterval(0); }
    // Runs after each test, failed ones included, so the limit of 16 bytes set in
    // oversizedAnswerIsCancelled() cannot reach the next test.
    void cleanup() { Reports::setAnswerLimit(Reports::MaxAnswerBytes); }
    void everyCommandIsPlaced();

    void reportAnsweredToItsUser()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        Rig rig("answer");
        QVERIFY(rig.start(tdb));
        addReading(tdb, 77, "2014-05-06 10:00:00", "1.5");
        addReading(tdb, 77, "2014-05-06 11:00:00", "2.25");
        // The right has to be stored before the command goes out: the report builds its views of
        // user 9's meters when it starts, and without this row meter 77 would look empty.
        grantData(tdb, 9, 77);
        // The request is the start, the end, a count of one and the meter id. Both readings lie
        // exactly on the window's ends, which belong to it.
        rig.command("Report_1", stream12([](QDataStream& s) { s << unixOf("2014-05-06 10:00") << unixOf("2014-05-06 11:00") << qint32(1) << qint32(77); }), 9);
        QVERIFY(waitAction(rig.bus, "Report_1"));
        const RigAction a = actionsNamed(rig.bus, "Report_1").first();
        QCOMPARE(a.second, QByteArray("Report_1"));
        QCOMPARE(a.id, 9);
        // 0000004d is meter 77, 3ff8000000000000 is 1.5 and 4002000000000000 is 2.25 as big-endian
        // doubles. Comparing the whole hex text also pins the field widths and the trailing bytes,
        // which a field by field read could miss.
        QCOMPARE(a.data.toHex(), QByteArray("00000001" "0000004d" "3ff8000000000000" "4002000000000000" "00" "00000000"));
        QVERIFY(rig.idle());
        // A name that no report carries answers nothing and leaves no job behind.
        rig.command("Report_12", QByteArray(), 9);
        QVERIFY(rig.idle());
        // idle() may already be true before the command has arrived, so this pause gives an
        // unwanted answer time to show up.
        QTest::qWait(100);
        QCOMPARE(actionsNamed(rig.bus, "Report_12").size(), 0);
    }

    void killReportCancelsTheStatement()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        Rig rig("kill");
        QVERIFY(rig.start(tdb));
        // Nothing registered: no answer at all.
        rig.command("KillReport", QByteArray(), 9);
        QTest::qWait(100);
        QCOMPARE(actionsNamed(rig.bus, "Cancel").size(), 0);

        // The report's statement waits on a lock held here.
        QSqlDatabase locker = QSqlDatabase::cloneDatabase(tdb.db(), QStringLiteral("locker"));
        // The lock needs an open transaction, and the test's own connection has to stay free to
        // ask the server who is waiting.
        QVERIFY(locker.open());
        {
            QSqlQuery l(locker);
            QVERIFY(l.exec("BEGIN"));
            // Only this mode holds up a plain SELECT; the weaker lock modes let readers through.
            // Creating a session view on the table and reading from it both need a lock on it, so
            // a job may already wait while its rights are being set up.
            QVERIFY(l.exec("LOCK TABLE archive.main_arch IN ACCESS EXCLUSIVE MODE"));
        }
        const QByteArray request = stream12([](QDataStream& s) { s << qint32(1) << qint32(77); });
        rig.command("Report_0", request, 9);
        rig.command("Report_0", request, 12);
        auto waiting = [&] {
            return tdb.scalar("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'").toInt();
        };
        // Both jobs have to be waiting in the server before the kill goes out. An earlier kill
        // could find no running statement, and the test would no longer show that one is stopped.
        QTRY_COMPARE_WITH_TIMEOUT(waiting(), 2, 10000);
        // Sent for user 9 only; the same report for user 12 shows that nobody else's job is
        // touched.
        rig.command("KillReport", QByteArray(), 9);
        QVERIFY(waitAction(rig.bus, "Cancel"));
        const RigAction c = actionsNamed(rig.bus, "Cancel").first();
        QCOMPARE(c.id, 9);
        QCOMPARE(c.data, QByteArray::fromHex("00000000"));
        // 9's statement is gone from the server while 12's still waits.
        QTRY_COMPARE_WITH_TIMEOUT(waiting(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.kernel->liveJobs(), 1, 10000);
        {
            QSqlQuery l(locker);
            // Ending the transaction frees the table, and the statement of user 12 runs on to its
            // answer.
            QVERIFY(l.exec("ROLLBACK"));
        }
        locker.close();
        QVERIFY(waitAction(rig.bus, "Report_0"));
        QVERIFY(rig.idle());
        const QList<RigAction> answers = actionsNamed(rig.bus, "Report_0");
        // Counted after idle(), so an answer to the killed report would have been recorded by now.
        // The one answer belongs to user 12, and the single "Cancel" to user 9.
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].id, 12);
        QCOMPARE(actionsNamed(rig.bus, "Cancel").size(), 1);
    }

    void oversizedAnswerIsCancelled()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        Rig rig("large");
        QVERIFY(rig.start(tdb));
        // Lowered after the kernel has started and before the command is sent, so this report is
        // measured against 16 bytes. No readings are stored: the answer for two meters is expected
        // to exceed that without data.
        Reports::setAnswerLimit(16);
        rig.command("Report_0", stream12([](QDataStream& s) { s << qint32(2) << qint32(1) << qint32(2); }), 9);
        QVERIFY(waitAction(rig.bus, "Cancel"));
        QCOMPARE(actionsNamed(rig.bus, "Cancel").first().id, 9);
        QVERIFY(rig.idle());
        // The requester gets the "Cancel" alone, with no part of the answer.
        QCOMPARE(actionsNamed(rig.bus, "Report_0").size(), 0);
    }

    void imbalanceAlarm()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        Rig rig("alarm");
        QVERIFY(rig.start(tdb));
        // The pair is the parent and its first child. The arrival list below names the child
        // first, yet the alarm has to be about the parent.
        const auto scene = imbalanceScene(tdb);
        // Parent 1000.0 -> 1010.1 (10.1), children 4 + 3.07: 30 % unaccounted, norma 20.
        rig.watt->SetOutDataAll(0, arrivals({{scene.second, unixOf("2014-05-06 10:30")}, {scene.first, 0}}));
        QVERIFY(waitAction(rig.bus, "Nebalans"));
        // The alarms are counted only when all work is done; a second one that came later would
        // otherwise be missed.
        QVERIFY(rig.idle());
        const QList<RigAction> alarms = actionsNamed(rig.bus, "Nebalans");
        // One alarm in all: user 43 holds code 300 on the parent but not 301, and user 44 holds
        // 301 only on the child.
        QCOMPARE(alarms.size(), 1);
        QCOMPARE(alarms[0].id, 42);
        // The percentage comes with two decimals, from 3.03 / 10.1.
        QCOMPARE(QString::fromUtf8(alarms[0].second), QStringLiteral("Difference excess.Difference 30.00"));
        ZData record;
        QDataStream in(alarms[0].data);
        // The record inside the alarm is in stream version 11, unlike the report answers.
        in.setVersion(QDataStream::Qt_4_5);
        in >> record;
        QCOMPARE(record.id, scene.first);
        // The alarm carries the moment it was raised, not the 2014 time of the reading; 60 seconds
        // leave room for a slow run.
        QVERIFY(qAbs(record.time - QDateTime::currentSecsSinceEpoch()) < 60);
        QVERIFY(record.text.isEmpty());
        // Nothing may follow the record.
        QVERIFY(in.atEnd());

        // The parent itself as the first arrival, a window without the second reading: no alarm;
        // nor from a client's own "Report_20"; many lists queue and run one at a time.
        rig.watt->SetOutDataAll(0, arrivals({{scene.first, unixOf("2014-05-06 10:20")}}));
        // This window covers both readings of the scene. The request has the form that program()
        // uses for "Report_7": a list of parents, a map of children, then start and end.
        rig.command("Report_20", stream12([&](QDataStream& s) {
                        s << QList<int>{scene.first} << QMap<int, int>{{0, scene.second}}
                          << unixOf("2014-05-06 10:00") << unixOf("2014-05-06 10:40");
                    }),
                    42);
        for (int i = 0; i < 20; ++i)
            rig.watt->SetOutDataAll(0, arrivals({{scene.first, unixOf("2014-05-06 11:00")}}));
        // The lists were sent without a pause, so checks pile up. The queue gets a longer
        // deadline, and only then are the running jobs waited for.
        QTRY_VERIFY_WITH_TIMEOUT(rig.kernel->queuedChecks() == 0, 20000);
        QVERIFY(rig.idle(20000));
        // 11:00 sees the 10:30 readings only (one a meter): no consumption, no alarm.
        QCOMPARE(actionsNamed(rig.bus, "Nebalans").size(), 1);
        // And an arrival list of the server's own events (empty) looks at the top of the tree.
        rig.watt->SetOutDataAll(0, QByteArray("\x00", 1));
        QVERIFY(rig.idle());
    }

    void kernelCommands()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        Rig rig("commands");
        QVERIFY(rig.start(tdb));
        // Three cards with two different descriptions, the later letter first, so that the answer
        // shows both the removal of duplicates and the sorting: a count of 2, then "А" before "Б".
        tdb.exec("INSERT INTO meter.\"Objects_property\" (\"Id_objects\", \"Name\", \"Value\", \"Description\") VALUES "
                 "(1, 'a', 'x', 'Б'), (2, 'b', 'y', 'А'), (3, 'c', 'z', 'Б')");
        rig.command("get_custom_props", QByteArray(), 5);
        QVERIFY(waitAction(rig.bus, "get_custom_props"));
        QCOMPARE(actionsNamed(rig.bus, "get_custom_props").first().data,
                 stream12([](QDataStream& s) { s << qint32(2) << QString("А") << QString("Б"); }));
        rig.command("About", QByteArray(), 5);
        QVERIFY(waitAction(rig.bus, "About"));
        const RigAction about = actionsNamed(rig.bus, "About").first();
        QCOMPARE(about.id, 5);
        const QStringList lines = QString::fromUtf8(about.second).split('\n');
        QCOMPARE(lines.value(2), QStringLiteral("Версия модуля: 5.4.34:6321cd19bc4f"));
        // The last line names the database in use, which differs from run to run, so it is
        // compared with the test database's own name.
        QVERIFY(lines.last().endsWith(tdb.name()));
        QVERIFY(about.data.isEmpty());
        // "QuitSignal" only from the supervisor.
        QSignalSpy quit(rig.kernel.get(), &Wattreckon::quitRequested);
        rig.command("QuitSignal", QByteArray(), 5);
        // There is no event to wait for when a command is ignored, so a short pause stands before
        // the count.
        QTest::qWait(100);
        QCOMPARE(quit.count(), 0);
        // The same command with id -1 is obeyed, so the sender's id decides and not the name.
        rig.command("QuitSignal", QByteArray(), -1);
        QTRY_COMPARE(quit.count(), 1);
    }

    // On an SQLite file the kernel's own commands work; the reports, which need PostgreSQL, fail
    // on their connections and answer nothing, and the program carries on.
    void sqliteFile()
    {
        BusRig bus("sqlite");
        QTemporaryDir dir;
        const QString file = dir.filePath("z.db");
        QCOMPARE(createMeteringSqliteFile(file), QString());
        {
            // The block ends the query and the handle before removeDatabase() is called, which
            // needs the connection to be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            // Fixed ids, since the requests below name them: 5 is at the top, with 11 and 12 under
            // it.
            QVERIFY(q.exec("INSERT INTO \"Objects\" (\"Id\", \"Id_owner\") VALUES (5, 0), (11, 5), (12, 5)"));
            QVERIFY(q.exec("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Value\") "
                           "VALUES (5, 'norma', 'Норма', '20'), (11, 'name', 'Имя', 'x'), (12, 'name', 'Имя', 'y')"));
        }
        QSqlDatabase::removeDatabase("fill");
        TConnector* watt = bus.addPeer("Wattserver1", {bus.name("Wattreckon1")});
        const QString ini = dir.filePath("Wattreckon.ini");
        bus.writeIni(ini, "Wattreckon1", QString());
        {
            QSettings s(ini, QSettings::IniFormat);
            writeMeteringSqliteKeys(s, file);
        }
        Wattreckon kernel;
        kernel.setExitOnQuit(false);
        kernel.LoadSettings(ini);
        QVERIFY(waitAdmin(kernel.connector));
        QVERIFY(BusRig::waitLinked(watt, bus.name("Wattreckon1")));
        QVERIFY(BusRig::waitLinked(bus.admin, bus.name("Wattreckon1")));
        bus.admin->SetCommand(bus.name("Wattreckon1"), "get_custom_props", QByteArray(), 4);
        QVERIFY(waitAction(bus, "get_custom_props"));
        // Three properties but two descriptions: "Имя" is on both children and comes once.
        QCOMPARE(actionsNamed(bus, "get_custom_props").first().data,
                 stream12([](QDataStream& s) { s << qint32(2) << QString("Имя") << QString("Норма"); }));
        // The check finds 11's parent in the file; its report has no server to run on.
        watt->SetOutDataAll(0, arrivals({{11, unixOf("2014-05-06 10:30")}}));
        bus.admin->SetCommand(bus.name("Wattreckon1"), "Report_1",
                              stream12([](QDataStream& s) { s << qint32(0) << qint32(1) << qint32(1) << qint32(5); }), 4);
        // Waiting for both numbers to reach zero shows that the failed jobs are cleared away, not
        // merely silent. The report fails because run() asks for the PostgreSQL driver whatever
        // database the kernel itself uses.
        QTRY_VERIFY_WITH_TIMEOUT(kernel.liveJobs() == 0 && kernel.queuedChecks() == 0, 10000);
        QCOMPARE(actionsNamed(bus, "Report_1").size(), 0);
        QCOMPARE(actionsNamed(bus, "Nebalans").size(), 0);
    }

    // The program as a process: a report, the alarm and the stop.
    void program()
    {
        TestDatabase tdb;
        REQUIRE_TEST_DB(tdb);
        BusRig bus("process");
        QTemporaryDir dir;
        TConnector* watt = bus.addPeer("Wattserver1", {bus.name("Wattreckon1")});
        const QString ini = dir.filePath("Wattreckon1.ini");
        bus.writeIni(ini, "Wattreckon1", QString());
        {
            QSettings s(ini, QSettings::IniFormat);
            tdb.writeBaseKeys(s);
            s.setValue("Base/DBType", "postgres");
        }
        // The scene is stored before the process starts, so the program finds it complete from its
        // first statement.
        const auto scene = imbalanceScene(tdb);
        // "Report_7" reads the parent and the child, so user 3 needs code 300 on both; either one
        // without it would look like a meter without data.
        grantData(tdb, 3, scene.first);
        grantData(tdb, 3, scene.second);
        TestProcess p;
        // The program's error output goes to the test's own, so its messages stay visible when a
        // step fails.
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral(TESSIL_BIN_DIR "/Wattreckon"), {"-settings", ini});
        QVERIFY(p.waitForStarted(5000));
        // A longer deadline than the in-process tests use, since the program has to start up
        // first.
        QVERIFY(BusRig::waitLinked(watt, bus.name("Wattreckon1"), 15000));
        QVERIFY(BusRig::waitLinked(bus.admin, bus.name("Wattreckon1"), 15000));
        bus.admin->SetCommand(bus.name("Wattreckon1"), "Report_7",
                              stream12([&](QDataStream& s) {
                                  s << QList<int>{scene.first} << QMap<int, int>{{0, scene.second}}
                                    << unixOf("2014-05-06 10:00") << unixOf("2014-05-06 10:30");
                              }),
                              3);
        QVERIFY(waitAction(bus, "Report_7"));
        QDataStream in(actionsNamed(bus, "Report_7").first().data);
        in.setVersion(QDataStream::Qt_4_6);
        QList<int> parents;
        QMap<int, int> children;
        QMap<int, double> parentUse, childUse;
        in >> parents >> children >> parentUse >> childUse;
        // The maps compare their doubles exactly. That holds because 1010.1 - 1000.0 is computed
        // in decimals and becomes a double only in the answer; a subtraction of doubles could miss
        // 10.1 in the last digit. The parent stands under key 0, the child under its own id.
        QCOMPARE(parentUse, (QMap<int, double>{{0, 10.1}}));
        QCOMPARE(childUse, (QMap<int, double>{{scene.second, 4.0}}));
        watt->SetOutDataAll(0, arrivals({{scene.first, unixOf("2014-05-06 10:30")}}));
        // The alarm goes to user 42, who did not ask for anything: it follows from the arrival
        // list alone.
        QVERIFY(waitAction(bus, "Nebalans"));
        QCOMPARE(actionsNamed(bus, "Nebalans").first().id, 42);
        bus.admin->SetCommand(bus.name("Wattreckon1"), "QuitSignal", "QuitSignal", -1);
        // The process has to end by itself within the deadline, and the exit code is read only
        // after that.
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
    }
};

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TstWattreckon::everyCommandIsPlaced()
{
    // The names are taken from the source text of the kernel, so a new branch is seen here without
    // a change to this test.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Wattreckon/wattreckon.cpp"));
    // Guards against a scan that finds too little: an empty list would pass the next check without
    // testing anything.
    QVERIFY(taken.size() >= 7);
    QCOMPARE(WriterGuards::placementProblem(taken, Wattreckon::writingCommands(), Wattreckon::readingCommands()), QString());
}

// No window system is needed, but the application object is: its event loop carries the bus
// traffic during qWait().
QTEST_GUILESS_MAIN(TstWattreckon)
#include "tst_wattreckon.moc"
