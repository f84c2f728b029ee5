#pragma once

// A metering database as an SQLite file for tests: the tables of db/metering-sqlite.sql, and the
// "Base" keys that make a metering program open it.

#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Creates the tables in file (made when missing); the error text, empty on success.
inline QString createMeteringSqliteFile(const QString& file)
{
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("metering_sqlite_setup"));
        db.setDatabaseName(file);
        QFile script(QStringLiteral(TESSIL_SOURCE_DIR "/db/metering-sqlite.sql"));
        if (!db.open())
            error = db.lastError().text();
        else if (!script.open(QIODevice::ReadOnly))
            error = script.errorString();
        else {
            for (const QString& statement : QString::fromUtf8(script.readAll()).split(QStringLiteral(";\n"))) {
                QString sql;
                for (const QString& line : statement.split(QLatin1Char('\n'))) {
                    if (!line.trimmed().startsWith(QLatin1String("--")))
                        sql += line + QLatin1Char('\n');
                }
                if (sql.trimmed().isEmpty())
                    continue;
                QSqlQuery q(db);
                if (!q.exec(sql)) {
                    error = q.lastError().text();
                    break;
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("metering_sqlite_setup"));
    return error;
}

// Group "Base" keys for the file; typeKey "DBType", or "BDType" for the registry. Reports of a
// kernel on the file reach for PostgreSQL at 127.0.0.1 on port 1, where nothing listens.
inline void writeMeteringSqliteKeys(QSettings& s, const QString& file, const QString& typeKey = QStringLiteral("DBType"))
{
    s.setValue(QStringLiteral("Base/BaseName"), file);
    s.setValue(QStringLiteral("Base/") + typeKey, QStringLiteral("sqlite3"));
    s.setValue(QStringLiteral("Base/SqlHostName"), QStringLiteral("127.0.0.1"));
    s.setValue(QStringLiteral("Base/SqlPort"), 1);
    s.sync();
}
