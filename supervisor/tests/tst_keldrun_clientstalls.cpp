// A client's own database login, as "Get_connection" hands it out, against the real supervisor with
// the real Archive and Objectkeep on the test database: whatever the login takes and keeps (a
// server's lock key, an open read or a long statement with its timeouts lifted, disk, another
// site's database), every record sent to the Archive is stored and every command sent to
// Objectkeep is carried out and answered within seconds.

#include "keldruntest.h"

#include "common/recordmessage.h"
#include "testsupport/backgroundstatement.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/keldrunrig.h"
#include "testsupport/testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

#include <algorithm>
#include <signal.h>

using namespace KeldrunTest;

class tst_KeldrunClientStalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void serversGoOnWhileALoginHolds_data();
    void serversGoOnWhileALoginHolds();
    void serversGoOnWhileStrangersHoldTheDoor();

private:
    // The "Connection" list of a user logged in over that gateway (the session stays).
    QStringList connectionOf(quint16 port, const QString& login, const QString& password);
    void feed(int objectId, int time, const QList<Sensor>& sensors);
    // The stand-in receiver's link to the Archive, made anew.
    bool linkInlet();

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    QTemporaryDir tmp;
    KeldrunRig rig;
    QString role;
    int op = 0, boss = 0, objectA = 0, objectB = 0;
    QStringList opParams;
    std::vector<std::unique_ptr<GatewayClient>> sessions;
    GatewayClient* opGui = nullptr;
    GatewayClient* bossGui = nullptr;
    QLocalSocket* inlet = nullptr;
    int round = 0;
};

QStringList tst_KeldrunClientStalls::connectionOf(quint16 port, const QString& login, const QString& password)
{
    sessions.emplace_back(new GatewayClient);
    GatewayClient& c = *sessions.back();
    if (!c.connectTo(port, tls.caList()) || !c.login(login, password))
        return {};
    return askConnection(c);
}

void tst_KeldrunClientStalls::feed(int objectId, int time, const QList<Sensor>& sensors)
{
    RecordMessage r;
    r.record.id = objectId;
    r.record.time_unix = time;
    r.record.sens_1 = 371234567;
    r.record.sens_2 = 554512345;
    r.record.sensors = sensors;
    r.packet = "raw";
    r.kind = 'r';
    inlet->write(BusFrame::encodeData(BusDataRecord, r.encode()));
    inlet->flush();
}

bool tst_KeldrunClientStalls::linkInlet()
{
    if (!waitUntil([&]() {
            inlet->abort();
            inlet->connectToServer("DOvariro1");
            return inlet->waitForConnected(100);
        }, 30000))
        return false;
    inlet->write(BusFrame::encodeHello("FakeInlet1"));
    inlet->flush();
    return true;
}

