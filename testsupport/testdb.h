#pragma once

#include <QSettings>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// A database of its own for one test, cloned from the schema template that scripts/test loads.
// The cluster comes from TESSIL_TEST_PGHOST, TESSIL_TEST_PGPORT, TESSIL_TEST_PGUSER and
// TESSIL_TEST_TEMPLATE; without them available() is false and DB tests skip with that reason,
// unless TESSIL_TEST_REQUIRE_DB is set (scripts/test sets it): then a missing database fails.
class TestDatabase
{
public:
    explicit TestDatabase(const QString& connectionName = QStringLiteral("testdb"));
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    static bool available();
    // Whether a missing database is a failure rather than a reason to skip.
    static bool required();
    static QString host();
    static int port();
    static QString user();
    // The clients' door in front of the cluster (TESSIL_TEST_CLIENT_PGHOST and
    // TESSIL_TEST_CLIENT_PGPORT, which scripts/test starts): port 0 when there is none.
    static QString clientHost();
    static int clientPort();

    bool isOpen() const { return m_db.isOpen(); }
    QString error() const { return m_error; }
    QSqlDatabase db() const { return m_db; }
    QString name() const { return m_name; }
    QString connectionName() const { return m_connection; }

    // Runs one statement (prepared when it has values, directly otherwise, so DDL works too);
    // on failure returns false and fails loudly through qWarning.
    bool exec(const QString& sql, const QVariantList& binds = {});
    // First column of the first row, or an invalid QVariant.
    QVariant scalar(const QString& sql, const QVariantList& binds = {});
    // Makes every row write of ops ("INSERT", "INSERT OR UPDATE OR DELETE") on table (as SQL names
    // it, e.g. "\"Sensors\"") raise an error until allowWrites: the way to fail a change half-way
    // and see that nothing of it stays.
    bool failWrites(const QString& table, const QString& ops = QStringLiteral("INSERT"));
    bool allowWrites(const QString& table);

    // Writes the database keys of this database into group of s, as a server's ini holds them.
    void writeBaseKeys(QSettings& s, const QString& group = QStringLiteral("Base")) const;
    // Writes the address of the clients' door into a supervisor's ini, when there is one.
    static void writeClientKeys(QSettings& s);

private:
    QString m_connection;
    QString m_name;
    QString m_error;
    QSqlDatabase m_db;
};

// Skips the current QtTest function when no test cluster is configured, or fails it when the run
// requires one (a skipped test would count as passed).
#define SKIP_WITHOUT_TEST_DB()                                                               \
    do {                                                                                     \
        if (!TestDatabase::available()) {                                                    \
            if (TestDatabase::required())                                                    \
                QFAIL("no test database, but TESSIL_TEST_REQUIRE_DB is set");               \
            QSKIP("no test database: run through scripts/test");                            \
        }                                                                                    \
    } while (0)

#define REQUIRE_TEST_DB(tdb)                                                                 \
    do {                                                                                     \
        SKIP_WITHOUT_TEST_DB();                                                              \
        QVERIFY2((tdb).isOpen(), qPrintable((tdb).error()));                                 \
    } while (0)
