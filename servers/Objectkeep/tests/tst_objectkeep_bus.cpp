// The Objectkeep program as the supervisor starts it, on a real bus: a stand-in supervisor hub
// takes its actions, and a stand-in peer (where the archive writer would be) takes its log
// messages.

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "common/records.h"
#include "servers/Objectkeep/tests/treeforms.h"
#include "testsupport/accountversions.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testprocess.h"
#include "testsupport/testtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Serialises whatever fill writes, using the Qt 4.5 stream format, whose number in QDataStream is
// 11. Requests and expected answers are both built with it, so payloads can be compared byte for
// byte. The C++ type of each value matters: a QString and a QByteArray with the same text are
// encoded differently, and qint32(7) becomes the four bytes 00 00 00 07.
QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

// One NewAction signal kept by value. The signal hands over references, so the fields are copied
// in order to be readable long after the slot has returned.
struct Action
{
    QByteArray a1, a2, a3;
    QColor colour;
    int id = 0;
    // Peer name of the link the action came over, empty when the signal carried no link.
    QByteArray from;
};

} // namespace

// Qt Test runs the slots in the order declared, and they share one program process, one database
// and the two growing lists of received messages. A test therefore notes actions.size() before it
// sends and looks only at entries from that index on. Order matters at the end: stopSignalMidWork
// ends the program and starts it again, and quitSignalOnlyFromSupervisor ends it for good, so a
// new test that needs the program belongs before that one.
class TestObjectkeepBus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aboutOverTheBus();
    void savedCardAndLogMessage();
    void refusedCommandGetsNothing();
    void commandParamsOnlyWithTheCommandsRight_data();
    void commandParamsOnlyWithTheCommandsRight();
    void twoEditorsOfTheTree();
    void twoAdministratorsOnOneUserList_data();
    void twoAdministratorsOnOneUserList();
    void stopSignalMidWork();
    void quitSignalOnlyFromSupervisor();

    // These two receivers stand among the private slots so that the string-based SLOT() connects
    // can find them. Qt Test does not run them as tests because they take parameters.
    void onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id, TMyLocalSocket* link);
    void onData(uchar type, QByteArray& data, TMyLocalSocket* link);

private:
    void startProgram();
    bool linked(TConnector* hub, const QString& name) const;
    bool waitFor(const std::function<bool()>& done, int ms = 10000);
    // Gives the index of the first match at or after from, or -1. The index stays valid because
    // entries are only ever appended to actions.
    int findAction(const QByteArray& a1, const QByteArray& a2, int id, int from = 0) const;
    // Sends a command as userId, then "About": once that is answered the command is done.
    void sendDone(const QByteArray& command, const QByteArray& data, int userId);
    QStringList storedTree();
    // Sends command as userId and waits for its answer's payload.
    QByteArray askOverBus(const QByteArray& command, const QByteArray& data, int userId);

    TestDatabase tdb;
    QTemporaryDir dir;
    QString prefix;
    QString serverName;
    TConnector* supervisor = nullptr;
    TConnector* peer = nullptr;
    QProcess* program = nullptr;
    // Filled by the supervisor hub only; the peer's hub feeds logTexts instead.
    QList<Action> actions;
    QList<QByteArray> logTexts;
    int admin = 0;
    int plain = 0;
};

