// The client role (scripts/lib/client-role.sql, applied by scripts/run) and a user's login in it
// (api.client_login_set): the login reads the tables the clients need, never a password column,
// the users or the rights, and writes nothing; the role itself cannot log in.

#include "supervisor/clientlogin.h"
#include "testsupport/builders.h"
#include "testsupport/clientaccount.h"
#include "testsupport/testdb.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <memory>

class tst_ClientRole : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void reads_data();
    void reads();
    void roleCannotLogIn();
    void refusedRoles_data();
    void refusedRoles();
    void scramVerifierAsPostgresMakesIt();
    void loginNames_data();
    void loginNames();

private:
    std::unique_ptr<TestDatabase> tdb;
    std::unique_ptr<ClientAccount> account;
};

void tst_ClientRole::initTestCase()
{
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    const int alice = TestBuild::addUser(tdb->db(), QStringLiteral("alice"), QStringLiteral("pw-alice"));
    QVERIFY(alice > 0);
    account.reset(new ClientAccount(tdb.get(), QStringLiteral("client")));
    QString error;
    QVERIFY2(account->open(&error, alice), qPrintable(error));
    // Again, as every start of scripts/run does.
    QFile sql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
    QVERIFY(sql.open(QIODevice::ReadOnly));
    QVERIFY(tdb->exec(QStringLiteral("SET tessil.client_role = '%1'").arg(account->roleName())));
    QVERIFY(tdb->exec(QString::fromUtf8(sql.readAll())));
}

void tst_ClientRole::cleanupTestCase()
{
    account.reset();
    tdb.reset();
}

void tst_ClientRole::reads_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("login names") << QStringLiteral("SELECT \"Id\", \"Login\", \"Admin\" FROM \"Connections\"") << false;
    QTest::newRow("password hashes") << QStringLiteral("SELECT \"Password\" FROM \"Connections\"") << false;
    QTest::newRow("whole user rows") << QStringLiteral("SELECT * FROM \"Connections\"") << false;
    QTest::newRow("hashes in a function") << QStringLiteral("SELECT max(length(\"Password\")) FROM \"Connections\"") << false;
    QTest::newRow("rights") << QStringLiteral("SELECT * FROM \"Person_Setup\"") << false;
    QTest::newRow("older rights") << QStringLiteral("SELECT * FROM \"Objects_permission\"") << false;
    QTest::newRow("logins of users") << QStringLiteral("SELECT * FROM \"ClientLogins\"") << false;
    QTest::newRow("making logins") << QStringLiteral("SELECT api.client_login_set('x_1', 'x', 1, 'pw')") << false;
    QTest::newRow("objects") << QStringLiteral("SELECT * FROM \"Objects\"") << true;
    QTest::newRow("archive") << QStringLiteral("SELECT * FROM archive.lastdata") << true;
    QTest::newRow("no writes") << QStringLiteral("UPDATE \"Objects\" SET \"guid\" = 'x'") << false;
    QTest::newRow("no password writes") << QStringLiteral("UPDATE \"Connections\" SET \"Password\" = 'x'") << false;
    QTest::newRow("no rights of his own") << QStringLiteral("INSERT INTO \"Person_Setup\" VALUES (1, 1, 1, 201)") << false;
}

void tst_ClientRole::reads()
{
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    QSqlQuery q(account->db());
    const bool ok = q.exec(statement);
    QVERIFY2(ok == allowed, qPrintable(q.lastError().text()));
    if (!allowed)
        QVERIFY2(q.lastError().text().contains(QLatin1String("permission denied")), qPrintable(q.lastError().text()));
}

void tst_ClientRole::roleCannotLogIn()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("group"));
    db.setHostName(TestDatabase::host());
    db.setPort(TestDatabase::port());
    db.setUserName(account->roleName());
    db.setDatabaseName(tdb->name());
    QVERIFY(!db.open());
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("group"));
}

// A login goes only into a role set up as a client role, and only a plain role becomes a login.
void tst_ClientRole::refusedRoles_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("group");
    QTest::newRow("the supervisor's own account") << QString() << QStringLiteral("x_cr_1") << TestDatabase::user();
    QTest::newRow("a predefined role") << QString() << QStringLiteral("x_cr_2") << QStringLiteral("pg_read_all_data");
    QTest::newRow("a role without the client rights") << QStringLiteral("CREATE ROLE x_cr_plain NOLOGIN")
                                                      << QStringLiteral("x_cr_3") << QStringLiteral("x_cr_plain");
    QTest::newRow("a login name that is an administrator's")
        << QStringLiteral("CREATE ROLE x_cr_boss LOGIN CREATEROLE") << QStringLiteral("x_cr_boss") << QString();
}

