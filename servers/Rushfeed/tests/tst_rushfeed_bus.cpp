// The Rushfeed program as the supervisor runs it, over real bus links: route data for a user,
// "KillReport" cancelling a request that waits in the database, "QuitSignal" from the supervisor
// only.

#include "servers/Profilekeep/tests/programrig.h"
#include "servers/Rushfeed/tests/routesreader.h"

#include "testsupport/builders.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

// Start of the requested period; the archive row and the expected sample are both placed relative
// to it.
constexpr int T0 = 1700000000;

// The fields follow the order and stream version in which startRoutes reads them: object list,
// start, end, minimum parking. One object gives 20 bytes: a count of 4, an id of 4 and three
// numbers of 4 each.
QByteArray routesRequest(const QList<int>& objects)
{
    QByteArray b;
    QDataStream o(&b, QIODevice::WriteOnly);
    o.setVersion(QDataStream::Qt_4_5);
    o << objects << qint32(T0) << qint32(T0 + 100) << qint32(0);
    return b;
}

} // namespace

class TestRushfeedBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void routesAndKill();
    void quitSignal();

private:
    TestDatabase tdb;
    // Made once in initTestCase and shared by the tests. Qt Test runs the slots in the order they
    // are declared, so quitSignal, which ends the program and deletes this, has to stay last.
    ProgramRig* p = nullptr;
};

void TestRushfeedBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    p = new ProgramRig(QStringLiteral("rsf"), QStringLiteral("Rushfeed"));
    QVERIFY(p->start(tdb));
}

void TestRushfeedBus::routesAndKill()
{
    const int id = TestBuild::addObject(tdb.db(), QStringLiteral("car"), QString(), {13});
    // The row lies one second into the period T0 to T0 + 100, and its sens_3 of 30 is the value
    // expected below under sensor 3.
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, sens_13) "
                                    "VALUES (?, 'r', ?, 1, 2, 30, 0, 1)"),
                     {T0 + 1, id}));
    QVERIFY(TestBuild::addRight(tdb.db(), 12, id, 201, 1));
    QVERIFY(p->sync(12));

    int from = p->rig.actions.size();
    p->send("Get_routes", routesRequest({id}), 12);
    int i = p->waitAction("Get_routes", from);
    QVERIFY(i >= 0);
    const RigAction a = p->rig.actions.at(i);
    QCOMPARE(a.id, 12);
    QCOMPARE(a.second, QByteArray("Get_routes"));
    Routes r;
    QVERIFY(r.read(a.data));
    QCOMPARE(r.sensorTypes.value(id), QList<short>{13});
    QCOMPARE(r.samples.value(id).value(T0 + 1).value(3).value, 30.0f);

    // A request held on a lock: "KillReport" cancels it on the server and it answers nothing;
    // another user's request is answered.
    SensorsLock lock(tdb);
    QVERIFY(lock.isLocked());
    from = p->rig.actions.size();
    p->send("Get_routes", routesRequest({id}), 12);
    QVERIFY(ProgramRig::waitFor([&] {
        return lock.waiting() == 1;
    }, 20000));
    p->send("KillReport", QByteArray(), 12);
    // The count has to fall to zero while the lock is still held: after a release the query would
    // end by itself and prove nothing about the cancel.
    QVERIFY(ProgramRig::waitFor([&] {
        return lock.waiting() == 0;
    }, 20000));
    lock.release();
    p->send("Get_routes", routesRequest({}), 13);
    i = p->waitAction("Get_routes", from);
    QVERIFY(i >= 0);
    // The search began at the index taken before the cancelled request was sent, so an answer to
    // user 12 that came first would be found here instead.
    QCOMPARE(p->rig.actions.at(i).id, 13);
    QVERIFY(p->sync(12));
    for (int k = from; k < p->rig.actions.size(); ++k)
        QVERIFY(!(p->rig.actions.at(k).command == "Get_routes" && p->rig.actions.at(k).id == 12));
}

void TestRushfeedBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(12));
    delete p;
    p = nullptr;
}

QTEST_GUILESS_MAIN(TestRushfeedBus)
#include "tst_rushfeed_bus.moc"
