// The Profilekeep program as the supervisor runs it, over real bus links.

#include "servers/Profilekeep/tests/programrig.h"

#include <QtTest>

// The slots share one running program and Qt Test runs them in the order declared: initTestCase
// starts it and quitSignal ends it, so a test placed after quitSignal would find p null.
class TestProfilekeepBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aboutAndProfileRoundTrip();
    void quitSignal();

private:
    TestDatabase tdb;
    ProgramRig* p = nullptr;
};

void TestProfilekeepBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    p = new ProgramRig(QStringLiteral("pfk"), QStringLiteral("Profilekeep"));
    QVERIFY(p->start(tdb));
}

void TestProfilekeepBus::aboutAndProfileRoundTrip()
{
    QVERIFY(p->sync(3));
    const RigAction about = p->rig.actions.at(p->waitAction("About"));
    QVERIFY(about.second.startsWith("----\n"));
    QCOMPARE(about.id, 3);

    const QMap<QString, QByteArray> profile{{QStringLiteral("grid"), QByteArray("cols")},
                                            {QStringLiteral("a_b"), QByteArray("")}};
    // Searching from the current end of the list keeps an older action from being taken for the
    // answer to the next request.
    int from = p->rig.actions.size();
    p->send("Save_profile", stream11([&](QDataStream& s) { s << profile; }), 12);
    int i = p->waitAction("Save_profile", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, 12);

    from = p->rig.actions.size();
    // Two users ask back to back, 12 who saved a profile and 13 who did not. Answers are expected
    // in the order of the requests, so the second search starts at i + 1, and user 13 must get an
    // empty map.
    p->send("Load_profile", QByteArray(), 12);
    p->send("Load_profile", QByteArray(), 13);
    i = p->waitAction("Load_profile", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, 12);
    QCOMPARE(p->rig.actions.at(i).data, stream11([&](QDataStream& s) { s << profile; }));
    i = p->waitAction("Load_profile", i + 1);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, 13);
    QCOMPARE(p->rig.actions.at(i).data, stream11([](QDataStream& s) { s << QMap<QString, QByteArray>(); }));
}

void TestProfilekeepBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(12));
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestProfilekeepBus)
#include "tst_profilekeep_bus.moc"