void TestObjectkeepBus::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    QVERIFY(dir.isValid());
    admin = TestBuild::addUserStored(tdb.db(), QStringLiteral("boss"), QStringLiteral("x"), true);
    plain = TestBuild::addUserStored(tdb.db(), QStringLiteral("guest"), QStringLiteral("x"), false);

    // The process id keeps the bus names of test runs side by side apart: with id 4321 the program
    // listens as "t4321_objk_Objectkeep1".
    prefix = QStringLiteral("t%1_objk_").arg(QCoreApplication::applicationPid());
    serverName = prefix + QStringLiteral("Objectkeep1");
    supervisor = new TConnector(this);
    supervisor->setTickInterval(20);
    supervisor->setWaitTimeout(1000);
    // A string-based connect is checked only at run time. If the signature text differs from the
    // signal's, the build still passes, but no action arrives and the waits run out.
    connect(supervisor, SIGNAL(NewAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)), this,
            SLOT(onAction(QByteArray&,QByteArray&,QByteArray&,QColor&,int,TMyLocalSocket*)));
    supervisor->SetServerName(prefix + QStringLiteral("Keldrun"));

    const QString ini = dir.filePath(QStringLiteral("Objectkeep.ini"));
    {
        // The inner block ends the life of the settings object, and sync() writes the file out,
        // before the program is started and reads it.
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.beginGroup(QStringLiteral("Base"));
        s.setValue(QStringLiteral("ServerName"), serverName);
        // Must be the very name given to the supervisor hub above, since startProgram waits for
        // the link between the two.
        s.setValue(QStringLiteral("AdminServerName"), prefix + QStringLiteral("Keldrun"));
        s.setValue(QStringLiteral("Connections"), QString());
        s.setValue(QStringLiteral("Log"), 1);
        s.setValue(QStringLiteral("LogName"), dir.filePath(QStringLiteral("logs")));
        s.setValue(QStringLiteral("BusTickInterval"), 40);
        s.setValue(QStringLiteral("BusWaitTimeout"), 2000);
        s.endGroup();
        s.sync();
    }
    program = new TestProcess(this);
    program->setProgram(QStringLiteral(TESSIL_BIN_DIR "/Objectkeep"));
    program->setArguments({QStringLiteral("-settings"), ini});
    startProgram();
    // A failed check inside startProgram returns from that function only, so the failure has to be
    // asked for here. Otherwise the set-up would go on without a running program.
    if (QTest::currentTestFailed())
        return;

    // The peer links to the program once the program listens.
    peer = new TConnector(this);
    peer->setTickInterval(20);
    peer->setWaitTimeout(1000);
    connect(peer, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this, SLOT(onData(uchar,QByteArray&,TMyLocalSocket*)));
    peer->addOutServerName(serverName);
    peer->SetServerName(prefix + QStringLiteral("DOvariro1"));
    QVERIFY2(waitFor([&] { return linked(peer, serverName); }), program->readAllStandardError().constData());
    // The log messages go to the links the program has taken in; it has taken the peer's once it
    // answers a command that came over it.
    const int from = actions.size();
    QCOMPARE(peer->SetCommand(serverName, "About", QByteArray(), 5), 1);
    // Only the supervisor's signal feeds actions, so this looks for the answer to the peer's
    // command on the supervisor's side. The id 5 sent with the command marks it.
    const auto answered = [&] {
        for (int i = from; i < actions.size(); ++i) {
            if (actions.at(i).a1 == "About" && actions.at(i).id == 5)
                return true;
        }
        return false;
    };
    QVERIFY2(waitFor(answered), program->readAllStandardError().constData());
}

// Qt Test calls this even when initTestCase failed early, so program may still be null. After a
// full run the last test has already ended the process and nothing is left to kill.
void TestObjectkeepBus::cleanupTestCase()
{
    if (program && program->state() != QProcess::NotRunning) {
        program->kill();
        program->waitForFinished(5000);
    }
}

// Used for the first start and for the restart after the stop test: QProcess keeps the program
// path and arguments set in initTestCase. It returns only once the supervisor has a connected
// link, so callers can send at once, but they must check for failure themselves.
void TestObjectkeepBus::startProgram()
{
    program->start();
    QVERIFY2(program->waitForStarted(5000), qPrintable(program->errorString()));
    QVERIFY2(waitFor([&] { return linked(supervisor, serverName); }), program->readAllStandardError().constData());
}

bool TestObjectkeepBus::linked(TConnector* hub, const QString& name) const
{
    // The hub can list sockets under a name that are not connected, so being listed is not enough;
    // one socket in the connected state is.
    for (const TMyLocalSocket* s : hub->links(name)) {
        if (s->state() == QLocalSocket::ConnectedState)
            return true;
    }
    return false;
}

bool TestObjectkeepBus::waitFor(const std::function<bool()>& done, int ms)
{
    // The wait has to go through qWait, which runs the event loop: the hubs' signals are delivered
    // there, and a plain sleep would leave actions and logTexts unchanged. The condition is called
    // many times, so it must have no side effects. The last call in the return catches one that
    // came true during the final pause.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < TestTime::deadline(ms))
        QTest::qWait(10);
    return done();
}

