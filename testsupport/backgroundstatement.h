#pragma once

// Statements of a server on a connection and a thread of their own (the test's account, or the
// login given), for tests in which they wait for a lock that another session holds, or run long:
//
//   BackgroundStatement alter(tdb, {"SET lock_timeout = '120s'", "ALTER TABLE ..."});
//   QVERIFY(QTest::qWaitFor([&] { return alter.done(); }, ...));
//   QVERIFY(alter.ok());
// Header only.

#include "testsupport/testdb.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <thread>

class BackgroundStatement
{
public:
    BackgroundStatement(const TestDatabase& tdb, const QStringList& statements, const QString& login = QString(),
                        const QString& password = QString())
        : m_thread([this, name = tdb.name(), statements, login, password] {
            const QString connection = QStringLiteral("background_") + QUuid::createUuid().toString(QUuid::Id128);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
                db.setHostName(TestDatabase::host());
                db.setPort(TestDatabase::port());
                db.setUserName(login.isEmpty() ? TestDatabase::user() : login);
                if (!login.isEmpty())
                    db.setPassword(password);
                db.setDatabaseName(name);
                bool ok = db.open();
                QSqlQuery q(db);
                QString error = ok ? QString() : db.lastError().text();
                for (const QString& statement : statements) {
                    ok = ok && q.exec(statement);
                    if (!ok && error.isEmpty())
                        error = q.lastError().text();
                }
                {
                    QMutexLocker lock(&m_mutex);
                    m_error = error;
                }
                m_ok = ok;
                q = QSqlQuery();
                db.close();
            }
            QSqlDatabase::removeDatabase(connection);
            m_done = true;
        })
    {
    }
    ~BackgroundStatement() { m_thread.join(); }
    BackgroundStatement(const BackgroundStatement&) = delete;
    BackgroundStatement& operator=(const BackgroundStatement&) = delete;

    bool done() const { return m_done; }
    // Every statement went through.
    bool ok() const { return m_ok; }
    // Why not, once done.
    QString error() const
    {
        QMutexLocker lock(&m_mutex);
        return m_error;
    }

private:
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_ok{false};
    mutable QMutex m_mutex;
    QString m_error;
    std::thread m_thread;
};