void tst_KeldrunClientStalls::initTestCase()
{
    QVERIFY2(tls.make(), qPrintable(tls.error));
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    role = QStringLiteral("keldrun_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QString error;
    QVERIFY2(ClientAccount::makeRole(tdb.get(), role, &error), qPrintable(error));
    const QSqlDatabase db = tdb->db();
    op = TestBuild::addUser(db, "op", "o");
    boss = TestBuild::addUser(db, "boss", "b", true);
    objectA = TestBuild::addObject(db, "Car A", "111", {});
    objectB = TestBuild::addObject(db, "Car B", "222", {});
    QVERIFY(op > 0 && boss > 0 && objectA > 0 && objectB > 0);
    QVERIFY(TestBuild::addRight(db, op, objectA, 201, 1));
    QVERIFY(TestBuild::addRight(db, op, objectB, 201, 1));

    // Bus names are local sockets in the temporary folder: this test's own.
    qputenv("TMPDIR", QFile::encodeName(tmp.path() + "/state"));
    QVERIFY(rig.prepare(*tdb, tmp.path(), QStringLiteral(TESSIL_BIN_DIR),
                        {{QStringLiteral("Archive"), QStringLiteral("DOvariro1")},
                         {QStringLiteral("Objectkeep"), QStringLiteral("Objectkeep1")}}));
    {
        QSettings k(rig.dir + "/Settings/keldrun.ini", QSettings::IniFormat);
        k.setValue("Base/ClientSqlLogin", role);
    }
    for (const char* bus : {"DOvariro1", "Objectkeep1"}) {
        QSettings s(rig.dir + "/Settings/" + bus + ".ini", QSettings::IniFormat);
        s.setValue("Base/BusTickInterval", 200);
        s.setValue("Base/BusWaitTimeout", 2000);
    }
    QVERIFY(tls.install(rig.dir));
    QVERIFY(rig.start());
    QVERIFY(rig.waitJoined({QStringLiteral("DOvariro1"), QStringLiteral("Objectkeep1")}));

    opParams = connectionOf(rig.port, "op", "o");
    QCOMPARE(opParams.size(), 7);
    opGui = sessions.back().get();
    sessions.emplace_back(new GatewayClient);
    bossGui = sessions.back().get();
    QVERIFY(bossGui->connectTo(rig.port, tls.caList()));
    QVERIFY(bossGui->login("boss", "b"));

    // A stand-in receiver linked to the Archive, as the receivers are.
    inlet = new QLocalSocket(this);
    QVERIFY(linkInlet());
    // The road works before anything is held.
    feed(objectB, 1690000000, {});
    QVERIFY(waitUntil([&]() {
        return tdb->scalar("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND time_unix = 1690000000", {objectB})
                   .toInt()
            == 1;
    }, 60000));
}

void tst_KeldrunClientStalls::cleanupTestCase()
{
    sessions.clear();
    rig.stop();
    ClientAccount::dropRole(tdb.get(), role);
    tdb.reset();
}

void tst_KeldrunClientStalls::serversGoOnWhileALoginHolds_data()
{
    // Statements the login runs one after the other on one session, which then stays as it is; a
    // leading "!" marks one the login must be refused. "running": a statement the login keeps
    // running on a second session meanwhile. "otherSite": the login is another site's, handed out
    // by that site's supervisor, and tries this site's database. "ended": the supervisor ends the
    // login's session that a server waits for, and logs it.
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("otherSite");
    QTest::addColumn<bool>("ended");
    QTest::newRow("the servers' lock keys, held idle")
        << QStringList{"!SELECT pg_advisory_lock(hashtext('archive.master_table'), @A)",
                       "!SELECT pg_advisory_lock(hashtext('archive.\"Logs\"'), @A)",
                       "!SELECT pg_advisory_lock(hashtext('public.Person_Setup'), @op)",
                       "!SELECT pg_advisory_lock_shared(hashtext('public.Person_Setup'), @op)",
                       "!SELECT pg_advisory_lock(hashtext('public.Person_Setup'))"}
        << QString() << false << false;
    QTest::newRow("an open read, its timeouts lifted")
        << QStringList{"SET idle_in_transaction_session_timeout = 0", "SET statement_timeout = 0", "BEGIN",
                       "SELECT count(*) FROM archive.master_table", "SELECT count(*) FROM archive.lastdata",
                       "SELECT count(*) FROM archive.\"Logs\"", "SELECT count(*) FROM \"Objects\"",
                       "SELECT count(*) FROM \"Objects_property\"", "SELECT count(*) FROM \"Sensors\""}
        << QString() << false << true;
    QTest::newRow("a long statement, its timeout lifted")
        << QStringList{}
        << "SELECT count(g) FROM (SELECT generate_series(1, 2000000000) AS g FROM archive.master_table) s"
        << false << true;
    QTest::newRow("disk: large objects, a temporary table, a held cursor")
        << QStringList{"!SELECT lo_from_bytea(0, '\\x00'::bytea)", "!SELECT lo_create(0)",
                       "!CREATE TEMP TABLE fill AS SELECT g FROM generate_series(1, 1000) g",
                       "SET work_mem = '64kB'", "BEGIN",
                       "DECLARE held CURSOR WITH HOLD FOR SELECT g, g::text FROM generate_series(1, 100000) g", "COMMIT"}
        << QString() << false << false;
    QTest::newRow("another site's login") << QStringList{} << QString() << true << false;
}

void tst_KeldrunClientStalls::serversGoOnWhileALoginHolds()
{
    QFETCH(QStringList, statements);
    QFETCH(QString, running);
    QFETCH(bool, otherSite);
    QFETCH(bool, ended);
    ++round;
    const QString name = QStringLiteral("holder%1").arg(round);
    QString error;
    std::unique_ptr<TestDatabase> other;
    std::unique_ptr<KernelHarness> site;
    QString otherRole;
    struct Cleanup
    {
        QString name;
        std::function<void()> more;
        ~Cleanup()
        {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            if (more)
                more();
        }
    } cleanup{name, {}};
    if (otherSite) {
        // Site B on the same cluster, with its supervisor and its client role; its operator's
        // login tries site A's (this) database.
        other.reset(new TestDatabase(QStringLiteral("othersite")));
        QVERIFY(other->isOpen());
        otherRole = role + QStringLiteral("_b");
        QVERIFY2(ClientAccount::makeRole(other.get(), otherRole, &error), qPrintable(error));
        QVERIFY(TestBuild::addUser(other->db(), "op", "o2") > 0);
        site.reset(new KernelHarness(tls, [&](QSettings& ini) {
            other->writeBaseKeys(ini);
            ini.setValue("Base/ClientSqlLogin", otherRole);
        }));
        QVERIFY(site->start());
        QStringList params = connectionOf(site->port, "op", "o2");
        QCOMPARE(params.value(0), other->name());
        QVERIFY2(openWithConnection(name + "own", params, &error), qPrintable(error));
        QSqlDatabase::database(name + "own", false).close();
        QSqlDatabase::removeDatabase(name + "own");
        params[0] = tdb->name();
        QVERIFY(!openWithConnection(name, params, &error));
        QVERIFY2(error.contains("permission denied"), qPrintable(error));
        TestDatabase* o = other.get();
        cleanup.more = [o, otherRole] { ClientAccount::dropRole(o, otherRole); };
    } else {
        QVERIFY2(openWithConnection(name, opParams, &error), qPrintable(error));
        QSqlQuery q(QSqlDatabase::database(name, false));
        for (QString s : qAsConst(statements)) {
            const bool refused = s.startsWith('!');
            if (refused)
                s.remove(0, 1);
            s.replace("@A", QString::number(objectA)).replace("@op", QString::number(op));
            const bool ok = q.exec(s);
            if (refused) {
                QVERIFY2(!ok, qPrintable(s));
                QVERIFY2(q.lastError().text().contains("permission denied"), qPrintable(s + ": " + q.lastError().text()));
            } else {
                QVERIFY2(ok, qPrintable(s + ": " + q.lastError().text()));
            }
        }
        // Nothing of the disk's stays with the login.
        QCOMPARE(tdb->scalar("SELECT count(*) FROM pg_largeobject_metadata WHERE lomowner = "
                             "(SELECT oid FROM pg_roles WHERE rolname = ?)",
                             {opParams.at(2)})
                     .toInt(),
                 0);
    }
    std::unique_ptr<BackgroundStatement> statement;
    QList<int> holders;
    auto pids = [&] {
        QList<int> l;
        QSqlQuery q(tdb->db());
        q.prepare("SELECT pid FROM pg_stat_activity WHERE usename = ?");
        q.addBindValue(opParams.at(2));
        if (q.exec())
            while (q.next())
                l << q.value(0).toInt();
        return l;
    };
    if (!running.isEmpty()) {
        statement.reset(new BackgroundStatement(*tdb, {"SET statement_timeout = 0", running}, opParams.at(2), opParams.at(3)));
        QVERIFY(waitUntil([&]() {
            return tdb->scalar("SELECT count(*) FROM pg_stat_activity WHERE usename = ? AND state = 'active'", {opParams.at(2)})
                       .toInt()
                == 1;
        }, 30000));
    }

    holders = pids();
    // What the servers do meanwhile: twenty live records of B, one of A with a sensor the archive
    // has no column for yet (a column of its own each round), an administrator's change of the
    // operator's rights on a new object, and the operator's own question to Objectkeep.
    const int sensor = 470 + round;
    const int t0 = 1700000000 + round * 1000;
    const int objectC = TestBuild::addObject(tdb->db(), QStringLiteral("Car C%1").arg(round), QString::number(900 + round), {});
    QVERIFY(objectC > 0);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 20; ++i)
        feed(objectB, t0 + i, {});
    feed(objectA, t0, {Sensor(255, qint16(sensor), 3.5f)});
    bossGui->send("Fix_personal_setup_changes", "Objectkeep1", stream11([&](QDataStream& s) {
                      s << qint32(1) << qint32(op) << QList<qint32>{objectC} << QList<qint32>() << QList<qint32>{201};
                  }));
    const int from = opGui->events.size();
    opGui->send("Get_objects_tree", "Objectkeep1", "");

    qint64 stored = -1, archivedNew = -1, rightsSet = -1, answered = -1;
    const bool done = waitUntil([&]() {
        if (stored < 0
            && tdb->scalar("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND time_unix BETWEEN ? AND ?",
                           {objectB, t0, t0 + 19})
                       .toInt()
                == 20)
            stored = timer.elapsed();
        if (archivedNew < 0
            && tdb->scalar(QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = 'archive' "
                                          "AND table_name = 'master_table' AND column_name = 'sens_%1'")
                               .arg(sensor))
                       .toInt()
                == 1
            && tdb->scalar(QStringLiteral("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND time_unix = ? "
                                          "AND sens_%1 = 3.5")
                               .arg(sensor),
                           {objectA, t0})
                       .toInt()
                == 1)
            archivedNew = timer.elapsed();
        if (rightsSet < 0
            && tdb->scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = ? AND \"Type\" = 1 "
                           "AND \"Id_PersProp\" = 201",
                           {op, objectC})
                       .toInt()
                == 1)
            rightsSet = timer.elapsed();
        if (answered < 0 && opGui->indexOf("Get_objects_tree", from) >= 0)
            answered = timer.elapsed();
        return stored >= 0 && archivedNew >= 0 && rightsSet >= 0 && answered >= 0;
    }, 30000);
    qInfo("%s: other objects' records stored after %lld ms, the new sensor's record after %lld ms, the rights "
          "change after %lld ms, the answer after %lld ms",
          QTest::currentDataTag(), stored, archivedNew, rightsSet, answered);
    if (statement)
        QVERIFY(waitUntil([&]() { return statement->done(); }, 60000));
    QVERIFY2(done, QTest::currentDataTag());
    if (ended) {
        QVERIFY(!holders.isEmpty());
        const QByteArray log = keldrunLog(rig.dir);
        bool named = false;
        for (int pid : qAsConst(holders))
            named = named
                || log.contains(QStringLiteral("Session %1 of the database login %2 ended: it kept a server's session waiting for a lock")
                                    .arg(pid)
                                    .arg(opParams.at(2))
                                    .toUtf8());
        QVERIFY2(named, log.right(2000).constData());
    }
}

