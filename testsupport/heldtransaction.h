#pragma once

// The first of two writers at once, for tests: statements run in one transaction on a connection
// of their own, on a thread of their own, and the transaction stays open until another session of
// the same database waits for a lock (or a generous deadline passes); then it commits. Meanwhile
// the test runs the second writer, which may block the test's own thread:
//
//   HeldTransaction first(tdb, {"SELECT 1 FROM \"Objects\" WHERE \"Id\" = 7 FOR UPDATE", ...});
//   QVERIFY(first.waitHeld());
//   fx.send(...);                  // the second writer; it waits for the first one's locks
//   QVERIFY(first.finish());       // it did wait, and the first one committed

#include "testsupport/testdb.h"

#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <memory>

class QThread;

class HeldTransaction
{
public:
    // Starts at once; the destructor waits for the end.
    HeldTransaction(const TestDatabase& tdb, const QStringList& statements);
    ~HeldTransaction();
    Q_DISABLE_COPY(HeldTransaction)

    // Until the statements ran; false when one failed (the transaction is then undone) or the
    // deadline passed.
    bool waitHeld();
    // Until the transaction ended; true when another session waited for a lock before the commit
    // and the commit went through.
    bool finish();

private:
    std::atomic<int> m_state{0}; // 0 running the statements, 1 held, 2 failed, 3 ended
    std::atomic<bool> m_sawWaiter{false};
    std::atomic<bool> m_committed{false};
    std::unique_ptr<QThread> m_thread;
};
