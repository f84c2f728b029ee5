// The database logins that "Get_connection" hands to the GUI clients, in process against the test
// database over the real gateway: every user gets a login of his own in the client role, with a
// new password at every login; it reads only the rows of the objects its user observes (every
// row for an administrator), no users and no rights, and the player's and reports' functions
// give nothing of the other objects. A right withdrawn takes effect on an open connection.

#include "keldruntest.h"

#include "testsupport/backgroundstatement.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

using namespace KeldrunTest;

class tst_KeldrunClientLogins : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void answerForm();
    void rowsOfObjects_data();
    void rowsOfObjects();
    void noUsersOrRights_data();
    void noUsersOrRights();
    void functionsOnlyForObservedObjects_data();
    void functionsOnlyForObservedObjects();
    void withdrawnRightEndsReading();
    void serverLinesOfObservedObjects_data();
    void serverLinesOfObservedObjects();
    void secondLoginRotatesPassword();
    void ownRowsOnly_data();
    void ownRowsOnly();
    void logBooksMadeLater_data();
    void logBooksMadeLater();
    void loginEndsWithItsSession_data();
    void loginEndsWithItsSession();
    void loginEndsWithItsUser();
    void loginBounded();
    void sessionHoldingAServerEnded();
    void twoDatabasesOnOneCluster();
    void heavySessionEnded();
    void workersTemporaryFilesEnded();

private:
    // Logs in over the gateway, keeping the session, and takes the "Connection" answer's list.
    QStringList connectionOf(const QString& login, const QString& password);
    bool open(const QString& name, const QStringList& params, QString* error);
    // The object ids of the statement's first column, as "0", "A" and "B", sorted.
    QString objects(const QString& connection, const QString& statement, QString* error);
    // The statement's first column as text, sorted, joined by "|".
    static QString texts(const QString& connection, const QString& statement, QString* error);
    // Whether a new connection with these parameters opens (and its reason when not).
    static bool opens(const QStringList& params, QString* error);

    TlsFiles tls;
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<KernelHarness> h;
    std::vector<std::unique_ptr<GatewayClient>> sessions;
    QString role;
    int op = 0;
    int boss = 0;
    int objectA = 0;
    int objectB = 0;
    QStringList opParams;
    QStringList bossParams;
};