int TestObjectkeepBus::findAction(const QByteArray& a1, const QByteArray& a2, int id, int from) const
{
    for (int i = from; i < actions.size(); ++i) {
        if (actions.at(i).a1 == a1 && actions.at(i).a2 == a2 && actions.at(i).id == id)
            return i;
    }
    return -1;
}

void TestObjectkeepBus::onAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                                 TMyLocalSocket* link)
{
    actions.append(Action{command, second, data, colour, id, link ? link->peerName : QByteArray()});
}

void TestObjectkeepBus::onData(uchar type, QByteArray& data, TMyLocalSocket* link)
{
    Q_UNUSED(link);
    if (type != 1)
        return;
    // The fields must be read in the order they were written: record, text, level. A payload that
    // is too short leaves level at 0 and so is dropped by the check below.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    MobData record;
    QByteArray text;
    quint8 level = 0;
    in >> record >> text >> level;
    // Keeps only messages whose record id is 0 and whose level is 1, so the counts and lookups in
    // logTexts concern that kind alone.
    if (record.id == 0 && level == 1)
        logTexts.append(text);
}

// Works because the program takes commands in order. It does not look at the command's own answer;
// the caller searches actions for that afterwards, from an index noted before the call. The checks
// here return only from this helper, so a failure does not stop the calling test by itself.
void TestObjectkeepBus::sendDone(const QByteArray& command, const QByteArray& data, int userId)
{
    const int from = actions.size();
    QCOMPARE(supervisor->SetCommand(serverName, command, data, userId), 1);
    QCOMPARE(supervisor->SetCommand(serverName, "About", QByteArray(), userId), 1);
    const auto about = [&] {
        // Starting at from keeps an earlier "About" answer to the same user from ending the wait
        // too soon.
        for (int i = from; i < actions.size(); ++i) {
            if (actions.at(i).a1 == "About" && actions.at(i).id == userId)
                return true;
        }
        return false;
    };
    QVERIFY2(waitFor(about), command.constData());
}

