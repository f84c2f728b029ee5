// The Papershelf program as the supervisor runs it, over real bus links, its database named by
// Main/DatabaseName.

#include "common/records.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"

#include <QtTest>

class TestPapershelfBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void documentsOverTheBus();
    void quitSignal();

private:
    TestDatabase tdb;
    ProgramRig* p = nullptr;
};

void TestPapershelfBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    p = new ProgramRig(QStringLiteral("psh"), QStringLiteral("Papershelf"));
    QVERIFY(p->start(tdb, {{QStringLiteral("Main/DatabaseName"), tdb.name()}}));
}

void TestPapershelfBus::documentsOverTheBus()
{
    const int user = TestBuild::addUserStored(tdb.db(), QStringLiteral("r"), QStringLiteral("x"));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Documents\"(\"Name\", \"Description\", \"Type\", \"Format\", \"Definition\", "
                                    "\"Body\") VALUES ('Manual', 'How to', 1, 3, 'man', 'body bytes'), "
                                    "('Other', 'x', 1, 0, 'oth', 'other')")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Docs\"(\"Id\", \"Name\", \"Description\", \"Definition\") VALUES (5, 'Man', 'd', 'man')")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Docs_permission\"(\"Id_doc\", \"Permission\", \"Id_connection\") VALUES (5, 1, ?)"),
                     {user}));
    const int docId = tdb.scalar(QStringLiteral("SELECT \"ID\" FROM \"Documents\" WHERE \"Definition\" = 'man'")).toInt();

    const int from = p->rig.actions.size();
    p->send("GetDocumentsInfo", QByteArray(), user);
    p->send("GetDocument", QByteArray("oth"), user);
    p->send("GetDocument", QByteArray("man"), user);
    const int i = p->waitAction("DocumentsInfo", from);
    QVERIFY(i >= 0);
    QCOMPARE(p->rig.actions.at(i).id, user);
    DocumentInfo d;
    d.ID = docId;
    d.Name = QStringLiteral("Manual");
    d.Description = QStringLiteral("How to");
    d.Type = 1;
    d.Format = 3;
    QCOMPARE(p->rig.actions.at(i).data, stream11([&](QDataStream& s) { s << QList<DocumentInfo>{d}; }));
    const int j = p->waitAction("GetDocument", from);
    QVERIFY(j > i);
    QCOMPARE(p->rig.actions.at(j).data, stream11([](QDataStream& s) { s << QByteArray("body bytes"); }));
    QVERIFY(p->sync(user));
    QCOMPARE(p->rig.actions.size(), from + 3);
}

void TestPapershelfBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(5));
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestPapershelfBus)
#include "tst_papershelf_bus.moc"