void tst_KeldrunClientLogins::initTestCase()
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
    objectA = TestBuild::addObject(db, "Car A", "111", {150});
    objectB = TestBuild::addObject(db, "Car B", "222", {150});
    QVERIFY(op > 0 && boss > 0 && objectA > 0 && objectB > 0);
    // op observes A; his other rows on B observe nothing (management, a layer's right).
    QVERIFY(TestBuild::addRight(db, op, objectA, 201, 1));
    QVERIFY(TestBuild::addRight(db, op, objectB, 202, 1));
    QVERIFY(TestBuild::addRight(db, op, objectB, 201, 2));
    // Object 0 stands for the servers ("Show system messages"): observing it gives their own lines.
    QVERIFY(TestBuild::addRight(db, op, 0, 201, 1));
    QVERIFY(TestBuild::addSensorColumns(db, {150}));
    for (int id : {objectA, objectB}) {
        TestBuild::addCommand(db, id, "Stop", 202, QString(), "Watchserver1", {TestBuild::Param{"p", "1", "d", 0}});
        // Two fuel samples a minute apart: a track of two points and the level at both ends.
        for (int t : {1700000000, 1700000060})
            QVERIFY(tdb->exec("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, "
                              "sens_4, sens_150) VALUES (?, 'r', ?, 375000000, 555000000, 0, 0, 40)",
                              {t, id}));
        QVERIFY(tdb->exec("INSERT INTO archive.lastdata (id_object, time_unix) VALUES (?, 1700000060)", {id}));
        QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                          "VALUES (1700000000, ?, 1, 0, 'line {1}')",
                          {id}));
        QVERIFY(tdb->exec("INSERT INTO archive.\"Alarms\" (\"Time_unix\", \"Id_object\", \"Status\", \"Id_connection\") "
                          "VALUES (1700000000, ?, 1, ?)",
                          {id, op}));
    }
    QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                      "VALUES (1700000000, 0, 0, 0, 'server line {2}')"));
    // Another user's alarm on A: his journal's, with what he wrote on it.
    QVERIFY(tdb->exec("INSERT INTO archive.\"Alarms\" (\"Time_unix\", \"Id_object\", \"Status\", \"Id_connection\", \"Text\") "
                      "VALUES (1700000000, ?, 2, ?, 'called the driver')",
                      {objectA, boss}));
    // Requests (type 16) under their users' ids, and a log-on line of another user with his address.
    for (const auto& line : QList<QPair<int, int>>{{objectA, op}, {objectA, boss}, {0, op}, {0, boss}})
        QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                          "VALUES (1700000100, ?, ?, 16, ?)",
                          {line.first, line.second,
                           QStringLiteral("request of %1 on %2").arg(line.second == op ? "op" : "boss").arg(line.first == 0 ? "0" : "A")}));
    QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                      "VALUES (1700000200, 0, 0, 0, 'User ''boss'' (IP: 10.0.0.7:5100) logged on to the system')"));
    // The metering event log: the server's lines (source 0) name other sites' meters and the
    // sites' addresses; a line of object A is A's.
    QVERIFY(tdb->exec("INSERT INTO archive.main_logs (datetime_write, source, type, message) VALUES "
                      "(now(), 0, 1, 'Data from object 9 missing'), "
                      "(now(), 0, 0, 'Connection from 10.0.0.9:4000 is inactive and will be closed.'), "
                      "(now(), ?, 2, 'The case is opened')",
                      {objectA}));
    // Operative layers 910 and 911, each with a shape, a rule, a section and an interception run:
    // op observes 910; another code on 911 and an object right under its number give nothing.
    QVERIFY(tdb->exec("INSERT INTO \"OpChk_Layers\" (\"Id\", \"Id_parent\", \"Desc\") VALUES (910, 2, 'rule A'), "
                      "(911, 2, 'rule B')"));
    for (int layer : {910, 911}) {
        QVERIFY(tdb->exec("INSERT INTO \"OpChk_GraphObjs\" (\"Id_layer\", \"Desc\") VALUES (?, 'shape')", {layer}));
        QVERIFY(tdb->exec("INSERT INTO \"OpChk_Routes\" (\"Id_layer\", \"Objects\", \"T_start\") VALUES (?, ?::integer[], 1)",
                          {layer, QStringLiteral("{%1,%2}").arg(objectA).arg(objectB)}));
        QVERIFY(tdb->exec("INSERT INTO \"OpChk_RouteSects\" (\"Id_route\", \"N_section\", \"Desc\") VALUES (?, 1, 'gate')",
                          {layer}));
        QVERIFY(tdb->exec("INSERT INTO \"OpChk_Perehvat\" (\"Id_route\", \"N_section\", \"Patrol\") VALUES (?, 0, 'Unit 5')",
                          {layer}));
    }
    // Route events on A of the rules of both layers: their texts name the rule and its check point.
    for (int layer : {910, 911})
        QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                          "VALUES (1700000300, ?, ?, 0, 'rule - gate. Entry. {64}')",
                          {objectA, -layer}));
    QVERIFY(TestBuild::addRight(db, op, 910, 201, 2));
    QVERIFY(TestBuild::addRight(db, op, 911, 202, 2));
    QVERIFY(TestBuild::addRight(db, op, 911, 201, 1));
    // Profiles, and two documents of which op's rights open one.
    QVERIFY(tdb->exec("INSERT INTO \"Profile_data\" (id, var_name, var_data) VALUES (?, 'profile of op', 'x'), "
                      "(?, 'profile of boss', 'y')",
                      {op, boss}));
    QVERIFY(tdb->exec("INSERT INTO \"Docs\" (\"Id\", \"Name\", \"Definition\") VALUES (901, 'entry A', 'doc-a'), "
                      "(902, 'entry B', 'doc-b')"));
    QVERIFY(tdb->exec("INSERT INTO \"Docs_permission\" (\"Id_doc\", \"Permission\", \"Id_connection\") VALUES "
                      "(901, 1, ?), (902, 0, ?), (902, 1, ?)",
                      {op, op, boss}));
    QVERIFY(tdb->exec("INSERT INTO \"Documents\" (\"Name\", \"Type\", \"Definition\") VALUES ('document A', 1, 'doc-a'), "
                      "('document B', 1, 'doc-b')"));

    h.reset(new KernelHarness(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/ClientSqlLogin", role);
    }));
    QVERIFY(h->start());
    opParams = connectionOf("op", "o");
    bossParams = connectionOf("boss", "b");
    QVERIFY2(open("op", opParams, &error), qPrintable(error + h->logText()));
    QVERIFY2(open("boss", bossParams, &error), qPrintable(error + h->logText()));
}

void tst_KeldrunClientLogins::cleanupTestCase()
{
    for (const QString& name : {QStringLiteral("op"), QStringLiteral("boss"), QStringLiteral("again")}) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    sessions.clear();
    h.reset();
    ClientAccount::dropRole(tdb.get(), role);
    tdb.reset();
}

QStringList tst_KeldrunClientLogins::connectionOf(const QString& login, const QString& password)
{
    // The session stays: its login ends with it.
    sessions.emplace_back(new GatewayClient);
    GatewayClient& c = *sessions.back();
    if (!c.connectTo(h->port, tls.caList()) || !c.login(login, password))
        return {};
    return askConnection(c);
}

bool tst_KeldrunClientLogins::open(const QString& name, const QStringList& params, QString* error)
{
    if (params.size() < 5) {
        *error = QStringLiteral("no connection list: ") + params.join(',');
        return false;
    }
    return openWithConnection(name, params, error);
}

QString tst_KeldrunClientLogins::objects(const QString& connection, const QString& statement, QString* error)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (!q.exec(statement)) {
        *error = q.lastError().text();
        return QStringLiteral("error");
    }
    QStringList names;
    while (q.next()) {
        const int id = q.value(0).toInt();
        names << (id == objectA ? QStringLiteral("A") : id == objectB ? QStringLiteral("B") : QString::number(id));
    }
    names.sort();
    return names.join(' ');
}

