// The order of the password checks (CheckOrder): turns by address behind the last one done, and
// the queue's priorities of the known and the unknown bands.

#include "supervisor/checkorder.h"

#include <QtTest>

class TestCheckOrder : public QObject
{
    Q_OBJECT

private slots:
    void turnsByAddress();
    void priorityBands_data();
    void priorityBands();
};

void TestCheckOrder::turnsByAddress()
{
    CheckOrder order;
    // A wave of three from one address, then one from another: the other's goes second, not last.
    QCOMPARE(order.take(QStringLiteral("10.0.0.1")), qint64(1));
    QCOMPARE(order.take(QStringLiteral("10.0.0.1")), qint64(2));
    QCOMPARE(order.take(QStringLiteral("10.0.0.1")), qint64(3));
    QCOMPARE(order.take(QStringLiteral("10.0.0.2")), qint64(1));
    // Once turn 2 is done a newcomer goes after it, not at its start.
    order.done(2);
    QCOMPARE(order.take(QStringLiteral("10.0.0.3")), qint64(3));
    // An address with nothing under way any more starts from the last one done.
    order.forget(QStringLiteral("10.0.0.1"));
    QCOMPARE(order.take(QStringLiteral("10.0.0.1")), qint64(3));
    order.restart();
    QCOMPARE(order.take(QStringLiteral("10.0.0.2")), qint64(1));
}

void TestCheckOrder::priorityBands_data()
{
    QTest::addColumn<bool>("knownA");
    QTest::addColumn<qint64>("turnA");
    QTest::addColumn<bool>("knownB");
    QTest::addColumn<qint64>("turnB");
    QTest::addColumn<bool>("aFirst");
    QTest::newRow("earlier turn first") << false << qint64(1) << false << qint64(2) << true;
    QTest::newRow("known before any unknown") << true << qint64(1000000) << false << qint64(1) << true;
    QTest::newRow("unknown after a known one") << false << qint64(1) << true << qint64(5) << false;
    QTest::newRow("a turn past the band stays in it") << true << qint64(900000000) << false << qint64(0) << true;
}

void TestCheckOrder::priorityBands()
{
    QFETCH(bool, knownA);
    QFETCH(qint64, turnA);
    QFETCH(bool, knownB);
    QFETCH(qint64, turnB);
    QFETCH(bool, aFirst);
    QCOMPARE(CheckOrder::priority(knownA, turnA) > CheckOrder::priority(knownB, turnB), aFirst);
}

QTEST_GUILESS_MAIN(TestCheckOrder)
#include "tst_checkorder.moc"