// The group tables as text lines: "group id name root|parent", "member group:object".
QStringList TestObjectkeepBus::storedTree()
{
    QStringList lines;
    QSqlQuery q(tdb.db());
    // The left join keeps groups that have no parent row. A root group prints "root" whatever its
    // parent column holds, so a root and one child give "group 1 Fleet root" and "group 2 Night
    // 1". The ordering lets the tests compare the whole list.
    if (q.exec(QStringLiteral("SELECT g.\"Id\", g.\"Name\", g.\"IsRoot\", gg.\"Id_owner_group\" FROM \"Groups\" g "
                              "LEFT JOIN \"Groups_groups\" gg ON gg.\"Id_qroup\" = g.\"Id\" ORDER BY 1"))) {
        while (q.next())
            lines << QStringLiteral("group %1 %2 %3")
                         .arg(q.value(0).toInt())
                         .arg(q.value(1).toString(), q.value(2).toBool() ? QStringLiteral("root") : q.value(3).toString());
    }
    if (q.exec(QStringLiteral("SELECT \"Id_group\", \"Id_object\" FROM \"Groups_objects\" ORDER BY 1, 2"))) {
        while (q.next())
            lines << QStringLiteral("member %1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    }
    return lines;
}

void TestObjectkeepBus::aboutOverTheBus()
{
    const int from = actions.size();
    QCOMPARE(supervisor->SetCommand(serverName, "About", QByteArray(), 7), 1);
    // Any new action ends the wait, which guarantees that the entry at from exists before it is
    // read below.
    QVERIFY(waitFor([&] { return findAction("About", QByteArray(), 7, from) >= 0 || actions.size() > from; }));
    const Action& a = actions.at(from);
    QCOMPARE(a.a1, QByteArray("About"));
    // Only the beginning is compared; whatever text follows the module line is left open.
    QVERIFY(QString::fromUtf8(a.a2).startsWith(QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.75:1a3677c4f658\n")));
    QVERIFY(a.a3.isEmpty());
    QCOMPARE(a.colour, QColor(Qt::red));
    QCOMPARE(a.id, 7);
    // The hub's name for the link must be the ServerName from the settings file.
    QCOMPARE(a.from, serverName.toUtf8());
}

void TestObjectkeepBus::savedCardAndLogMessage()
{
    const int objectId = TestBuild::addObject(tdb.db(), QStringLiteral("Truck"));
    CardsProperty p;
    p.Name = QStringLiteral("name");
    p.Value = "Truck 2";
    p.Visible = 't';
    p.Type = 10;
    const int from = actions.size();
    // The payload is the object id, the number of properties, then that many properties, here one.
    supervisor->SetCommand(serverName, "Save_object_card_v2",
                           stream11([&](QDataStream& s) { s << qint32(objectId) << qint32(1) << p; }), admin);
    // The notice carries the id -1 and not the sender's, so a search with admin would not find it.
    QVERIFY(waitFor([&] { return findAction("ServerMessage", "SavedCard", -1, from) >= 0; }));
    const Action& a = actions.at(findAction("ServerMessage", "SavedCard", -1, from));
    QCOMPARE(a.a3, stream11([&](QDataStream& s) { s << qint32(objectId); }));
    QCOMPARE(a.colour, QColor(Qt::red));
    const QByteArray entry = QStringLiteral("User 'boss' save card with id=%1").arg(objectId).toUtf8();
    // The log entry arrives at the peer over another link, in no fixed order with the notice to
    // the supervisor, so it gets its own wait.
    QVERIFY(waitFor([&] { return logTexts.contains(entry); }));
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {objectId}).toByteArray(),
             QByteArray("Truck 2"));
}

void TestObjectkeepBus::refusedCommandGetsNothing()
{
    const int objectId = TestBuild::addObject(tdb.db(), QStringLiteral("Bus"));
    const int from = actions.size();
    const int logs = logTexts.size();
    supervisor->SetCommand(serverName, "Save_object_card_v2", stream11([&](QDataStream& s) { s << qint32(objectId) << qint32(0); }),
                           plain);
    supervisor->SetCommand(serverName, "Get_sensors_v2", stream11([&](QDataStream& s) { s << qint32(objectId); }), plain);
    // Commands are taken in order: once this one is answered the two before it are done.
    supervisor->SetCommand(serverName, "About", QByteArray(), plain);
    QVERIFY(waitFor([&] { return findAction("About", QByteArray(), plain, from) >= 0 || actions.size() > from; }));
    // Exactly one new action, the "About" answer, shows that neither refused command was answered.
    QCOMPARE(actions.size(), from + 1);
    QCOMPARE(actions.at(from).a1, QByteArray("About"));
    QCOMPARE(logTexts.size(), logs);
    // The refused save announced zero properties; the single property row the object already had
    // must still be there.
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {objectId}).toInt(), 1);
}

void TestObjectkeepBus::commandParamsOnlyWithTheCommandsRight_data()
{
    QTest::addColumn<int>("right"); // the asker's right on the command's object, 0: none
    QTest::addColumn<bool>("onOtherObject");
    QTest::addColumn<bool>("asAdmin");
    QTest::addColumn<bool>("answered");
    // Each row differs from the first in what the asker holds. For "operation's right on another
    // object" he gets 201 on the command's object and 203 on the other one, which must not be
    // enough.
    QTest::newRow("right of the command's operation") << 203 << false << false << true;
    QTest::newRow("observes the object only") << 201 << false << false << false;
    QTest::newRow("right of another operation") << 202 << false << false << false;
    QTest::newRow("operation's right on another object") << 203 << true << false << false;
    QTest::newRow("no right at all") << 0 << false << false << false;
    QTest::newRow("administrator") << 0 << false << true << true;
}

