// The Pulselog_Server program as the supervisor runs it, over real bus links, on a database
// without its table: the program makes it at start.

#include "common/busidentifiers.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"

#include <QtTest>

class TestPulselogBus : public QObject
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

void TestPulselogBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    QVERIFY(tdb.scalar(QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL")).toBool());
    p = new ProgramRig(QStringLiteral("plg"), QStringLiteral("Pulselog_Server"));
    QVERIFY(p->start(tdb));
    QVERIFY(p->sync());
    QVERIFY(!tdb.scalar(QStringLiteral("SELECT to_regclass('archive.pulselog') IS NULL")).toBool());
}

void TestPulselogBus::bookOverTheBus()
{
    const int nurse = TestBuild::addUserStored(tdb.db(), QStringLiteral("n"), QStringLiteral("x"), false, QStringLiteral("Nurse"));
    const int truck = TestBuild::addObject(tdb.db(), QStringLiteral("Truck"));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    p->send("Pulselog_Login", QByteArray(), 8);
    p->send("Pulselog_Login", QByteArray(), 9);
    p->send("Pulselog_Logout", QByteArray(), 8);
    p->send("Pulselog_AddNewRow", stream11([&](QDataStream& s) {
                s << when << QStringLiteral("Petrov") << qint32(truck) << 36.6 << qint32(70) << qint32(120) << qint32(80)
                  << false << false << true;
            }),
            nurse);
    const int from = p->rig.actions.size();
    p->send("Pulselog_GetRows", stream11([&](QDataStream& s) {
                s << when << when << QString() << QString() << false << false;
            }),
            9);
    const int i = p->waitAction("GetRows", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, 9);
    QCOMPARE(p->rig.actions.at(i).data, stream11([&](QDataStream& s) {
                 s << qint32(1) << qint32(1700000000) << QStringLiteral("Petrov") << QStringLiteral("Truck") << 36.6
                   << qint32(70) << qint32(120) << qint32(80) << false << false << true << QStringLiteral("Nurse");
             }));
    QCOMPARE(p->busMessages.size(), 1);
    QCOMPARE(p->busMessages.at(0).first, QByteArray(kPulselogBusIdentifier));
    QCOMPARE(p->busMessages.at(0).second, stream11([](QDataStream& s) { s << QByteArray("NewRow"); }));
    QCOMPARE(p->busMessages.at(0).id, 9);
}

void TestPulselogBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(5));
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestPulselogBus)
#include "tst_pulselog_bus.moc"