// The list keeps its seven places: only the login and the password are the user's own.
void tst_KeldrunClientLogins::answerForm()
{
    QCOMPARE(opParams.size(), 7);
    QCOMPARE(opParams.at(0), tdb->name());
    QCOMPARE(opParams.at(1), TestDatabase::host());
    const QString oid = tdb->scalar("SELECT oid FROM pg_database WHERE datname = current_database()").toString();
    QCOMPARE(opParams.at(2), QStringLiteral("%1_%2_%3").arg(role, oid).arg(op));
    QCOMPARE(opParams.at(4), QString::number(TestDatabase::port()));
    QCOMPARE(bossParams.at(2), QStringLiteral("%1_%2_%3").arg(role, oid).arg(boss));
    // 24 random bytes in base64url, different for every hand-out.
    QCOMPARE(opParams.at(3).size(), 32);
    QVERIFY(opParams.at(3) != bossParams.at(3));
    // Neither the password nor the supervisor's own account shows anywhere.
    QVERIFY(opParams.at(2) != TestDatabase::user());
    QVERIFY(!h->logText().contains(opParams.at(3).toLatin1()));
    const QString stored = tdb->scalar("SELECT rolpassword FROM pg_authid WHERE rolname = ?", {opParams.at(2)}).toString();
    QVERIFY2(stored.startsWith("SCRAM-SHA-256$4096:"), qPrintable(stored.left(20)));
    QVERIFY(!stored.contains(opParams.at(3)));
    // A plain member of the client role.
    QCOMPARE(tdb->scalar("SELECT rolsuper OR rolcreaterole OR rolcreatedb OR rolreplication OR rolbypassrls FROM pg_roles "
                         "WHERE rolname = ?",
                         {opParams.at(2)})
                 .toBool(),
             false);
    QVERIFY(tdb->scalar("SELECT pg_has_role(?, ?, 'MEMBER')", {opParams.at(2), role}).toBool());
}

void tst_KeldrunClientLogins::rowsOfObjects_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("operatorReads");
    QTest::addColumn<QString>("adminReads");
    QTest::newRow("archive records") << "SELECT id_object FROM archive.master_table" << "A A" << "A A B B";
    QTest::newRow("one object's records by name") << QString("SELECT id_object FROM archive.master_table WHERE id_object = %1")
                                                   << "" << "B B";
    QTest::newRow("last states") << "SELECT id_object FROM archive.lastdata" << "A" << "A B";
    // Of object 0, which op observes, the servers' own lines (a log-on among them) and his own
    // request; of the requests (type 16) only the user's own lines.
    QTest::newRow("log lines") << "SELECT \"Id_object\" FROM archive.\"Logs\"" << "0 0 0 A A A" << "0 0 0 0 A A A A A B";
    // Of the route events on them, those of the rules on the user's layers.
    QTest::newRow("route events") << "SELECT -\"Id_plugins\" FROM archive.\"Logs\" WHERE \"Id_plugins\" < 0" << "910"
                                  << "910 911";
    // Of the alarms on them, the user's own, as his journal and the reports show them.
    QTest::newRow("alarms") << "SELECT \"Id_object\" FROM archive.\"Alarms\"" << "A" << "A A B";
    QTest::newRow("objects") << "SELECT \"Id\" FROM \"Objects\"" << "A" << "A B";
    QTest::newRow("cards") << "SELECT DISTINCT \"Id_objects\" FROM \"Objects_property\"" << "A" << "A B";
    QTest::newRow("sensors") << "SELECT \"Id_objects\" FROM \"Sensors\"" << "A" << "A B";
    QTest::newRow("commands") << "SELECT \"Id_object\" FROM \"Commands\"" << "A" << "A B";
    QTest::newRow("command parameters")
        << "SELECT c.\"Id_object\" FROM \"Params\" p JOIN \"Commands\" c ON c.\"Id\" = p.\"Id_command\"" << "A" << "A B";
    // Of the operative layers' content, that of the layers the user may observe or edit.
    QTest::newRow("shapes") << "SELECT \"Id_layer\" FROM \"OpChk_GraphObjs\"" << "910" << "910 911";
    QTest::newRow("rules and their objects") << "SELECT \"Id_layer\" FROM \"OpChk_Routes\"" << "910" << "910 911";
    QTest::newRow("rule sections") << "SELECT \"Id_route\" FROM \"OpChk_RouteSects\"" << "910" << "910 911";
    QTest::newRow("interception runs") << "SELECT \"Id_route\" FROM \"OpChk_Perehvat\"" << "910" << "910 911";
    QTest::newRow("after SET ROLE to the client role") << "SELECT id_object FROM archive.master_table" << "A A"
                                                       << "A A B B";
}

void tst_KeldrunClientLogins::rowsOfObjects()
{
    QFETCH(QString, statement);
    QFETCH(QString, operatorReads);
    QFETCH(QString, adminReads);
    if (statement.contains("%1"))
        statement = statement.arg(objectB);
    const bool setRole = QString(QTest::currentDataTag()).startsWith("after SET ROLE");
    for (const QString& who : {QStringLiteral("op"), QStringLiteral("boss")}) {
        QSqlQuery set(QSqlDatabase::database(who, false));
        if (setRole)
            QVERIFY2(set.exec(QString("SET ROLE %1").arg(role)), qPrintable(set.lastError().text()));
        QString error;
        const QString got = objects(who, statement, &error);
        if (setRole)
            QVERIFY(set.exec("RESET ROLE"));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got, who == QLatin1String("op") ? operatorReads : adminReads);
    }
}

void tst_KeldrunClientLogins::noUsersOrRights_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("user list") << "SELECT \"Id\", \"Login\", \"Admin\" FROM \"Connections\"";
    QTest::newRow("rights") << "SELECT * FROM \"Person_Setup\"";
    QTest::newRow("older rights") << "SELECT * FROM \"Objects_permission\"";
    QTest::newRow("logins of users") << "SELECT * FROM \"ClientLogins\"";
    QTest::newRow("making a login") << QString("SELECT api.client_login_set('%1_999', '%1', 999, 'x')");
}

