// The database account that "Get_connection" hands to clients (scripts/lib/client-role.sql, applied
// by scripts/run): it reads the tables the clients need, never a password column, and writes nothing.

#include "testsupport/builders.h"
#include "testsupport/testdb.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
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

private:
    std::unique_ptr<TestDatabase> tdb;
    QString role;
    QSqlDatabase client;
};

void tst_ClientRole::initTestCase()
{
    tdb.reset(new TestDatabase());
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(TestBuild::addUser(tdb->db(), QStringLiteral("alice"), QStringLiteral("pw-alice")) > 0);
    role = QStringLiteral("client_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    QVERIFY(tdb->exec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(role)));
    QVERIFY(tdb->exec(QStringLiteral("GRANT CONNECT ON DATABASE \"%1\" TO %2").arg(tdb->name(), role)));

    QFile sql(QStringLiteral(TESSIL_SOURCE_DIR "/scripts/lib/client-role.sql"));
    QVERIFY(sql.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(sql.readAll());
    QVERIFY(tdb->exec(QStringLiteral("SET tessil.client_role = '%1'").arg(role)));
    QVERIFY(tdb->exec(text));
    QVERIFY(tdb->exec(text)); // again, as every start of scripts/run does

    client = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("client"));
    client.setHostName(TestDatabase::host());
    client.setPort(TestDatabase::port());
    client.setUserName(role);
    client.setDatabaseName(tdb->name());
    QVERIFY2(client.open(), qPrintable(client.lastError().text()));
}

void tst_ClientRole::cleanupTestCase()
{
    if (client.isValid())
        client.close();
    client = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("client"));
    if (tdb && !role.isEmpty()) {
        tdb->exec(QStringLiteral("DROP OWNED BY %1").arg(role));
        tdb->exec(QStringLiteral("REVOKE CONNECT ON DATABASE \"%1\" FROM %2").arg(tdb->name(), role));
        tdb->exec(QStringLiteral("DROP ROLE %1").arg(role));
    }
    tdb.reset();
}

void tst_ClientRole::reads_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("login names") << QStringLiteral("SELECT \"Id\", \"Login\", \"Admin\" FROM \"Connections\"") << true;
    QTest::newRow("password hashes") << QStringLiteral("SELECT \"Password\" FROM \"Connections\"") << false;
    QTest::newRow("whole user rows") << QStringLiteral("SELECT * FROM \"Connections\"") << false;
    QTest::newRow("hashes in a function") << QStringLiteral("SELECT max(length(\"Password\")) FROM \"Connections\"") << false;
    QTest::newRow("objects") << QStringLiteral("SELECT * FROM \"Objects\"") << true;
    QTest::newRow("archive") << QStringLiteral("SELECT * FROM archive.lastdata") << true;
    QTest::newRow("no writes") << QStringLiteral("UPDATE \"Objects\" SET \"guid\" = 'x'") << false;
    QTest::newRow("no password writes") << QStringLiteral("UPDATE \"Connections\" SET \"Password\" = 'x'") << false;
}

void tst_ClientRole::reads()
{
    QFETCH(QString, statement);
    QFETCH(bool, allowed);
    QSqlQuery q(client);
    const bool ok = q.exec(statement);
    QVERIFY2(ok == allowed, qPrintable(q.lastError().text()));
    if (!allowed)
        QVERIFY2(q.lastError().text().contains(QLatin1String("permission denied")), qPrintable(q.lastError().text()));
}

QTEST_GUILESS_MAIN(tst_ClientRole)
#include "tst_clientrole.moc"
