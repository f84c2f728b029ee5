// Who logged in from where (LoginMemory) on a clock of the test's own: kept for its span, then
// forgotten, and the old ones swept out once it holds many.

#include "supervisor/loginmemory.h"

#include <QtTest>

class TestLoginMemory : public QObject
{
    Q_OBJECT

private slots:
    void knownWithinSpan_data();
    void knownWithinSpan();
    void oldOnesSweptOut();
};

void TestLoginMemory::knownWithinSpan_data()
{
    QTest::addColumn<qint64>("after"); // ms after the login
    QTest::addColumn<bool>("known");
    QTest::newRow("at once") << qint64(0) << true;
    QTest::newRow("at the end of the span") << qint64(1000) << true;
    QTest::newRow("past the span") << qint64(1001) << false;
}

void TestLoginMemory::knownWithinSpan()
{
    QFETCH(qint64, after);
    QFETCH(bool, known);
    LoginMemory memory;
    memory.setSpan(1000);
    memory.remember(QStringLiteral("127.0.0.2"), 500);
    QCOMPARE(memory.knows(QStringLiteral("127.0.0.2"), 500 + after), known);
    QVERIFY(!memory.knows(QStringLiteral("127.0.0.3"), 500));
    // A login again starts its span anew.
    memory.remember(QStringLiteral("127.0.0.2"), 500 + after);
    QVERIFY(memory.knows(QStringLiteral("127.0.0.2"), 1500 + after));
}

void TestLoginMemory::oldOnesSweptOut()
{
    LoginMemory memory;
    memory.setSpan(1000);
    for (int i = 0; i < LoginMemory::SweepAbove; ++i)
        memory.remember(QStringLiteral("old%1").arg(i), 0);
    QCOMPARE(memory.size(), LoginMemory::SweepAbove);
    // One more past the span of all the others: they go, the recent ones stay.
    memory.remember(QStringLiteral("new"), 5000);
    QCOMPARE(memory.size(), 1);
    QVERIFY(memory.knows(QStringLiteral("new"), 5000));
}

QTEST_GUILESS_MAIN(TestLoginMemory)
#include "tst_loginmemory.moc"