// The parameters of a device command (a number to call, a password) go only to a user who may
// send that command, as the command list and the parameter save decide.
void TestObjectkeepBus::commandParamsOnlyWithTheCommandsRight()
{
    QFETCH(int, right);
    QFETCH(bool, onOtherObject);
    QFETCH(bool, asAdmin);
    QFETCH(bool, answered);
    const int objectId = TestBuild::addObject(tdb.db(), QStringLiteral("Tanker"));
    const int otherId = TestBuild::addObject(tdb.db(), QStringLiteral("Tug"));
    TestBuild::Param secret;
    secret.name = QStringLiteral("Phone");
    secret.value = "+375291234567";
    secret.description = QStringLiteral("Number");
    secret.type = 10;
    const int commandId = TestBuild::addCommand(tdb.db(), objectId, QStringLiteral("Call"), 3, QStringLiteral("Call"),
                                                QByteArray(), {secret});
    QVERIFY(commandId > 0);
    // The rows share one database, so each needs logins of its own, taken from the row's name: "no
    // right at all" gives op_no_right_at_all and op_no_right_at_all_holder.
    const QString login = QStringLiteral("op_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
    const int asker = asAdmin ? admin : TestBuild::addUserStored(tdb.db(), login, QStringLiteral("x"));
    QVERIFY(asker > 0);
    // Another operator holds the command: the parameters are there to be handed out.
    const int holder = TestBuild::addUserStored(tdb.db(), login + QStringLiteral("_holder"), QStringLiteral("x"));
    QVERIFY(TestBuild::addRight(tdb.db(), holder, objectId, 201));
    QVERIFY(TestBuild::addRight(tdb.db(), holder, objectId, 203));
    // An asker with any right can also observe the object, so the rows test the operation's right
    // and not mere visibility. In the 201 row both calls store the same right on the same object,
    // so addRight must succeed on the repeat too.
    if (right != 0) {
        QVERIFY(TestBuild::addRight(tdb.db(), asker, objectId, 201));
        QVERIFY(TestBuild::addRight(tdb.db(), asker, onOtherObject ? otherId : objectId, right));
    }

    const QByteArray request = stream11([&](QDataStream& s) { s << qint32(commandId); });
    // The expected answer is a count followed by name, description, type and value. The name goes
    // out as UTF-8 bytes and the description as a QString; swapping these types would change the
    // bytes.
    const QByteArray withParams = stream11([&](QDataStream& s) {
        s << qint32(1) << secret.name.toUtf8() << secret.description << qint32(10) << secret.value;
    });
    // A user without the right is answered with a count of 0, unlike the refused commands in
    // refusedCommandGetsNothing, which get no answer.
    const QByteArray none = stream11([](QDataStream& s) { s << qint32(0); });
    const int from = actions.size();
    // The holder asks in every row, which proves that the parameters are stored and readable.
    // Without that, an empty answer to the asker could simply mean there was nothing to give.
    supervisor->SetCommand(serverName, "Get_command_params", request, holder);
    supervisor->SetCommand(serverName, "Get_command_params", request, asker);
    QVERIFY(waitFor([&] {
        return findAction("Get_command_params", "Get_command_params", holder, from) >= 0
            && findAction("Get_command_params", "Get_command_params", asker, from) >= 0;
    }));
    QCOMPARE(actions.at(findAction("Get_command_params", "Get_command_params", holder, from)).a3.toHex(),
             withParams.toHex());
    QCOMPARE(actions.at(findAction("Get_command_params", "Get_command_params", asker, from)).a3.toHex(),
             (answered ? withParams : none).toHex());
}

// Two administrators load the group tree; the first one moves an object to a new group and saves
// on the version he loaded; the second one, who renamed a group on the old tree, is refused and the
// move stays. The version the first one's save answers lets him save again, and a save without a
// version (an older panel) is stored as ever.
void TestObjectkeepBus::twoEditorsOfTheTree()
{
    // storedTree is compared as a whole list below, so groups left by other data would break the
    // comparison.
    for (const char* table : {"Groups", "Groups_groups", "Groups_objects"})
        QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table))));
    const int admin2 = TestBuild::addUserStored(tdb.db(), QStringLiteral("chief"), QStringLiteral("x"), true);
    const int car = TestBuild::addObject(tdb.db(), QStringLiteral("Car"));
    const int van = TestBuild::addObject(tdb.db(), QStringLiteral("Van"));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (1, 'Fleet', true)")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (1, %1), (1, %2)").arg(car).arg(van)));

    // The version after the tree: the answer's last field, a 32-byte digest.
    const auto load = [&](int user) {
        const int from = actions.size();
        supervisor->SetCommand(serverName, "Get_full_objects_tree", QByteArray(), user);
        // Qt Test's checks return without a value and cannot be used in a lambda that returns one.
        // A marker text is returned instead, and the comparisons that follow fail on it.
        if (!waitFor([&] { return findAction("Get_full_objects_tree", "Get_full_objects_tree", user, from) >= 0; }))
            return QByteArray("<no answer>");
        const QByteArray a = actions.at(findAction("Get_full_objects_tree", "Get_full_objects_tree", user, from)).a3;
        const QByteArray version = TreeForms::versionOf(a);
        return version.isEmpty() ? QByteArray("<no version>") : version;
    };
    // The answer of the save sent as user since from: why not stored, then the version stored.
    const auto saved = [&](int user, int from, QByteArray* version) {
        const int i = findAction("Save_objects_tree", "Save_objects_tree", user, from);
        if (i < 0)
            return QStringLiteral("<no answer>");
        return TreeForms::refusal(actions.at(i).a3, version);
    };

    // Both load before either saves, so both hold the version of the same tree and the first save
    // makes the second one's out of date.
    const QByteArray loadedA = load(admin);
    const QByteArray loadedB = load(admin2);
    int from = actions.size();
    // Groups are given as id, parent and name, with parent 0 for a root; members as group and
    // object. This save puts van into the new group 2 under group 1.
    sendDone("Save_objects_tree", TreeForms::request({{1, 0, "Fleet"}, {2, 1, "Night"}}, {{1, car}, {2, van}}, &loadedA), admin);
    const int fromB = actions.size();
    // Stored by mistake, this request would drop group 2 and put van back into group 1, so the
    // comparison of the stored tree would show it.
    sendDone("Save_objects_tree", TreeForms::request({{1, 0, "Fleet, all"}}, {{1, car}, {1, van}}, &loadedB), admin2);
    const QStringList moved{QStringLiteral("group 1 Fleet root"), QStringLiteral("group 2 Night 1"),
                            QStringLiteral("member 1:%1").arg(car), QStringLiteral("member 2:%1").arg(van)};
    QCOMPARE(storedTree(), moved);
    QByteArray storedA;
    QCOMPARE(saved(admin, from, &storedA), QString());
    QCOMPARE(saved(admin2, fromB, nullptr), QStringLiteral("the tree was changed by someone else since it was loaded"));
    // The version in the save's answer must equal the one a fresh load gives, so an editor can go
    // on without loading again.
    QCOMPARE(storedA, load(admin2));

    // His own next save goes on the version his last one answered.
    from = actions.size();
    sendDone("Save_objects_tree", TreeForms::request({{1, 0, "Fleet"}, {2, 1, "Day"}}, {{1, car}, {2, van}}, &storedA), admin);
    QCOMPARE(saved(admin, from, nullptr), QString());
    // Lines come in order of group id, so index 1 is group 2. value() gives an empty string when
    // the line is absent, which fails the comparison without a crash.
    QCOMPARE(storedTree().value(1), QStringLiteral("group 2 Day 1"));
    // An older panel sends no version: stored as ever.
    from = actions.size();
    sendDone("Save_objects_tree", TreeForms::request({{5, 0, "Old panel"}}, {{5, car}}, nullptr), admin2);
    QCOMPARE(saved(admin2, from, nullptr), QString());
    // A save replaces the whole tree: groups 1 and 2 are gone, and van, not named in the request,
    // is in no group.
    QCOMPARE(storedTree(), (QStringList{QStringLiteral("group 5 Old panel root"), QStringLiteral("member 5:%1").arg(car)}));
}

