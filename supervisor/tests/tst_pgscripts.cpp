// The psql helpers of the server-side scripts (scripts/lib/pg.sh) against the test cluster: a
// database name reaches psql and SQL as a name, whatever it holds, and one that cannot be a name
// is refused.

#include "testsupport/testdb.h"

#include <QProcess>
#include <QtTest>

// Runs short bash scripts that call the psql helpers and judges them by exit code and output. Each
// row of the data functions gives one database name, which bash() hands over as an argument, so
// the name is never part of the script text. Names that can be used must come back from the server
// unchanged; the others must end in an error before any output. Without the expected host and
// user, initTestCase skips the whole class.
class tst_PgScripts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nameStaysAName_data();
    void nameStaysAName();
    void unusableNameRefused_data();
    void unusableNameRefused();

private:
    // Runs script in bash after sourcing pg.sh, with PORT set and the name as $1.
    int bash(const QString& script, const QString& name, QByteArray* out, QByteArray* err = nullptr);
};

int tst_PgScripts::bash(const QString& script, const QString& name, QByteArray* out, QByteArray* err)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PORT"), QString::number(TestDatabase::port()));
    p.setProcessEnvironment(env);
    // After -c and the script, the next word becomes $0 and only the one after it $1; without the
    // second "bash" the name would land in $0.
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral(". '" TESSIL_SOURCE_DIR "/scripts/lib/pg.sh'; ") + script,
             QStringLiteral("bash"), name});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    // After a crash exitCode() means nothing, so -1 stands for it, as for a timeout.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

void tst_PgScripts::initTestCase()
{
    TestDatabase tdb;
    REQUIRE_TEST_DB(tdb);
    if (TestDatabase::host() != QLatin1String("127.0.0.1") || TestDatabase::user() != QLatin1String("postgres"))
        QSKIP("pg.sh speaks to postgres on 127.0.0.1 only");
}

void tst_PgScripts::nameStaysAName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "tessil_pg_plain";
    QTest::newRow("a connection string") << "tessil_pg host=nowhere.invalid port=1";
    QTest::newRow("quotes and a backslash") << "tessil_pg it's \"quoted\" \\ here";
    QTest::newRow("statement after a quote") << "tessil_pg\"; DROP DATABASE postgres; --";
}

void tst_PgScripts::nameStaysAName()
{
    QFETCH(QString, name);
    QByteArray out;
    // Created (and found again on a second run), then spoken to by the same name.
    QCOMPARE(bash(QStringLiteral("pg_create_db \"$PORT\" \"$1\" && pg_create_db \"$PORT\" \"$1\" && "
                                 "pg_psql \"$PORT\" \"$1\" -tAc 'SELECT current_database()'"),
                  name, &out),
             0);
    QCOMPARE(QString::fromUtf8(out).trimmed(), name);
    // psql fills in :"db" as a quoted identifier, doubling any quotes inside it. It does not do so
    // for a statement given with -c, hence the pipe.
    QCOMPARE(bash(QStringLiteral("echo 'DROP DATABASE :\"db\"' | pg_psql \"$PORT\" postgres -v db=\"$1\" && "
                                 "pg_psql \"$PORT\" postgres -tAc \"SELECT count(*) FROM pg_database WHERE datname = 'postgres'\""),
                  name, &out),
             0);
    QCOMPARE(out.trimmed(), QByteArray("1"));
}

void tst_PgScripts::unusableNameRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("line break") << "tessil_pg\nx";
    QTest::newRow("64 bytes") << QString(64, QLatin1Char('a'));
    // 32 letters make 64 bytes in UTF-8, one more than the 63 PostgreSQL keeps of a name; a check
    // that counted characters would let this one through.
    QTest::newRow("32 letters of two bytes") << QString(32, QChar(0x0436));
}

void tst_PgScripts::unusableNameRefused()
{
    QFETCH(QString, name);
    QByteArray out;
    QByteArray err;
    QVERIFY(bash(QStringLiteral("pg_psql \"$PORT\" \"$1\" -tAc 'SELECT 1'"), name, &out, &err) != 0);
    // A timeout or a failed connection gives a nonzero code too; only the message shows that the
    // name was refused.
    QVERIFY2(err.contains("cannot be used"), err.constData());
    QVERIFY(out.isEmpty());
}

QTEST_MAIN(tst_PgScripts)
#include "tst_pgscripts.moc"