// Strangers who reach the database address "Get_connection" hands out (the operator's login name
// is no secret: it is made of the role and his id) open several hundred connections there, send
// the start-up message and never answer the password request, again as soon as one is closed.
// Meanwhile the Archive is killed: the supervisor starts it again, it opens its database and
// stores every record; another user's login through the same address still connects.
void tst_KeldrunClientStalls::serversGoOnWhileStrangersHoldTheDoor()
{
    const int strangers = 450; // past the cluster's 400 connections
    const QString host = opParams.value(1);
    const quint16 port = quint16(opParams.value(4).toInt());
    QByteArray startup;
    {
        QByteArray body;
        QDataStream b(&body, QIODevice::WriteOnly);
        b << qint32(196608); // protocol 3.0
        body += "user";
        body += '\0';
        body += opParams.value(2).toUtf8() + '\0';
        body += "database";
        body += '\0';
        body += opParams.value(0).toUtf8() + '\0';
        body += '\0';
        QDataStream l(&startup, QIODevice::WriteOnly);
        l << qint32(body.size() + 4);
        startup += body;
    }
    std::vector<std::unique_ptr<QTcpSocket>> held;
    int opened = 0;
    QElapsedTimer sinceTopUp;
    // A closed or refused connection is made again, 50 every 100 ms at most and 200,000 in all.
    auto topUp = [&] {
        if (sinceTopUp.isValid() && sinceTopUp.elapsed() < 100)
            return;
        sinceTopUp.start();
        for (auto& s : held) {
            if (s->state() == QAbstractSocket::UnconnectedState)
                s.reset();
        }
        held.erase(std::remove(held.begin(), held.end(), nullptr), held.end());
        for (int more = 0; int(held.size()) < strangers && more < (opened < strangers ? strangers : 50) && opened < 200000;
             ++more) {
            held.emplace_back(new QTcpSocket);
            QTcpSocket* s = held.back().get();
            QObject::connect(s, &QTcpSocket::connected, s, [s, startup] { s->write(startup); });
            s->connectToHost(host, port);
            ++opened;
        }
    };
    // Held: connected and asked for a password (an authentication request, 'R').
    auto asked = [&] {
        int n = 0;
        for (auto& s : held)
            n += s->state() == QAbstractSocket::ConnectedState && s->bytesAvailable() > 0 && s->peek(1) == "R";
        return n;
    };
    topUp();
    QVERIFY2(waitUntil([&] {
        topUp();
        return asked() >= strangers * 2 / 3;
    }, 30000),
             qPrintable(QStringLiteral("%1 of %2 asked for a password").arg(asked()).arg(strangers)));

    // The Archive goes down and comes back while the strangers hold on.
    qint64 archive = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(QFile::encodeName(rig.dir + "/Archive") + '\0'))
            archive = entry.toLongLong();
    }
    QVERIFY(archive > 0);
    QVERIFY(::kill(pid_t(archive), SIGKILL) == 0);
    QVERIFY(waitUntil([&] {
        topUp();
        return !QFile::exists(QStringLiteral("/proc/%1").arg(archive));
    }, 10000));
    inlet->abort();
    bool linked = false;
    QVERIFY(waitUntil([&] {
        topUp();
        inlet->abort();
        inlet->connectToServer("DOvariro1");
        linked = inlet->waitForConnected(50);
        return linked;
    }, 60000));
    inlet->write(BusFrame::encodeHello("FakeInlet1"));
    inlet->flush();
    const int t0 = 1710000000;
    for (int i = 0; i < 20; ++i)
        feed(objectB, t0 + i, {});
    int stored = 0;
    const bool all = waitUntil([&] {
        topUp();
        stored = tdb->scalar("SELECT count(*) FROM archive.master_table WHERE id_object = ? AND time_unix BETWEEN ? AND ?",
                             {objectB, t0, t0 + 19})
                     .toInt();
        return stored == 20;
    }, 30000);
    const int holding = asked();
    // Another user's login through the same address.
    const QStringList bossParams = askConnection(*bossGui);
    QString error;
    const bool bossIn = openWithConnection(QStringLiteral("boss-door"), bossParams, &error);
    QSqlDatabase::database(QStringLiteral("boss-door"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("boss-door"));
    qInfo("%d connections opened, %d holding at the end; %d of 20 records stored", opened, holding, stored);
    held.clear();
    QVERIFY2(all, qPrintable(QStringLiteral("%1 of 20 records stored after the Archive's restart").arg(stored)));
    QVERIFY2(bossIn, qPrintable(error));
    QVERIFY2(!keldrunLog(rig.dir).isEmpty(), "no supervisor log");
    QVERIFY(holding >= strangers * 2 / 3);
}

QTEST_GUILESS_MAIN(tst_KeldrunClientStalls)
#include "tst_keldrun_clientstalls.moc"
