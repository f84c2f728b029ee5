// One connection's share of the servers (UserShare): its requests not yet taken by the servers,
// counted from the links' byte counts as a server reads, and the answers waiting for it.

#include "supervisor/usershare.h"

#include <QtTest>

class TestUserShare : public QObject
{
    Q_OBJECT

private slots:
    void requestsWaiting_data();
    void requestsWaiting();
    void overEitherBound_data();
    void overEitherBound();
    void adoptedRequestsStayWaiting();
};

void TestUserShare::requestsWaiting_data()
{
    // Three requests of 100 bytes on link A, ending at 1100, 1200 and 1300 bytes handed in, and one
    // of 50 on link B ending at 550; how far each link's server has read; bytes still waiting.
    QTest::addColumn<qint64>("takenA");
    QTest::addColumn<qint64>("takenB");
    QTest::addColumn<qint64>("waiting");
    QTest::newRow("nothing taken") << qint64(1000) << qint64(500) << qint64(350);
    QTest::newRow("the first taken") << qint64(1100) << qint64(500) << qint64(250);
    QTest::newRow("half of the second taken") << qint64(1150) << qint64(500) << qint64(200);
    QTest::newRow("all of A, none of B") << qint64(1300) << qint64(500) << qint64(50);
    QTest::newRow("all taken") << qint64(5000) << qint64(550) << qint64(0);
    // A link that went takes nothing more: its requests wait for no one.
    QTest::newRow("link A gone") << qint64(-1) << qint64(500) << qint64(50);
}

void TestUserShare::requestsWaiting()
{
    QFETCH(qint64, takenA);
    QFETCH(qint64, takenB);
    QFETCH(qint64, waiting);
    const int a = 0, b = 0;
    UserShare share;
    share.sent(&a, 1100, 100);
    share.sent(&a, 1200, 100);
    share.sent(&a, 1300, 100);
    share.sent(&b, 550, 50);
    auto taken = [&](const void* link) { return link == &a ? takenA : takenB; };
    QCOMPARE(share.requestsWaiting(taken), waiting);
    // What was taken stays taken.
    QCOMPARE(share.requestsWaiting([&](const void* link) { return link == &a ? qMax<qint64>(takenA, 1300) : 550; }),
             qint64(0));
}

void TestUserShare::overEitherBound_data()
{
    QTest::addColumn<qint64>("requests"); // bytes of requests not taken
    QTest::addColumn<qint64>("answers");  // bytes waiting for it
    QTest::addColumn<bool>("over");
    QTest::newRow("within both") << qint64(1000) << qint64(1000) << false;
    QTest::newRow("at the request bound") << qint64(16384) << qint64(0) << false;
    QTest::newRow("past the request bound") << qint64(16385) << qint64(0) << true;
    QTest::newRow("past the answer bound") << qint64(0) << qint64(4 * 1024 * 1024 + 1) << true;
}

void TestUserShare::overEitherBound()
{
    QFETCH(qint64, requests);
    QFETCH(qint64, answers);
    QFETCH(bool, over);
    const int link = 0;
    UserShare share;
    if (requests > 0)
        share.sent(&link, requests, requests);
    UserShare::Limits limits;
    limits.requestBytes = 16384;
    limits.answerBytes = 4 * 1024 * 1024;
    QCOMPARE(share.over(limits, answers, [](const void*) { return qint64(0); }), over);
}

void TestUserShare::adoptedRequestsStayWaiting()
{
    // A user's older connection sent 100 and 100 bytes on link A (ending at 1100, 1200), the newer
    // one 50 on A (ending at 1250) and 30 on B: the newer takes the older's over, in link order.
    const int a = 0, b = 0;
    UserShare older;
    older.sent(&a, 1100, 100);
    older.sent(&a, 1200, 100);
    UserShare newer;
    newer.sent(&a, 1250, 50);
    newer.sent(&b, 530, 30);
    newer.adopt(older);
    QVERIFY(older.empty());
    QCOMPARE(older.requestsWaiting([](const void*) { return qint64(0); }), qint64(0));
    QCOMPARE(newer.requestsWaiting([&](const void* link) { return link == &a ? qint64(1000) : qint64(500); }),
             qint64(280));
    // A's server took up to the middle of the older's second one: 50 of it and the newer's 50.
    QCOMPARE(newer.requestsWaiting([&](const void* link) { return link == &a ? qint64(1150) : qint64(530); }),
             qint64(100));
}

QTEST_GUILESS_MAIN(TestUserShare)
#include "tst_usershare.moc"
