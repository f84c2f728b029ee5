/*
 * Runs the statements on a worker thread and keeps their transaction open there while a second
 * connection polls for lock waiters. The worker reports back through atomic fields: m_state goes
 * from 0 to 1 and then 3, or to 2 on failure. waitHeld() polls that state, and finish() joins the
 * thread before it reads the outcome.
 */
#include "testsupport/heldtransaction.h"

#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QThread>

namespace {

// Sessions of the current database that wait for a lock; -1 when the question failed.
int lockWaiters(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                               "AND wait_event_type = 'Lock'"))
        || !q.next())
        return -1;
    return q.value(0).toInt();
}

} // namespace

HeldTransaction::HeldTransaction(const TestDatabase& tdb, const QStringList& statements)
{
    static std::atomic<int> serial{0};
    const QString name = QStringLiteral("%1_held_%2").arg(tdb.connectionName()).arg(++serial);
    const QString base = tdb.connectionName();
    const int deadline = TestTime::deadline(20000);
    m_thread.reset(QThread::create([this, name, base, statements, deadline] {
        {
            // Qt ties a connection to the thread that created it, so both clones are made here, by
            // name. The inner scope destroys the handles before removeDatabase() runs.
            QSqlDatabase writer = QSqlDatabase::cloneDatabase(base, name);
            QSqlDatabase watcher = QSqlDatabase::cloneDatabase(base, name + QStringLiteral("_watch"));
            bool ok = writer.open() && watcher.open() && writer.transaction();
            for (int i = 0; ok && i < statements.size(); ++i)
                ok = QSqlQuery(writer).exec(statements.at(i));
            if (ok) {
                m_state = 1;
                QElapsedTimer t;
                t.start();
                while (!m_sawWaiter && t.elapsed() < deadline) {
                    // The watcher asks outside the writer's transaction, within which PostgreSQL
                    // may keep showing one activity snapshot. A failed query gives -1 and counts
                    // as no waiter yet.
                    m_sawWaiter = lockWaiters(watcher) > 0;
                    if (!m_sawWaiter)
                        QThread::msleep(20);
                }
                m_committed = writer.commit();
            } else {
                writer.rollback();
                m_state = 2;
            }
            writer.close();
            watcher.close();
        }
        QSqlDatabase::removeDatabase(name);
        QSqlDatabase::removeDatabase(name + QStringLiteral("_watch"));
        // A failure must stay 2, or waitHeld() would take the ended thread for a held transaction.
        if (m_state != 2)
            m_state = 3;
    }));
    m_thread->start();
}

HeldTransaction::~HeldTransaction()
{
    // The thread writes to this object's fields, so it has to end before they go.
    m_thread->wait();
}

bool HeldTransaction::waitHeld()
{
    QElapsedTimer t;
    t.start();
    while (m_state == 0 && t.elapsed() < TestTime::deadline(20000)) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    return m_state == 1 || m_state == 3;
}

bool HeldTransaction::finish()
{
    m_thread->wait();
    return m_sawWaiter && m_committed;
}