// Administrators' clients included: users and rights reach the panel through the servers.
void tst_KeldrunClientLogins::noUsersOrRights()
{
    QFETCH(QString, statement);
    if (statement.contains("%1"))
        statement = statement.arg(role);
    for (const QString& who : {QStringLiteral("op"), QStringLiteral("boss")}) {
        QSqlQuery q(QSqlDatabase::database(who, false));
        QVERIFY2(!q.exec(statement), qPrintable(who));
        QVERIFY2(q.lastError().text().contains("permission denied"), qPrintable(q.lastError().text()));
    }
}

void tst_KeldrunClientLogins::functionsOnlyForObservedObjects_data()
{
    QTest::addColumn<bool>("observed");
    QTest::newRow("observed object") << true;
    QTest::newRow("object without the right") << false;
}

// The track player's and the fuel report's functions run as the caller, under his rows: two
// records with a position give two track points, and the level at both ends two level rows.
void tst_KeldrunClientLogins::functionsOnlyForObservedObjects()
{
    QFETCH(bool, observed);
    const int object = observed ? objectA : objectB;
    QSqlDatabase db = QSqlDatabase::database("op", false);
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    QVERIFY2(q.exec(QString("SELECT archive.player_open('a', 1699999000, 1700001000, '{%1}')").arg(object)) && q.next(),
             qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), 1); // the objects the request names: the route reads the records
    QVERIFY(q.exec("SELECT count(*) FROM archive.player_get_route('a', 300)") && q.next());
    QCOMPARE(q.value(0).toInt(), observed ? 2 : 0);
    QVERIFY(db.rollback());
    QVERIFY2(q.exec(QString("SELECT count(*) FROM api.get_filling(%1, 1699999000, 1700001000)").arg(object)) && q.next(),
             qPrintable(q.lastError().text()));
    QCOMPARE(q.value(0).toInt(), observed ? 2 : 0);
    QVERIFY(q.exec(QString("SELECT count(*) FROM api.get_discharge(%1, 1699999000, 1700001000)").arg(object)) && q.next());
    QCOMPARE(q.value(0).toInt(), observed ? 2 : 0);
}

void tst_KeldrunClientLogins::withdrawnRightEndsReading()
{
    QString error;
    QCOMPARE(objects("op", "SELECT id_object FROM archive.master_table", &error), QStringLiteral("A A"));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = ? AND \"Id_PersProp\" = 201",
                      {op, objectA}));
    // On the connection already open, from the next statement on.
    QCOMPARE(objects("op", "SELECT id_object FROM archive.master_table", &error), QString());
    QCOMPARE(objects("op", "SELECT \"Id\" FROM \"Objects\"", &error), QString());
    QCOMPARE(objects("op", "SELECT \"Id_object\" FROM archive.\"Logs\"", &error), QStringLiteral("0 0 0"));
    QVERIFY(TestBuild::addRight(tdb->db(), op, objectA, 201, 1));
    QCOMPARE(objects("op", "SELECT id_object FROM archive.master_table", &error), QStringLiteral("A A"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// A server's line reaches the dispatchers who observe what it is about: a line of an object
// those of the object, a line of the servers themselves (object 0) those who observe the system
// messages (the right on object 0); another user's request on object 0 none of them.
void tst_KeldrunClientLogins::serverLinesOfObservedObjects_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("author"); // 0 the servers, 1 boss
    QTest::addColumn<bool>("systemRight");
    QTest::addColumn<bool>("opReads");
    QTest::newRow("line of the observed object") << "A" << 0 << false << true;
    QTest::newRow("line of an object not observed") << "B" << 0 << true << false;
    QTest::newRow("servers' line, system messages observed") << "0" << 0 << true << true;
    QTest::newRow("servers' line, system messages not observed") << "0" << 0 << false << false;
    QTest::newRow("another user's request on object 0") << "0" << 1 << true << false;
}

void tst_KeldrunClientLogins::serverLinesOfObservedObjects()
{
    QFETCH(QString, object);
    QFETCH(int, author);
    QFETCH(bool, systemRight);
    QFETCH(bool, opReads);
    const int id = object == QLatin1String("A") ? objectA : object == QLatin1String("B") ? objectB : 0;
    const QString text = QStringLiteral("Receiver link lost %1 {7}").arg(QString(QTest::currentDataTag()).remove('\''));
    QVERIFY(tdb->exec("INSERT INTO archive.\"Logs\" (\"Time_unix\", \"Id_object\", \"Id_plugins\", \"Type\", \"Text\") "
                      "VALUES (1700000400, ?, ?, ?, ?)",
                      {id, author ? boss : 0, author ? 16 : 2, text}));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = 0", {op}));
    if (systemRight)
        QVERIFY(TestBuild::addRight(tdb->db(), op, 0, 201, 1));
    const QString statement = QStringLiteral("SELECT \"Text\" FROM archive.\"Logs\" WHERE \"Text\" = '%1'").arg(text);
    QString error;
    const QString opGot = texts("op", statement, &error);
    const QString bossGot = texts("boss", statement, &error);
    QVERIFY(tdb->exec("DELETE FROM archive.\"Logs\" WHERE \"Text\" = ?", {text}));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_object\" = 0", {op}));
    QVERIFY(TestBuild::addRight(tdb->db(), op, 0, 201, 1));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(opGot, opReads ? text : QString());
    QCOMPARE(bossGot, text);
}

