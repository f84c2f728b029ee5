// The Talkhub program as the supervisor runs it, over real bus links: its bus messages reach the
// supervisor addressed to the users.

#include "common/busidentifiers.h"
#include "servers/Profilekeep/tests/programrig.h"
#include "testsupport/builders.h"

#include <QtTest>

// Logs two stored users into the chat, passes a private message between them, disconnects one and
// compares what comes back over the bus. One rig, started in initTestCase, serves both tests. Qt
// Test runs the slots in declaration order, so quitSignal, which ends by deleting the rig, has to
// stay last.
class TestTalkhubBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void chatOverTheBus();
    void quitSignal();

private:
    TestDatabase tdb;
    ProgramRig* p = nullptr;
};

void TestTalkhubBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    p = new ProgramRig(QStringLiteral("thb"), QStringLiteral("Talkhub"));
    // A failure here makes Qt Test skip the remaining tests, so they use p without checking it.
    QVERIFY(p->start(tdb));
}

void TestTalkhubBus::chatOverTheBus()
{
    const int anna = TestBuild::addUserStored(tdb.db(), QStringLiteral("a"), QStringLiteral("x"), false, QStringLiteral("Anna"));
    const int boris = TestBuild::addUserStored(tdb.db(), QStringLiteral("b"), QStringLiteral("x"), false, QStringLiteral("Boris"));
    p->send("Chat_Login", QByteArray(), anna);
    p->send("Chat_Login", QByteArray(), boris);
    // The text goes first, then the recipient's name; Anna receives the sender's name first, then
    // the text.
    p->send("Chat_Private_Message", stream11([](QDataStream& s) { s << QByteArray("hi") << QByteArray("Anna"); }), boris);
    p->send("ClientDisconnected", QByteArray(), anna);
    // Waiting for at least four lets a surplus message fail the exact count below instead of
    // timing out.
    QVERIFY(ProgramRig::waitFor([&] { return p->busMessages.size() >= 4; }));
    QCOMPARE(p->busMessages.size(), 4);
    // Order matters. Boris's login is announced to Boris alone, and Anna's exit goes to Boris, who
    // remains.
    const QList<QPair<int, QByteArray>> expected{
        {anna, stream11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Anna"); })},
        {boris, stream11([](QDataStream& s) { s << QByteArray("Login") << QByteArray("Boris"); })},
        {anna, stream11([](QDataStream& s) { s << QByteArray("PrivateMessage") << QByteArray("Boris") << QByteArray("hi"); })},
        {boris, stream11([](QDataStream& s) { s << QByteArray("UserExits") << QByteArray("Anna"); })}};
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(p->busMessages.at(i).first, QByteArray(kChatBusIdentifier));
        QCOMPARE(p->busMessages.at(i).id, expected.at(i).first);
        QCOMPARE(p->busMessages.at(i).second, expected.at(i).second);
    }
    QVERIFY(p->sync(boris));
    // Two logins less one disconnect leave 1 active user.
    QVERIFY(p->rig.actions.last().second.endsWith("Активных пользователей: 1"));
}

void TestTalkhubBus::quitSignal()
{
    QVERIFY(p->quitsOnlyForSupervisor(5));
    delete p;
    p = nullptr;
}

QTEST_MAIN(TestTalkhubBus)
#include "tst_talkhub_bus.moc"
