// The Filekeep program as the supervisor runs it, over real bus links, on a database without its
// table: the program makes it at start.

#include "servers/Filekeep/tests/gatelogtest.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"

#include <QtTest>

class TestFilekeepBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bookOverTheBus();
    void quitSignal();

private:
    TestDatabase tdb;
    ProgramRig* p = nullptr;
};

void TestFilekeepBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    QVERIFY(tdb.scalar(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")).toBool());
    p = new ProgramRig(QStringLiteral("fkp"), QStringLiteral("Filekeep"));
    QVERIFY(p->start(tdb));
    QVERIFY(p->sync());
    QVERIFY(!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.gatelog') IS NULL")).toBool());
}

void TestFilekeepBus::bookOverTheBus()
{
    const int user = TestBuild::addUserStored(tdb.db(), QStringLiteral("mech"), QStringLiteral("x"));
    const int truck = TestBuild::addObject(tdb.db(), QStringLiteral("Truck"));
    const int foreign = TestBuild::addObject(tdb.db(), QStringLiteral("Foreign"));
    QVERIFY(TestBuild::addRight(tdb.db(), user, truck, 201));

    BookRecord dep;
    dep.datePost = 1000;
    dep.objectId = truck;
    dep.inOut = 0;
    dep.fuel = 55;
    dep.mileage = 1234;
    dep.nb = true;
    dep.swe = false;
    dep.slf = true;
    dep.mechanics = QStringLiteral("Ivanov");
    BookRecord arr = dep;
    arr.datePost = 2000;
    arr.inOut = 1;
    BookRecord stranger = dep;
    stranger.objectId = foreign;

    const int from = p->rig.actions.size();
    p->send("InsertNewRow", insertRequest(1, dep), user);
    p->send("InsertNewRow", insertRequest(2, stranger), user);
    p->send("InsertNewRow", insertRequest(3, arr), user);
    p->send("GedOvariro", stream11([](QDataStream& s) { s << qint8(0); }), user);
    const int i = p->waitAction("InsertNewRow", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, user);
    QCOMPARE(p->rig.actions.at(i).data, stream11([&](QDataStream& s) {
                 s << qint32(3) << dep.datePost << dep.fuel << dep.mileage << dep.nb << dep.swe << dep.slf;
             }));
    const int j = p->waitAction("GedOvariro", from);
    QVERIFY(j > i);
    bool ok = false;
    const QList<BookRecord> latest = readBook(p->rig.actions.at(j).data, &ok);
    QVERIFY(ok);
    QCOMPARE(latest, QList<BookRecord>{arr});
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), 2);
}

void TestFilekeepBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(5));
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestFilekeepBus)
#include "tst_filekeep_bus.moc"
