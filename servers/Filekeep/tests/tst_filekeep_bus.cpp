// The Filekeep program as the supervisor runs it, over real bus links, on a database without its
// table: the program makes it at start.

#include "servers/Filekeep/tests/gatelogtest.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"

#include <QtTest>

// One running program serves all the tests, so records, users and objects from one are still there
// in the next. quitSignal() ends that program and has to stay last.
class TestFilekeepBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bookOverTheBus();
    void onlyAnObjectRightOpensItsBook_data();
    void onlyAnObjectRightOpensItsBook();
    void quitSignal();

private:
    TestDatabase tdb;
    // Made in initTestCase() and deleted in quitSignal(), the last test.
    ProgramRig* p = nullptr;
};

void TestFilekeepBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    // The table must be missing before the program starts, or finding it afterwards would prove
    // nothing.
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

    // Remembers how many actions there are, so that waitAction() looks only at those that come
    // after the sends below.
    const int from = p->rig.actions.size();
    // Four requests go out without waiting in between. The departure is stored silently, the
    // stranger's is refused silently, the arrival is answered, and the last asks for the latest
    // records.
    p->send("InsertNewRow", insertRequest(1, dep), user);
    p->send("InsertNewRow", insertRequest(2, stranger), user);
    p->send("InsertNewRow", insertRequest(3, arr), user);
    p->send("GedOvariro", stream11([](QDataStream& s) { s << qint8(0); }), user);
    const int i = p->waitAction("InsertNewRow", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, user);
    // Key 3 shows that the first InsertNewRow answer belongs to the arrival; an answer to the
    // departure or to the stranger's request would have come earlier, with key 1 or 2. The
    // readings are those of the departure.
    QCOMPARE(p->rig.actions.at(i).data, stream11([&](QDataStream& s) {
                 s << qint32(3) << dep.datePost << dep.fuel << dep.mileage << dep.nb << dep.swe << dep.slf;
             }));
    const int j = p->waitAction("GedOvariro", from);
    // Answers must come in the order of the requests.
    QVERIFY(j > i);
    bool ok = false;
    const QList<BookRecord> latest = readBook(p->rig.actions.at(j).data, &ok);
    QVERIFY(ok);
    // Only the arrival at 2000 is truck's latest; the departure at 1000 is older, and the foreign
    // object has no record to show.
    QCOMPARE(latest, QList<BookRecord>{arr});
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), 2);
}

void TestFilekeepBus::onlyAnObjectRightOpensItsBook_data()
{
    // The asker's right row under the object's number: its kind (1 objects, 2 layers) and code.
    QTest::addColumn<QPair<int, int>>("right");
    QTest::addColumn<bool>("opens");
    QTest::newRow("observes the object") << qMakePair(1, 201) << true;
    QTest::newRow("observes a layer of that number") << qMakePair(2, 201) << false;
    QTest::newRow("edits a layer of that number") << qMakePair(2, 205) << false;
}

// Layers are numbered apart from objects: a right on layer N is no right on object N's book.
void TestFilekeepBus::onlyAnObjectRightOpensItsBook()
{
    using Right = QPair<int, int>;
    // The alias keeps the comma of QPair<int, int> out of the macro, which would take it for an
    // argument separator.
    QFETCH(Right, right);
    QFETCH(bool, opens);
    const int type = right.first;
    const int code = right.second;
    // The counts below are absolute, so records left by the previous row or test have to go.
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM archive.gatelog")));
    // Users and objects pile up over the rows, so the row's tag goes into their names to keep them
    // apart.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const int owner = TestBuild::addUserStored(tdb.db(), QStringLiteral("own_") + tag, QStringLiteral("x"));
    const int asker = TestBuild::addUserStored(tdb.db(), QStringLiteral("ask_") + tag, QStringLiteral("x"));
    const int car = TestBuild::addObject(tdb.db(), QStringLiteral("Car ") + tag);
    QVERIFY(TestBuild::addRight(tdb.db(), owner, car, 201));
    // The right is stored under the car's number whatever its kind, so for kind 2 only the kind
    // tells it from a right on the car.
    QVERIFY(TestBuild::addRight(tdb.db(), asker, car, code, type));

    BookRecord dep;
    dep.datePost = 1000;
    dep.objectId = car;
    dep.fuel = 40;
    dep.mileage = 500;
    dep.mechanics = QStringLiteral("Owner's mechanic");
    p->send("InsertNewRow", insertRequest(1, dep), owner);
    // A departure gets no answer to wait for, so sync() comes before the look at the table.
    QVERIFY(p->sync());
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), 1);

    // Without the right the asker still gets an answer, holding no records, and not silence.
    const QList<BookRecord> expected = opens ? QList<BookRecord>{dep} : QList<BookRecord>{};
    int from = p->rig.actions.size();
    p->send("GedOvariro", stream11([](QDataStream& s) { s << qint8(0); }), asker);
    int i = p->waitAction("GedOvariro", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, asker);
    bool ok = false;
    QCOMPARE(readBook(p->rig.actions.at(i).data, &ok), expected);
    // Empty bytes would also give an empty list and match the refused case, so the decoding itself
    // is checked too.
    QVERIFY(ok);
    from = p->rig.actions.size();
    p->send("ClearArchive", stream11([](QDataStream& s) { s << qint32(0) << qint32(5000); }), asker);
    i = p->waitAction("ClearArchive", from);
    QVERIFY(i >= 0);
    QCOMPARE(readBook(p->rig.actions.at(i).data, &ok), expected);
    QVERIFY(ok);

    // The same right governs writing: the asker's own record for the car is stored, making 2, only
    // where he observes the object.
    BookRecord forged = dep;
    forged.datePost = 1500;
    forged.mechanics = QStringLiteral("Asker");
    p->send("InsertNewRow", insertRequest(2, forged), asker);
    QVERIFY(p->sync());
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.gatelog")).toInt(), opens ? 2 : 1);
}

void TestFilekeepBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(5));
    // The program has been told to quit by now, so the rig goes with it and the pointer is
    // cleared.
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestFilekeepBus)
#include "tst_filekeep_bus.moc"
