// The Pulselog_Server program as the supervisor runs it, over real bus links, on a database
// without its table: the program makes it at start.

#include "common/busidentifiers.h"
#include "servers/Pulselog_Server/tests/pulselogbook.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"

#include <QtTest>

// Drives the running program through a ProgramRig on a test database and checks its answers, its
// broadcasts and the rows it stores. The slots share tdb and p and run in the order declared here:
// initTestCase starts the program, the next two slots send it requests, and quitSignal ends it and
// deletes the rig. A new slot that needs the program must therefore stand before quitSignal.
// Requests are packed with stream11; answers are looked up in p->rig.actions and broadcasts in
// p->busMessages.
class TestPulselogBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bookOverTheBus();
    void rowsOnlyOfTheAskersObjects_data();
    void rowsOnlyOfTheAskersObjects();
    void quitSignal();

private:
    int askRows(const QDateTime& when, int userId);

    TestDatabase tdb;
    // Owned here: made in initTestCase, deleted and set to null in quitSignal. When initTestCase
    // fails, QtTest runs none of the test slots, so they may use it without a null check.
    ProgramRig* p = nullptr;
};

void TestPulselogBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    // to_regclass gives NULL for a missing table instead of an error, so the same query serves
    // before the start and, negated, after it.
    QVERIFY(tdb.scalar(QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL")).toBool());
    p = new ProgramRig(QStringLiteral("plg"), QStringLiteral("Pulselog_Server"));
    QVERIFY(p->start(tdb));
    QVERIFY(p->sync());
    QVERIFY(!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL")).toBool());
}

// Index of the answer to a request for the records of one second, -1 when none came.
int TestPulselogBus::askRows(const QDateTime& when, int userId)
{
    // The search starts at the list's present size, so an answer to an earlier request is not
    // taken for this one.
    const int from = p->rig.actions.size();
    // Both ends of the period are the same second; a row stored at that second must still be
    // found.
    p->send("Pulselog_GetRows", stream11([&](QDataStream& s) { s << when << when << QString() << QString() << false << false; }),
            userId);
    return p->waitAction("GetRows", from);
}

void TestPulselogBus::bookOverTheBus()
{
    const int nurse = TestBuild::addUserStored(tdb.db(), QStringLiteral("n"), QStringLiteral("x"), false, QStringLiteral("Nurse"));
    const int truck = TestBuild::addObject(tdb.db(), QStringLiteral("Truck"));
    QVERIFY(TestBuild::addRight(tdb.db(), nurse, truck, 201));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // 8 and 9 log in and 8 logs out again before the row is added, so the broadcast checked at the
    // end must reach 9 alone.
    p->send("Pulselog_Login", QByteArray(), 8);
    p->send("Pulselog_Login", QByteArray(), 9);
    p->send("Pulselog_Logout", QByteArray(), 8);
    p->send("Pulselog_AddNewRow", stream11([&](QDataStream& s) {
                s << when << QStringLiteral("Petrov") << qint32(truck) << 36.6 << qint32(70) << qint32(120) << qint32(80)
                  << false << false << true;
            }),
            nurse);
    const int i = askRows(when, nurse);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, nurse);
    // The row went in with the vehicle's number and comes back with its name, the time as 32-bit
    // seconds, and the writer's own name added at the end.
    QCOMPARE(p->rig.actions.at(i).data, stream11([&](QDataStream& s) {
                 s << qint32(1) << qint32(1700000000) << QStringLiteral("Petrov") << QStringLiteral("Truck") << 36.6
                   << qint32(70) << qint32(120) << qint32(80) << false << false << true << QStringLiteral("Nurse");
             }));
    QCOMPARE(p->busMessages.size(), 1);
    QCOMPARE(p->busMessages.at(0).first, QByteArray(kPulselogBusIdentifier));
    QCOMPARE(p->busMessages.at(0).second, stream11([](QDataStream& s) { s << QByteArray("NewRow"); }));
    QCOMPARE(p->busMessages.at(0).id, 9);
}

// Each drivers list must be in alphabetical order, as the names received are sorted before they
// are compared with it.
void TestPulselogBus::rowsOnlyOfTheAskersObjects_data()
{
    QTest::addColumn<QString>("asker"); // "a", "b" or "admin"
    QTest::addColumn<QStringList>("drivers");
    QTest::newRow("operator of the truck") << QStringLiteral("a") << QStringList{QStringLiteral("Ivanov")};
    QTest::newRow("operator of the van") << QStringLiteral("b") << QStringList{QStringLiteral("Sidorov")};
    QTest::newRow("administrator") << QStringLiteral("admin")
                                   << QStringList{QStringLiteral("Ivanov"), QStringLiteral("Sidorov")};
}

// Two fleets share the book: an operator reads and writes the checks of his own vehicles only.
void TestPulselogBus::rowsOnlyOfTheAskersObjects()
{
    QFETCH(QString, asker);
    QFETCH(QStringList, drivers);
    // Every record of this test class carries the same second, so rows left by an earlier test or
    // data row would be counted too.
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM archive.pulselog")));
    // Users and objects are not deleted between data rows; the tag, as in
    // "a_operator_of_the_truck", keeps their names apart.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const int truck = TestBuild::addObject(tdb.db(), QStringLiteral("Truck ") + tag);
    const int van = TestBuild::addObject(tdb.db(), QStringLiteral("Van ") + tag);
    const int a = TestBuild::addUserStored(tdb.db(), QStringLiteral("a_") + tag, QStringLiteral("x"), false, QStringLiteral("A"));
    const int b = TestBuild::addUserStored(tdb.db(), QStringLiteral("b_") + tag, QStringLiteral("x"), false, QStringLiteral("B"));
    const int admin = TestBuild::addUserStored(tdb.db(), QStringLiteral("adm_") + tag, QStringLiteral("x"), true, QStringLiteral("Adm"));
    QVERIFY(TestBuild::addRight(tdb.db(), a, truck, 201));
    QVERIFY(TestBuild::addRight(tdb.db(), b, van, 201));
    // A right of another kind under the truck's number (a layer's) is no right on the truck.
    QVERIFY(TestBuild::addRight(tdb.db(), b, truck, 201, 2));
    const int id = asker == QLatin1String("a") ? a : asker == QLatin1String("b") ? b : admin;
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const auto check = [&](const QString& driver, int object) {
        return stream11([&](QDataStream& s) {
            s << when << driver << qint32(object) << 36.6 << qint32(70) << qint32(120) << qint32(80) << false << false
              << true;
        });
    };
    p->send("Pulselog_AddNewRow", check(QStringLiteral("Ivanov"), truck), a);
    p->send("Pulselog_AddNewRow", check(QStringLiteral("Sidorov"), van), b);
    // Both writes must be done before the table is counted directly, past the bus.
    QVERIFY(p->sync());
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.pulselog")).toInt(), 2);

    const int i = askRows(when, id);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, id);
    // No expected count is -2, so a count that was never filled in fails the comparison.
    qint32 count = -2;
    QStringList got = bookDrivers(p->rig.actions.at(i).data, &count);
    QCOMPARE(count, drivers.size());
    got.sort(); // one time for both: the book's order leaves them as they come
    QCOMPARE(got, drivers);

    // Each writes on the other's vehicle: refused.
    p->send("Pulselog_AddNewRow", check(QStringLiteral("Forged A"), van), a);
    p->send("Pulselog_AddNewRow", check(QStringLiteral("Forged B"), truck), b);
    // Without this wait the query could run before the refused writes were handled, and the check
    // would pass without proving anything.
    QVERIFY(p->sync());
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT string_agg(driver, ',' ORDER BY driver) FROM archive.pulselog")).toString(),
             QStringLiteral("Ivanov,Sidorov"));
}

void TestPulselogBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(5));
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestPulselogBus)
#include "tst_pulselog_bus.moc"
