// The failure windows of the login checks (LoginHolds) on a clock of the test's own: the bound,
// the window, checks under way, turns one at a time with a doubling step, and turns given back.

#include "supervisor/loginholds.h"

#include <QtTest>

class TestLoginHolds : public QObject
{
    Q_OBJECT

private slots:
    void delayAfterFailures_data();
    void delayAfterFailures();
    void checksUnderWayCount();
    void heldTurnsGoOneAtATime();
    void releasedTurnFreesItsPlace();
    void boundReachedOnceAWindow();
    void sustainedWaveStaysSlow();
};

namespace {

LoginHolds::Limits limits()
{
    LoginHolds::Limits l;
    l.bound = 5;
    l.windowMs = 60000;
    l.stepMs = 1000;
    l.maxStepMs = 30000;
    return l;
}

} // namespace

void TestLoginHolds::delayAfterFailures_data()
{
    QTest::addColumn<QList<qint64>>("failures"); // their times, ms
    QTest::addColumn<qint64>("now");
    QTest::addColumn<qint64>("delay");           // of an attempt made now
    QTest::newRow("below the bound") << QList<qint64>{0, 10, 20, 30} << qint64(40) << qint64(0);
    // The fifth brings it to the bound: a step (1 s) after the last failure.
    QTest::newRow("at the bound") << QList<qint64>{0, 10, 20, 30, 40} << qint64(40) << qint64(1000);
    // Two beyond the bound: the step doubles twice, 4 s after the last one.
    QTest::newRow("two beyond the bound") << QList<qint64>{0, 10, 20, 30, 40, 50, 60} << qint64(60) << qint64(4000);
    QTest::newRow("step past its longest") << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10} << qint64(10)
                                          << qint64(30000);
    QTest::newRow("the step after the last failure has passed")
        << QList<qint64>{0, 10, 20, 30, 40} << qint64(2000) << qint64(0);
    // The oldest two fall out of the window: three left, below the bound.
    QTest::newRow("older failures forgotten") << QList<qint64>{0, 10, 30000, 40000, 50000} << qint64(60020)
                                              << qint64(0);
}

void TestLoginHolds::delayAfterFailures()
{
    QFETCH(QList<qint64>, failures);
    QFETCH(qint64, now);
    QFETCH(qint64, delay);
    LoginHolds holds;
    holds.setLimits(limits());
    for (const qint64 t : failures)
        holds.fail(QStringLiteral("alice"), t);
    QCOMPARE(holds.delay(QStringLiteral("alice"), now), delay);
    // Another key shares none of it.
    QCOMPARE(holds.delay(QStringLiteral("bob"), now), qint64(0));
}

void TestLoginHolds::checksUnderWayCount()
{
    // Five checks sent at once have no verdict yet: the sixth waits as if they had failed.
    LoginHolds holds;
    holds.setLimits(limits());
    for (int i = 0; i < 5; ++i)
        holds.checking(QStringLiteral("alice"), 1);
    QCOMPARE(holds.delay(QStringLiteral("alice"), 100), qint64(1000));
    // Their verdicts were good ones: nothing is held any more, and the entry goes.
    for (int i = 0; i < 5; ++i)
        holds.checking(QStringLiteral("alice"), -1);
    QCOMPARE(holds.delay(QStringLiteral("alice"), 100), qint64(0));
    QCOMPARE(holds.failures(QStringLiteral("alice"), 100), 0);
    QCOMPARE(holds.size(), 0);
}

void TestLoginHolds::heldTurnsGoOneAtATime()
{
    LoginHolds holds;
    holds.setLimits(limits());
    for (int i = 0; i < 5; ++i)
        holds.fail(QStringLiteral("alice"), 0);
    // Three attempts at the same moment: 1 s, 2 s and 3 s from now, a step apart.
    QList<qint64> turns;
    for (int i = 0; i < 3; ++i) {
        const qint64 d = holds.delay(QStringLiteral("alice"), 0);
        turns << holds.hold(QStringLiteral("alice"), 0, d);
    }
    QCOMPARE(turns, (QList<qint64>{1000, 2000, 3000}));
    QCOMPARE(holds.held(QStringLiteral("alice")), 3);
    // The first begins its check at its turn: the next free turn stays a step after the last held.
    holds.release(QStringLiteral("alice"), 1000);
    holds.started(QStringLiteral("alice"), 1000);
    QCOMPARE(holds.delay(QStringLiteral("alice"), 1000), qint64(3000));
}

void TestLoginHolds::releasedTurnFreesItsPlace()
{
    LoginHolds holds;
    holds.setLimits(limits());
    for (int i = 0; i < 5; ++i)
        holds.fail(QStringLiteral("alice"), 0);
    const qint64 first = holds.hold(QStringLiteral("alice"), 0, holds.delay(QStringLiteral("alice"), 0));
    const qint64 second = holds.hold(QStringLiteral("alice"), 0, holds.delay(QStringLiteral("alice"), 0));
    QCOMPARE(second, qint64(2000));
    // The second's connection went: the next attempt takes its place, not one after it.
    holds.release(QStringLiteral("alice"), second);
    QCOMPARE(holds.held(QStringLiteral("alice")), 1);
    QCOMPARE(holds.delay(QStringLiteral("alice"), 0), first + 1000);
}

void TestLoginHolds::boundReachedOnceAWindow()
{
    // The moment to log comes when the count reaches the bound, not at every failure past it.
    LoginHolds holds;
    holds.setLimits(limits());
    QList<bool> reached;
    for (int i = 0; i < 8; ++i)
        reached << holds.fail(QStringLiteral("alice"), i * 10);
    QCOMPARE(reached, (QList<bool>{false, false, false, false, true, false, false, false}));
    // A window later the count has gone and climbs to the bound again.
    bool again = false;
    for (int i = 0; i < 5; ++i)
        again = holds.fail(QStringLiteral("alice"), 200000 + i);
    QVERIFY(again);
}

void TestLoginHolds::sustainedWaveStaysSlow()
{
    // A guesser keeps one attempt going whenever its turn comes, for an hour: once its attempts are
    // held, its window must not empty between two turns and give it the free ones again. After the
    // free five and the doubling steps (1+2+4+8+16 s) it goes one per longest step, 30 s.
    LoginHolds holds;
    holds.setLimits(limits());
    const QString key = QStringLiteral("alice");
    qint64 t = 0;
    int total = 0;
    int lastHalfHour = 0;
    while (t < 3600 * 1000) {
        const qint64 d = holds.delay(key, t);
        if (d > 0) {
            const qint64 turn = holds.hold(key, t, d);
            t += d;
            holds.release(key, turn);
            holds.started(key, t);
        }
        holds.checking(key, 1);
        t += 5; // its check
        holds.checking(key, -1);
        holds.fail(key, t);
        ++total;
        if (t >= 1800 * 1000)
            ++lastHalfHour;
    }
    QVERIFY2(total <= 5 + 5 + 3600 / 30 + 2, qPrintable(QString::number(total)));
    QVERIFY2(lastHalfHour <= 1800 / 30 + 1, qPrintable(QString::number(lastHalfHour)));
    // A quiet window after the wave, and the name has its free attempts again.
    QCOMPARE(holds.delay(key, t + 60001), qint64(0));
}

QTEST_GUILESS_MAIN(TestLoginHolds)
#include "tst_loginholds.moc"