// Fits only commands whose answer repeats the command's name in both of its first fields and
// carries the asker's id. On a timeout the marker text comes back as if it were the payload, and
// the caller's checks on it fail.
QByteArray TestObjectkeepBus::askOverBus(const QByteArray& command, const QByteArray& data, int userId)
{
    const int from = actions.size();
    supervisor->SetCommand(serverName, command, data, userId);
    if (!waitFor([&] { return findAction(command, command, userId, from) >= 0; }))
        return QByteArray("<no answer>");
    return actions.at(findAction(command, command, userId, from)).a3;
}

namespace {

struct Account
{
    QString login;
    QString password;
    QString description;
    bool admin = false;
};

QByteArray changeRequest(int id, const Account& a, const QByteArray& version)
{
    return stream11([&](QDataStream& s) {
        s << qint32(id) << a.login << a.password << a.description << QStringLiteral("") << QStringLiteral("") << a.admin;
        // Null, not empty, means that no version is sent. An empty but non-null array would still
        // be written, as a length of 0, and the request would then have one field more.
        if (!version.isNull())
            s << version;
    });
}

} // namespace

void TestObjectkeepBus::twoAdministratorsOnOneUserList_data()
{
    QTest::addColumn<bool>("wasAdmin");
    QTest::addColumn<QString>("firstLogin");
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<bool>("firstAdmin");
    // An empty login means the account keeps its login, and an empty password means none is sent.
    // "withdrawn right" thus changes only the administrator flag, from true to false.
    QTest::newRow("withdrawn right") << true << "" << "" << false;
    QTest::newRow("new login") << false << "renamed" << "" << false;
    QTest::newRow("new password") << false << "" << "fresh-pw" << false;
    QTest::newRow("given right") << false << "" << "" << true;
}

