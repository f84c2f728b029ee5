#pragma once

// A metering database for tests on either back end the programs speak: the PostgreSQL test
// database (its check session has "meter" first on the search path, as the programs have it) or
// an SQLite file of db/metering-sqlite.sql (its archive tables reached as archive.x too). Checks
// name tables without a schema, archive.x aside, and read values through the helpers below so
// one table of cases serves both.

#include "servers/metering/testing/sqlitefile.h"
#include "testsupport/testdb.h"

#include <QDateTime>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <memory>

class MeterTestDb
{
public:
    explicit MeterTestDb(bool sqlite)
        : lite(sqlite)
    {
        if (!lite) {
            pg = std::make_unique<TestDatabase>();
            if (pg->isOpen())
                QSqlQuery(pg->db()).exec(QStringLiteral("SET search_path = meter, public"));
            return;
        }
        static int serial = 0;
        connection = QStringLiteral("meter_sqlite_check_%1").arg(++serial);
        file = dir.filePath(QStringLiteral("z.db"));
        m_error = createMeteringSqliteFile(file);
        if (!m_error.isEmpty())
            return;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            m_error = db.lastError().text();
            return;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("ATTACH DATABASE ? AS archive"));
        q.addBindValue(file);
        if (!q.exec())
            m_error = q.lastError().text();
    }
    ~MeterTestDb()
    {
        if (lite && !connection.isEmpty()) {
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
        }
    }
    MeterTestDb(const MeterTestDb&) = delete;
    MeterTestDb& operator=(const MeterTestDb&) = delete;

    bool sqlite() const { return lite; }
    bool isOpen() const { return lite ? m_error.isEmpty() : pg->isOpen(); }
    QString error() const { return lite ? m_error : pg->error(); }
    QSqlDatabase db() const { return lite ? QSqlDatabase::database(connection, false) : pg->db(); }
    TestDatabase* postgres() const { return pg.get(); }
    QString fileName() const { return file; }

    bool exec(const QString& sql, const QVariantList& binds = {})
    {
        QSqlQuery q(db());
        return run(q, sql, binds);
    }
    QVariant scalar(const QString& sql, const QVariantList& binds = {})
    {
        QSqlQuery q(db());
        if (!run(q, sql, binds) || !q.next())
            return QVariant();
        return q.value(0);
    }

    // The "Base" keys that make a program open this database; typeKey "BDType" for the registry.
    void writeBaseKeys(QSettings& s, const QString& typeKey = QStringLiteral("DBType")) const
    {
        if (lite) {
            writeMeteringSqliteKeys(s, file, typeKey);
            return;
        }
        pg->writeBaseKeys(s);
        s.setValue(QStringLiteral("Base/") + typeKey, QStringLiteral("postgres"));
        s.sync();
    }

    // A register as the same text on both: numeric text from PostgreSQL, the shortest decimal of
    // SQLite's double ("1005.05", "100"); empty for NULL.
    static QString number(const QVariant& v)
    {
        if (v.isNull())
            return QString();
        if (v.type() == QVariant::Double)
            return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        return v.toString();
    }
    // A stored time as "yyyy-MM-dd hh:mm:ss" on both.
    static QString time(const QVariant& v)
    {
        if (v.type() == QVariant::DateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return v.toString();
    }

private:
    bool run(QSqlQuery& q, const QString& sql, const QVariantList& binds)
    {
        if (!q.prepare(sql)) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        for (const QVariant& b : binds)
            q.addBindValue(b);
        if (!q.exec()) {
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return false;
        }
        return true;
    }

    bool lite;
    std::unique_ptr<TestDatabase> pg;
    QTemporaryDir dir;
    QString file;
    QString connection;
    QString m_error;
};

// Skips a PostgreSQL case where no test server runs; SQLite cases always run.
#define REQUIRE_METER_DB(mdb)                                                                \
    do {                                                                                     \
        if (!(mdb).sqlite())                                                                 \
            SKIP_WITHOUT_TEST_DB();                                                          \
        QVERIFY2((mdb).isOpen(), qPrintable((mdb).error()));                                 \
    } while (0)