void tst_KeldrunClientLogins::secondLoginRotatesPassword()
{
    const QStringList again = connectionOf("op", "o");
    QCOMPARE(again.size(), 7);
    QCOMPARE(again.at(2), opParams.at(2));
    QVERIFY(again.at(3) != opParams.at(3));
    QString error;
    QVERIFY2(!open("again", opParams, &error), "the first login's password still opens a connection");
    QVERIFY2(error.contains("password authentication failed"), qPrintable(error));
    QSqlDatabase::removeDatabase("again");
    QVERIFY2(open("again", again, &error), qPrintable(error));
    QCOMPARE(objects("again", "SELECT id_object FROM archive.lastdata", &error), QStringLiteral("A"));
    // The connection opened before goes on (its user is the same).
    QCOMPARE(objects("op", "SELECT id_object FROM archive.lastdata", &error), QStringLiteral("A"));
}

QString tst_KeldrunClientLogins::texts(const QString& connection, const QString& statement, QString* error)
{
    QSqlQuery q(QSqlDatabase::database(connection, false));
    if (!q.exec(statement)) {
        *error = q.lastError().text();
        return QStringLiteral("error");
    }
    QStringList values;
    while (q.next())
        values << q.value(0).toString();
    values.sort();
    return values.join('|');
}

bool tst_KeldrunClientLogins::opens(const QStringList& params, QString* error)
{
    bool opened = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("probe"));
        db.setDatabaseName(params.value(0));
        db.setHostName(params.value(1));
        db.setUserName(params.value(2));
        db.setPassword(params.value(3));
        db.setPort(params.value(4).toInt());
        opened = db.open();
        *error = opened ? QString() : db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    return opened;
}

void tst_KeldrunClientLogins::ownRowsOnly_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("operatorReads");
    QTest::addColumn<QString>("adminReads");
    QTest::newRow("requests and lines of object 0")
        << "SELECT \"Text\" FROM archive.\"Logs\" WHERE \"Type\" = 16 OR \"Id_object\" = 0"
        << "User 'boss' (IP: 10.0.0.7:5100) logged on to the system|request of op on 0|request of op on A|server line {2}"
        << "User 'boss' (IP: 10.0.0.7:5100) logged on to the system|request of boss on 0|request of boss on A|"
           "request of op on 0|request of op on A|server line {2}";
    QTest::newRow("metering event log") << "SELECT message FROM archive.main_logs" << "The case is opened"
                                        << "Connection from 10.0.0.9:4000 is inactive and will be closed.|"
                                           "Data from object 9 missing|The case is opened";
    QTest::newRow("profiles") << "SELECT var_name FROM \"Profile_data\"" << "profile of op"
                              << "profile of boss|profile of op";
    QTest::newRow("documents") << "SELECT \"Name\" FROM \"Documents\"" << "document A" << "document A|document B";
    QTest::newRow("document entries") << "SELECT \"Name\" FROM \"Docs\"" << "entry A" << "entry A|entry B";
}

// What is another user's: his requests (the servers' lines of object 0, log-ons among them, op
// reads as he observes the system messages), the metering server's lines on other sites, his profile, and documents his rights open but the user's do not.
void tst_KeldrunClientLogins::ownRowsOnly()
{
    QFETCH(QString, statement);
    QFETCH(QString, operatorReads);
    QFETCH(QString, adminReads);
    for (const QString& who : {QStringLiteral("op"), QStringLiteral("boss")}) {
        QString error;
        const QString got = texts(who, statement, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(got, who == QLatin1String("op") ? operatorReads : adminReads);
    }
}

void tst_KeldrunClientLogins::logBooksMadeLater_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("pulse log") << "archive.pulselog";
    QTest::newRow("gate log") << "archive.gatelog";
}

// The pulse and gate log books are made by their servers once the client role's script has run:
// nobody's login reads them then, and after the script's next run only his objects' rows.
void tst_KeldrunClientLogins::logBooksMadeLater()
{
    QFETCH(QString, table);
    QVERIFY(tdb->exec("DROP TABLE IF EXISTS " + table));
    const QString columns = table.endsWith("pulselog")
        ? "(id serial PRIMARY KEY, date_post bigint NOT NULL, driver varchar(255) NOT NULL, object_id integer NOT NULL, "
          "pulse integer NOT NULL, id_connection integer NOT NULL)"
        : "(id serial PRIMARY KEY, object_id integer NOT NULL, date_post bigint NOT NULL, fuel integer NOT NULL, "
          "id_connection integer NOT NULL)";
    QVERIFY(tdb->exec("CREATE TABLE " + table + " " + columns));
    const QString insert = table.endsWith("pulselog")
        ? "INSERT INTO " + table + " (date_post, driver, object_id, pulse, id_connection) VALUES (1700000000, 'Driver', ?, 72, 0)"
        : "INSERT INTO " + table + " (object_id, date_post, fuel, id_connection) VALUES (?, 1700000000, 40, 0)";
    QVERIFY(tdb->exec(insert, {objectA}));
    QVERIFY(tdb->exec(insert, {objectB}));
    for (const QString& who : {QStringLiteral("op"), QStringLiteral("boss")}) {
        QString error;
        QCOMPARE(objects(who, "SELECT object_id FROM " + table, &error), QStringLiteral("error"));
        QVERIFY2(error.contains("permission denied"), qPrintable(error));
    }
    QFile sql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
    QVERIFY(sql.open(QIODevice::ReadOnly));
    QVERIFY(tdb->exec(QStringLiteral("SET tessil.client_role = '%1'").arg(role)));
    QVERIFY(tdb->exec(QString::fromUtf8(sql.readAll())));
    QString error;
    QCOMPARE(objects("op", "SELECT object_id FROM " + table, &error), QStringLiteral("A"));
    QCOMPARE(objects("boss", "SELECT object_id FROM " + table, &error), QStringLiteral("A B"));
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// The login handed out ends with its gateway session: at log-off, and when a newer login of its
// user forces the session off (the newer one asks for its own).
void tst_KeldrunClientLogins::loginEndsWithItsSession_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("logged off") << QStringLiteral("logged off");
    QTest::newRow("forced off by a newer login") << QStringLiteral("forced off");
    // The connection is closed under a refused login's id; the session it held ends all the same.
    QTest::newRow("second login on it refused") << QStringLiteral("refused");
}