// Two administrators read the user list; the first changes an account, the second then saves the
// same account from the list he read before: refused, the first one's change stays. A save with
// the version the first one's answer brought goes through, and so does one with no version.
void TestObjectkeepBus::twoAdministratorsOnOneUserList()
{
    QFETCH(bool, wasAdmin);
    QFETCH(QString, firstLogin);
    QFETCH(QString, firstPassword);
    QFETCH(bool, firstAdmin);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
    const QString login = QStringLiteral("acc_") + tag;
    const int target = TestBuild::addUserStored(tdb.db(), login, QStringLiteral("old-pw"), wasAdmin);
    const int deputy = TestBuild::addUserStored(tdb.db(), QStringLiteral("deputy_") + tag, QStringLiteral("x"), true);
    QVERIFY(target > 0 && deputy > 0);

    const QByteArray first = AccountVersions::listed(askOverBus("Get_users_list", QByteArray(), admin), target, true);
    // The deputy reads through a different command, Get_user_list in place of Get_users_list. Both
    // must give the same version for the same account, which is compared further down.
    const QByteArray second = AccountVersions::listed(askOverBus("Get_user_list", QByteArray(), deputy), target, true);
    const auto fix = [&](const QByteArray& request, int sender) {
        return AccountVersions::fixAnswer(askOverBus("Fix_user", request, sender));
    };
    Account mine{firstLogin.isEmpty() ? login : firstLogin, firstPassword, QStringLiteral("desc"), firstAdmin};
    const AccountVersions::FixAnswer stored = fix(changeRequest(target, mine, first), admin);
    QCOMPARE(stored.why, QString());
    // Taken after the first save, so that row() can tell whether the stored password changes later
    // without the test knowing how it is hashed.
    const QString hashAfterFirst =
        tdb.scalar(QStringLiteral("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?"), {target}).toString();
    const auto row = [&] {
        // Joins login, description, administrator flag and the password comparison into one
        // string, so a single comparison shows a change in any of them.
        return tdb.scalar(QStringLiteral("SELECT concat_ws('|', \"Login\", \"Description\", \"Admin\", \"Password\" = ?) "
                                         "FROM \"Connections\" WHERE \"Id\" = ?"),
                          {hashAfterFirst, target})
            .toString();
    };
    const QString afterFirst = row();

    // The second administrator's copy still has the account as it was, with a new description.
    const Account stale{login, QString(), QStringLiteral("from the old list"), wasAdmin};
    const AccountVersions::FixAnswer refused = fix(changeRequest(target, stale, second), deputy);
    QCOMPARE(refused.why, QStringLiteral("the user was changed by someone else since the list was loaded"));
    // The refusal must also leave the row untouched, not just answer with a reason.
    QCOMPARE(row(), afterFirst);
    QVERIFY(!first.isEmpty());
    QCOMPARE(second.toHex(), first.toHex());
    QCOMPARE(stored.id, target);
    QVERIFY(!stored.version.isEmpty());
    QVERIFY(stored.version != first);

    // The first administrator saves again on the version his answer brought.
    mine.description = QStringLiteral("second save");
    // No password goes with the second save; the changed description alone marks it as stored.
    mine.password.clear();
    const AccountVersions::FixAnswer again = fix(changeRequest(target, mine, stored.version), admin);
    QCOMPARE(again.why, QString());
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Description\" FROM \"Connections\" WHERE \"Id\" = ?"), {target}).toString(),
             QStringLiteral("second save"));

    // An editor that knows no versions saves as it always did, and its answer is as it always was.
    const Account old{login, QString(), QStringLiteral("no version"), wasAdmin};
    const QByteArray plainAnswer = askOverBus("Fix_user", changeRequest(target, old, QByteArray()), deputy);
    // Without a version in the request the answer is a single empty string, with neither id nor
    // version after it.
    QCOMPARE(plainAnswer.toHex(), stream11([](QDataStream& s) { s << QStringLiteral(""); }).toHex());
    QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Description\" FROM \"Connections\" WHERE \"Id\" = ?"), {target}).toString(),
             QStringLiteral("no version"));
}

