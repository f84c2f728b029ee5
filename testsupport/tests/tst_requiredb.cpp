/*
 * Starts its own executable again as a child with the database settings taken out of the
 * environment, and judges REQUIRE_TEST_DB from outside, by the child's output and exit code. The
 * marker variable set by missingDatabase is what lets probe do its real work in that child.
 */
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

// A database test without its database must not pass silently: skipped on a developer's plain
// run, failed when the run requires the database (scripts/test sets TESSIL_TEST_REQUIRE_DB).
class TestRequireDb : public QObject
{
    Q_OBJECT

private slots:
    void missingDatabase_data();
    void missingDatabase();
    void probe();
};

void TestRequireDb::missingDatabase_data()
{
    QTest::addColumn<bool>("required");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<QByteArray>("says");
    QTest::newRow("plain run skips") << false << true << QByteArray("SKIP");
    QTest::newRow("required run fails") << true << false << QByteArray("FAIL!");
}

void TestRequireDb::missingDatabase()
{
    QFETCH(bool, required);
    QFETCH(bool, passes);
    QFETCH(QByteArray, says);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited values could let the child find a database, or turn the plain row into a required
    // run.
    env.remove(QStringLiteral("TESSIL_TEST_PGPORT"));
    env.remove(QStringLiteral("TESSIL_TEST_TEMPLATE"));
    env.remove(QStringLiteral("TESSIL_TEST_REQUIRE_DB"));
    if (required)
        env.insert(QStringLiteral("TESSIL_TEST_REQUIRE_DB"), QStringLiteral("1"));
    env.insert(QStringLiteral("TESSIL_PROBE_CHILD"), QStringLiteral("1"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument limits the child to probe; without it the child would run missingDatabase too
    // and start children of its own without end.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("probe")});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAll();
    QVERIFY2(output.contains(says), output.constData());
    // A skip leaves the exit code at 0, a failed check does not; a crash counts as not passing.
    QCOMPARE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, passes);
}

void TestRequireDb::probe()
{
    // Runs for real only in the child that missingDatabase starts.
    if (qEnvironmentVariableIsEmpty("TESSIL_PROBE_CHILD"))
        QSKIP("run by missingDatabase");
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
}

QTEST_GUILESS_MAIN(TestRequireDb)
#include "tst_requiredb.moc"