void tst_KeldrunClientLogins::loginEndsWithItsSession()
{
    QFETCH(QString, end);
    static int serial = 0;
    const QString user = QStringLiteral("shift%1").arg(++serial);
    const int temp = TestBuild::addUser(tdb->db(), user, "s");
    QVERIFY(temp > 0 && TestBuild::addRight(tdb->db(), temp, objectA, 201, 1));
    QString error;
    QStringList params;
    GatewayClient c;
    QVERIFY(c.connectTo(h->port, tls.caList()) && c.login(user, "s"));
    c.send("Get_connection");
    QVERIFY(c.waitFor("Connection"));
    QDataStream in(c.last("Connection").data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> params;
    QVERIFY2(opens(params, &error), qPrintable(error));
    GatewayClient newer;
    if (end == QLatin1String("logged off")) {
        c.socket.disconnectFromHost();
    } else if (end == QLatin1String("forced off")) {
        QVERIFY(newer.connectTo(h->port, tls.caList()) && newer.login(user, "s"));
    } else {
        c.send("Autorization", "", GatewayClient::loginData(user, "wrong", false, QString()));
        QVERIFY(c.waitFor("Passwd_false"));
    }
    QVERIFY(c.waitClosed());
    QVERIFY(waitUntil([&]() { return !opens(params, &error); }, 10000));
    QVERIFY2(error.contains("not permitted to log in") || error.contains("password authentication failed"), qPrintable(error));
}

// A deleted user's login opens nothing more, whoever deleted him.
void tst_KeldrunClientLogins::loginEndsWithItsUser()
{
    const int temp = TestBuild::addUser(tdb->db(), "leaver", "l");
    QVERIFY(temp > 0 && TestBuild::addRight(tdb->db(), temp, objectA, 201, 1));
    const QStringList params = connectionOf("leaver", "l");
    QString error;
    QVERIFY2(opens(params, &error), qPrintable(error));
    QVERIFY(tdb->exec("DELETE FROM \"Person_Setup\" WHERE \"Id_connect\" = ?", {temp}));
    QVERIFY(tdb->exec("DELETE FROM \"Connections\" WHERE \"Id\" = ?", {temp}));
    QVERIFY(!opens(params, &error));
    QVERIFY2(error.contains("not permitted to log in") || error.contains("password authentication failed"), qPrintable(error));
}

// One user's login holds a bounded share of the database: 16 sessions, a day's validity, bounded
// statements, idle transactions and temporary files.
void tst_KeldrunClientLogins::loginBounded()
{
    const QString login = opParams.at(2);
    QCOMPARE(tdb->scalar("SELECT rolconnlimit FROM pg_roles WHERE rolname = ?", {login}).toInt(), 16);
    const double hours = tdb->scalar("SELECT extract(epoch FROM rolvaliduntil - now()) / 3600 FROM pg_roles WHERE rolname = ?",
                                     {login})
                             .toDouble();
    QVERIFY2(hours > 23 && hours <= 24, qPrintable(QString::number(hours)));
    // While its user stays logged in, the login is renewed for another day.
    QVERIFY(tdb->exec(QStringLiteral("ALTER ROLE \"%1\" VALID UNTIL '%2'")
                          .arg(login, QDateTime::currentDateTimeUtc().addSecs(3600).toString(Qt::ISODate))));
    h->kernel->renewClientLogins();
    const double renewed = tdb->scalar("SELECT extract(epoch FROM rolvaliduntil - now()) / 3600 FROM pg_roles WHERE rolname = ?",
                                       {login})
                               .toDouble();
    QVERIFY2(renewed > 23 && renewed <= 24, qPrintable(QString::number(renewed)));
    const QString settings = tdb->scalar("SELECT array_to_string(setconfig, ',') FROM pg_db_role_setting s JOIN pg_roles r "
                                         "ON r.oid = s.setrole WHERE r.rolname = ? AND s.setdatabase = 0",
                                         {login})
                                 .toString();
    for (const char* setting : {"statement_timeout=10min", "idle_in_transaction_session_timeout=5min", "temp_file_limit=2GB"})
        QVERIFY2(settings.contains(setting), qPrintable(settings));
    {
        QSqlDatabase db = QSqlDatabase::database("op", false);
        QSqlQuery q(db);
        QVERIFY(q.exec("SHOW statement_timeout") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("10min"));
    }
    // Sessions up to the limit open, the next one is refused.
    const QStringList params = connectionOf("op", "o");
    QStringList names;
    QString error;
    bool refused = false;
    for (int i = 0; i < 20 && !refused; ++i) {
        const QString name = QStringLiteral("many%1").arg(i);
        names << name;
        refused = !open(name, params, &error);
    }
    QVERIFY(refused);
    QVERIFY2(error.contains("too many connections for role"), qPrintable(error));
    QCOMPARE(tdb->scalar("SELECT count(*) FROM pg_stat_activity WHERE usename = ?", {login}).toInt(), 16);
    for (const QString& name : qAsConst(names)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    // The connections of the tests before went with the rotated password's hand-out: open again.
    QSqlDatabase::database("op", false).close();
    QSqlDatabase::removeDatabase("op");
    opParams = params;
    QVERIFY2(open("op", opParams, &error), qPrintable(error));
}

// The login handed out holds no key of the servers; a read it keeps open with its timeouts
// lifted ends as soon as a server's statement waits for it, and the supervisor's log names it.
void tst_KeldrunClientLogins::sessionHoldingAServerEnded()
{
    QString error;
    QVERIFY2(open("holder", opParams, &error), qPrintable(error));
    QSqlDatabase db = QSqlDatabase::database("holder", false);
    // Whatever fails, the read ends with the test (the later ones would wait for it).
    struct Close
    {
        QSqlDatabase db;
        ~Close() { db.close(); }
    } close{db};
    QSqlQuery q(db);
    QVERIFY(!q.exec("SELECT pg_advisory_lock(hashtext('public.Person_Setup'))"));
    QVERIFY2(q.lastError().text().contains("permission denied"), qPrintable(q.lastError().text()));
    QVERIFY(q.exec("SET idle_in_transaction_session_timeout = 0"));
    QVERIFY(db.transaction());
    QVERIFY(q.exec("SELECT count(*) FROM archive.master_table"));
    const int pid = tdb->scalar("SELECT pid FROM pg_stat_activity WHERE usename = ? AND state = 'idle in transaction'",
                                {opParams.at(2)})
                        .toInt();
    QVERIFY(pid > 0);
    {
        BackgroundStatement server(*tdb, {"SET lock_timeout = '120s'",
                                          "ALTER TABLE archive.master_table ADD COLUMN IF NOT EXISTS sens_978 real"});
        const bool done = QTest::qWaitFor([&] { return server.done(); }, TestTime::deadline(30000));
        if (!done)
            db.rollback();
        QVERIFY(QTest::qWaitFor([&] { return server.done(); }, TestTime::deadline(150000)));
        QVERIFY(done);
        QVERIFY2(server.ok(), qPrintable(server.error()));
    }
    const QByteArray line = QStringLiteral("Session %1 of the database login %2 ended: it kept a server's session waiting for a lock")
                                .arg(pid)
                                .arg(opParams.at(2))
                                .toUtf8();
    QVERIFY(QTest::qWaitFor([&] { return h->logText().contains(line); }, TestTime::deadline(10000)));
    QVERIFY(!q.exec("SELECT 1"));
    db.close();
    QSqlDatabase::removeDatabase("holder");
}

// Two sites' databases on one cluster, each with its client role: a user of the same id on both
// gets two logins, one site's hand-out leaves the other's login alone, and one site's login reads
// nothing of the other's database.
void tst_KeldrunClientLogins::twoDatabasesOnOneCluster()
{
    TestDatabase other(QStringLiteral("othersite"));
    QVERIFY(other.isOpen());
    const QString otherRole = role + QStringLiteral("_b");
    QString error;
    QVERIFY2(ClientAccount::makeRole(&other, otherRole, &error), qPrintable(error));
    struct Drop
    {
        TestDatabase* db;
        QString name;
        ~Drop() { ClientAccount::dropRole(db, name); }
    } drop{&other, otherRole};
    // Both sites' users in the same order: the same ids.
    const int otherOp = TestBuild::addUser(other.db(), "op", "o2");
    QCOMPARE(otherOp, op);
    KernelHarness site(tls, [&](QSettings& ini) {
        other.writeBaseKeys(ini);
        ini.setValue("Base/ClientSqlLogin", otherRole);
    });
    QVERIFY(site.start());
    GatewayClient c;
    QVERIFY(c.connectTo(site.port, tls.caList()) && c.login("op", "o2"));
    c.send("Get_connection");
    QVERIFY(c.waitFor("Connection"));
    QStringList otherParams;
    QDataStream in(c.last("Connection").data);
    in.setVersion(QDataStream::Qt_4_5);
    in >> otherParams;
    QCOMPARE(otherParams.value(0), other.name());
    QVERIFY(otherParams.value(2) != opParams.at(2));
    QVERIFY2(opens(otherParams, &error), qPrintable(error));
    // This site's login still opens with its own password.
    QVERIFY2(opens(opParams, &error), qPrintable(error));
    // The other site's login does not even connect to this site's database (nor this site's to
    // the other's), so it can hold nothing there.
    QStringList crossed = otherParams;
    crossed[0] = opParams.at(0);
    QVERIFY(!open("crossed", crossed, &error));
    QVERIFY2(error.contains("permission denied"), qPrintable(error));
    QSqlDatabase::database("crossed", false).close();
    QSqlDatabase::removeDatabase("crossed");
    crossed = opParams;
    crossed[0] = otherParams.at(0);
    QVERIFY(!open("crossed", crossed, &error));
    QVERIFY2(error.contains("permission denied"), qPrintable(error));
    QSqlDatabase::database("crossed", false).close();
    QSqlDatabase::removeDatabase("crossed");
    // Under one client role too (a folder set up before), the names differ.
    const QString oid = tdb->scalar("SELECT oid FROM pg_database WHERE datname = current_database()").toString();
    const QString otherOid = other.scalar("SELECT oid FROM pg_database WHERE datname = current_database()").toString();
    QVERIFY(oid != otherOid);
    QVERIFY(opParams.at(2).contains("_" + oid + "_") && otherParams.at(2).contains("_" + otherOid + "_"));
}

// A login's session that lifts its work_mem and sorts more than it may hold in memory is ended by
// the supervisor, which names it in its log; the login's other session stays.
void tst_KeldrunClientLogins::heavySessionEnded()
{
    const int hog = TestBuild::addUser(tdb->db(), "hog", "h");
    QVERIFY(hog > 0 && TestBuild::addRight(tdb->db(), hog, objectA, 201, 1));
    KernelHarness site(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/ClientSqlLogin", role);
    });
    QVERIFY(site.start(KernelHarness::defaultTickMs, [](TKernelKeldrun::Options& o) { o.clientMemoryKb = 64 * 1024; }));
    GatewayClient c;
    QVERIFY(c.connectTo(site.port, tls.caList()) && c.login("hog", "h"));
    const QStringList params = askConnection(c);
    QString error;
    QVERIFY2(open("hogIdle", params, &error), qPrintable(error));
    QSqlQuery idle(QSqlDatabase::database("hogIdle", false));
    QVERIFY(idle.exec("SELECT 1"));
    BackgroundStatement sort(*tdb,
                             {"SET work_mem = '4GB'", "SET statement_timeout = '300s'",
                              "SELECT count(*) FROM (SELECT g FROM generate_series(1, 400000000) g ORDER BY g DESC) s"},
                             params.at(2), params.at(3));
    int pid = 0;
    QVERIFY(waitUntil([&]() {
        pid = tdb->scalar("SELECT pid FROM pg_stat_activity WHERE usename = ? AND state = 'active'", {params.at(2)}).toInt();
        return pid > 0 || sort.done();
    }, 30000));
    QVERIFY(waitUntil([&]() { return sort.done(); }, 120000));
    QVERIFY(!sort.ok());
    const QByteArray line = QStringLiteral("Session %1 of the database login %2 ended: its login's sessions held more than 64 MB of memory")
                                .arg(pid)
                                .arg(params.at(2))
                                .toUtf8();
    QVERIFY(waitUntil([&]() { return site.logText().contains(line); }, 10000));
    QVERIFY(idle.exec("SELECT 1"));
    QSqlDatabase::database("hogIdle", false).close();
    QSqlDatabase::removeDatabase("hogIdle");
}

// temp_file_limit bounds each process alone: a login's session whose four parallel workers each
// spill below the login's limit, but not together, is ended by the supervisor, which names it.
void tst_KeldrunClientLogins::workersTemporaryFilesEnded()
{
    const int spiller = TestBuild::addUser(tdb->db(), "spiller", "s");
    QVERIFY(spiller > 0 && TestBuild::addRight(tdb->db(), spiller, objectA, 201, 1));
    QVERIFY(tdb->exec("CREATE TABLE public.spill_rows AS SELECT g, md5(g::text) AS t FROM generate_series(1, 1000000) g"));
    QVERIFY(tdb->exec("ANALYZE public.spill_rows"));
    QVERIFY(tdb->exec(QStringLiteral("GRANT SELECT ON public.spill_rows TO %1").arg(role)));
    KernelHarness site(tls, [this](QSettings& ini) {
        tdb->writeBaseKeys(ini);
        ini.setValue("Base/ClientSqlLogin", role);
    });
    QVERIFY(site.start());
    GatewayClient c;
    QVERIFY(c.connectTo(site.port, tls.caList()) && c.login("spiller", "s"));
    const QStringList params = askConnection(c);
    // About 12 MB in each worker, 50 MB together.
    QVERIFY(tdb->exec(QStringLiteral("ALTER ROLE %1 SET temp_file_limit = '30MB'").arg(params.at(2))));
    BackgroundStatement sort(*tdb,
                             {"SET work_mem = '64kB'", "SET statement_timeout = '90s'", "SET max_parallel_workers_per_gather = 4",
                              "SET parallel_setup_cost = 0", "SET parallel_tuple_cost = 0", "SET min_parallel_table_scan_size = 0",
                              "SET parallel_leader_participation = off",
                              "SELECT count(*) FROM (SELECT * FROM public.spill_rows ORDER BY t, g OFFSET 0) s "
                              "WHERE (SELECT count(*) FROM generate_series(1, 20000 + s.g % 2)) > 0"},
                             params.at(2), params.at(3));
    int pid = 0;
    QVERIFY(waitUntil([&]() {
        pid = tdb->scalar("SELECT pid FROM pg_stat_activity WHERE usename = ? AND backend_type = 'client backend' AND state = 'active'",
                          {params.at(2)})
                  .toInt();
        return pid > 0 || sort.done();
    }, 30000));
    QVERIFY(waitUntil([&]() { return sort.done(); }, 240000));
    QVERIFY(tdb->exec("DROP TABLE public.spill_rows"));
    QVERIFY(!sort.ok());
    const QByteArray line = QStringLiteral("Session %1 of the database login %2 ended: its temporary files with those of its "
                                           "parallel workers passed its login's limit")
                                .arg(pid)
                                .arg(params.at(2))
                                .toUtf8();
    QVERIFY2(waitUntil([&]() { return site.logText().contains(line); }, 10000), qPrintable(sort.error()));
}

QTEST_GUILESS_MAIN(tst_KeldrunClientLogins)
#include "tst_keldrun_clientlogins.moc"