// A terminate from the system (a supervisor stop, the service manager) in the middle of a run of
// saves: the program ends normally with 0, and every save it answered is in the database.
void TestObjectkeepBus::stopSignalMidWork()
{
    // Enough saves that the stop, sent after the first answer, can fall while others are still
    // waiting.
    const int saves = 40;
    QList<int> objects;
    // The position in the list is also the number in the name, which is how an answer is matched
    // to its value later: the object at index 7 must hold "Van 7 renamed".
    for (int i = 0; i < saves; ++i)
        objects.append(TestBuild::addObject(tdb.db(), QStringLiteral("Van %1").arg(i)));
    const int from = actions.size();
    for (int i = 0; i < saves; ++i) {
        CardsProperty p;
        p.Name = QStringLiteral("name");
        p.Value = QStringLiteral("Van %1 renamed").arg(i).toUtf8();
        p.Visible = 't';
        p.Type = 10;
        supervisor->SetCommand(serverName, "Save_object_card_v2",
                               stream11([&](QDataStream& s) { s << qint32(objects.at(i)) << qint32(1) << p; }), admin);
    }
    QVERIFY(waitFor([&] { return findAction("ServerMessage", "SavedCard", -1, from) >= 0; }));
    program->terminate();
    QVERIFY(program->waitForFinished(30000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);

    int answered = 0;
    // Only answered saves are checked. One that was still waiting when the program stopped may be
    // missing from the database without failing the test.
    for (int i = from; i < actions.size(); ++i) {
        if (actions.at(i).a1 != "ServerMessage" || actions.at(i).a2 != "SavedCard")
            continue;
        QDataStream in(actions.at(i).a3);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 objectId = 0;
        in >> objectId;
        const int n = objects.indexOf(objectId);
        QVERIFY(n >= 0);
        ++answered;
        QCOMPARE(tdb.scalar(QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?"), {objectId})
                     .toByteArray(),
                 QStringLiteral("Van %1 renamed").arg(n).toUtf8());
    }
    // Keeps the loop above from passing without having compared anything.
    QVERIFY(answered >= 1);

    // The next test needs the program again, on a new link.
    QVERIFY(waitFor([&] { return !linked(supervisor, serverName); }));
    startProgram();
    QTest::qWait(200);
}

void TestObjectkeepBus::quitSignalOnlyFromSupervisor()
{
    supervisor->SetCommand(serverName, "QuitSignal", QByteArray(), 0);
    supervisor->SetCommand(serverName, "QuitSignal", QByteArray(), admin);
    // No event loop has run since the two sends, so an answer to either of them would also land at
    // or after this index and be counted in the size check at the end.
    const int from = actions.size();
    supervisor->SetCommand(serverName, "About", QByteArray(), 3);
    QVERIFY(waitFor([&] { return actions.size() > from; }));
    // Commands are taken in order, so the answer to "About" means that both quit commands, from
    // ids 0 and admin, were passed over.
    QCOMPARE(program->state(), QProcess::Running);

    // The same command with the id -1 does end the program, and with exit code 0.
    supervisor->SetCommand(serverName, "QuitSignal", QByteArray(), -1);
    QVERIFY(program->waitForFinished(10000));
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 0);
    QCOMPARE(actions.size(), from + 1);
}

// Creates the application object, whose event loop the hubs and qWait need, and runs the slots.
// The include after it is needed because a class with Q_OBJECT is defined in a .cpp, so its
// generated code has to be compiled here.
QTEST_MAIN(TestObjectkeepBus)
#include "tst_objectkeep_bus.moc"