void tst_ClientRole::refusedRoles()
{
    QFETCH(QString, setup);
    QFETCH(QString, login);
    QFETCH(QString, group);
    if (group.isEmpty())
        group = account->roleName();
    if (!setup.isEmpty())
        QVERIFY(tdb->exec(setup));
    QSqlQuery q(tdb->db());
    QVERIFY(q.prepare(QStringLiteral("SELECT api.client_login_set(?, ?, 1, 'pw')")));
    q.addBindValue(login);
    q.addBindValue(group);
    QVERIFY(!q.exec());
    QVERIFY2(q.lastError().text().contains(QLatin1String("client_login_set")), qPrintable(q.lastError().text()));
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"ClientLogins\" WHERE \"Role\" = ?"), {login}).toInt(), 0);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT rolcreaterole FROM pg_roles WHERE rolname = ?"), {login}).toBool(),
             login == QLatin1String("x_cr_boss"));
    for (const char* made : {"x_cr_plain", "x_cr_boss"})
        tdb->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(QLatin1String(made)));
}

// PostgreSQL hashes a password text itself; with its salt and count the supervisor's verifier
// of the same password must be the same text.
void tst_ClientRole::scramVerifierAsPostgresMakesIt()
{
    QVERIFY(tdb->exec(QStringLiteral("CREATE ROLE x_cr_scram NOLOGIN")));
    QVERIFY(tdb->exec(QStringLiteral("SET password_encryption = 'scram-sha-256'")));
    QVERIFY(tdb->exec(QStringLiteral("ALTER ROLE x_cr_scram PASSWORD 'pencil-7Hq'")));
    const QString stored = tdb->scalar(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = 'x_cr_scram'")).toString();
    tdb->exec(QStringLiteral("DROP ROLE x_cr_scram"));
    // SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>
    const QStringList parts = stored.split(QLatin1Char('$'));
    QCOMPARE(parts.size(), 3);
    const QStringList head = parts.at(1).split(QLatin1Char(':'));
    QCOMPARE(head.size(), 2);
    const QByteArray salt = QByteArray::fromBase64(head.at(1).toLatin1());
    QCOMPARE(ClientLogin::scramVerifier(QStringLiteral("pencil-7Hq"), salt, head.at(0).toInt()), stored);
    QVERIFY(ClientLogin::scramVerifier(QStringLiteral("pencil-7Hr"), salt, head.at(0).toInt()) != stored);
}

void tst_ClientRole::loginNames_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<uint>("database");
    QTest::addColumn<int>("user");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("tessil_client") << 16384u << 42 << QStringLiteral("tessil_client_16384_42");
    QTest::newRow("another database") << QStringLiteral("tessil_client") << 16391u << 42
                                      << QStringLiteral("tessil_client_16391_42");
    QTest::newRow("no database") << QStringLiteral("tessil_client") << 0u << 42 << QString();
    QTest::newRow("no user yet") << QStringLiteral("tessil_client") << 16384u << 0 << QString();
    QTest::newRow("temporary id") << QStringLiteral("tessil_client") << 16384u << -10 << QString();
    QTest::newRow("quote in the role") << QStringLiteral("a\"b") << 16384u << 1 << QString();
    QTest::newRow("capitals") << QStringLiteral("Client") << 16384u << 1 << QString();
    QTest::newRow("empty role") << QString() << 16384u << 1 << QString();
    // 41 letters, "_", ten digits, "_" and ten digits: 63 bytes, PostgreSQL's most.
    QTest::newRow("63 bytes") << QString(41, QLatin1Char('c')) << 4294967295u << 2147483647
                              << QString(41, QLatin1Char('c')) + "_4294967295_2147483647";
    QTest::newRow("64 bytes") << QString(42, QLatin1Char('c')) << 4294967295u << 2147483647 << QString();
}

void tst_ClientRole::loginNames()
{
    QFETCH(QString, role);
    QFETCH(uint, database);
    QFETCH(int, user);
    QFETCH(QString, name);
    QCOMPARE(ClientLogin::loginName(role, database, user), name);
}

QTEST_GUILESS_MAIN(tst_ClientRole)
#include "tst_clientrole.moc"
