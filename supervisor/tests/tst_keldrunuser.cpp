// The account program of the setup scripts (KeldrunUser) as a process against the test database:
// with -if-empty it adds the first account only, even when another run adds one at the same moment.

#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestKeldrunUser : public QObject
{
    Q_OBJECT

private slots:
    void ifEmptyBesideAnotherRun_data();
    void ifEmptyBesideAnotherRun();
    void takenLogin_data();
    void takenLogin();
};

void TestKeldrunUser::ifEmptyBesideAnotherRun_data()
{
    QTest::addColumn<QString>("login");
    QTest::newRow("the same login") << QStringLiteral("admin");
    QTest::newRow("another login") << QStringLiteral("admin2");
}

// Another run stores its account in a transaction not yet committed while this one starts with
// -if-empty on the empty table: this one waits for it and adds nothing, so that a fresh database
// does not get two first accounts.
void TestKeldrunUser::ifEmptyBesideAnotherRun()
{
    QFETCH(QString, login);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"Connections\"")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("keldrun.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
    }
    bool waited = false;
    TestProcess run;
    {
        HeldTransaction other(tdb, {QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") "
                                                   "VALUES ('admin', 'x', true)")});
        QVERIFY(other.waitHeld());
        run.start(QStringLiteral(TESSIL_BIN_DIR "/KeldrunUser"),
                  {QStringLiteral("-ini"), ini, QStringLiteral("-login"), login, QStringLiteral("-admin"),
                   QStringLiteral("-if-empty")});
        QVERIFY(run.waitForStarted());
        // The password goes out before the test's thread blocks in finish().
        run.write("secret\n");
        QVERIFY(run.waitForBytesWritten(TestTime::deadline(10000)));
        run.closeWriteChannel();
        waited = other.finish();
        QVERIFY(run.waitForFinished(TestTime::deadline(60000)));
    }
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Connections\"")).toInt(), 1);
    QCOMPARE(run.exitCode(), 3);
    QVERIFY(waited);
}

void TestKeldrunUser::takenLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("accounts");
    QTest::newRow("a login already taken: nothing added") << QStringLiteral("admin") << 4 << 1;
    QTest::newRow("another login: added") << QStringLiteral("deputy") << 0 << 2;
}

// A second account under a login that names one already is refused: the gateway checks a
// password against the first account of a login only.
void TestKeldrunUser::takenLogin()
{
    QFETCH(QString, login);
    QFETCH(int, exitCode);
    QFETCH(int, accounts);
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"Connections\"")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") VALUES ('admin', 'x', true)")));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("keldrun.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
    }
    TestProcess run;
    run.start(QStringLiteral(TESSIL_BIN_DIR "/KeldrunUser"), {QStringLiteral("-ini"), ini, QStringLiteral("-login"), login});
    QVERIFY(run.waitForStarted());
    run.write("secret\n");
    run.closeWriteChannel();
    QVERIFY(run.waitForFinished(TestTime::deadline(60000)));
    QCOMPARE(run.exitCode(), exitCode);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Connections\"")).toInt(), accounts);
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'admin'")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestKeldrunUser)
#include "tst_keldrunuser.moc"
