// Wattserver's admin commands on the test database and on an SQLite file, read back as the metering admin plug-in
// reads them: object tree, cards, placements, users, personal settings, and who may run what.

#include "servers/Wattserver/tests/wattrig.h"

#include "bus/dbsession.h"
#include "common/password.h"
#include "common/records.h"
#include "testsupport/accountversions.h"
#include "testsupport/heldtransaction.h"

#include <QtTest>

namespace {

// Builds request bytes, and in some tests the exact bytes expected back. The fill function writes
// its fields in order, so each request's layout stands in the test that sends it.
QByteArray v11(const std::function<void(QDataStream&)>& fill)
{
    return stream11(fill);
}

// A decoded tree answer. The links (object id, owner id) and the objects come as two separately
// counted lists, so a test has to compare both to know that they agree.
struct Tree
{
    qint32 n = -1;
    QList<QPair<quint32, quint32>> links;
    QList<EnergoObject> objects;
};

// Reads an answer in the order it was written: qint32 n, n pairs of ids, quint32 m, m objects.
// With 3 objects the pairs take 3 * 8 bytes after the 4 of n, so m begins at byte 28. The stream
// version must be set before the first read, since the encoding of the strings and objects depends
// on it.
Tree readTree(const QByteArray& bytes)
{
    Tree t;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    s >> t.n;
    for (int i = 0; i < t.n; ++i) {
        quint32 id = 0, owner = 0;
        s >> id >> owner;
        t.links.append(qMakePair(id, owner));
    }
    // This is a second count, written apart from n. Reusing n here would take these 4 bytes for
    // the beginning of the first object.
    quint32 m = 0;
    s >> m;
    for (quint32 i = 0; i < m; ++i) {
        EnergoObject o;
        s >> o;
        t.objects.append(o);
    }
    return t;
}

// Writes the account straight into the table, past the checks of Fix_user. The password is the
// plain text 'x' and not a hash; that is enough here, as the tests give the sender to AdminCommand
// as an id and do not log in.
int addUser(MeterTestDb& tdb, const QString& login, bool admin)
{
    return tdb.scalar("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Admin\") VALUES (?, 'x', ?) RETURNING \"Id\"",
                      {login, admin})
        .toInt();
}

// Writes an object and its one "name" card row directly, without a placement. The value is stored
// as UTF-8 bytes. On PostgreSQL the unqualified table name means the table in the meter schema; a
// test that wants the vehicles' table of the same name writes public before it.
int addObject(MeterTestDb& tdb, int owner, const QString& name)
{
    const int id = tdb.scalar("INSERT INTO \"Objects\" (\"Id_owner\") VALUES (?) RETURNING \"Id\"", {owner}).toInt();
    tdb.exec("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
             "VALUES (?, 'name', 10, ?, 'Name of object')",
             {id, name.toUtf8()});
    return id;
}

} // namespace

// Each test function makes its own database and then a rig started on it, and adds its accounts
// and objects after that. A data row runs the function again, so no row sees what another one
// left. The rig is declared after the database and is therefore destroyed before it.
class TstWattCommands : public QObject
{
    Q_OBJECT

    static void backends()
    {
        // Shared by the _data functions that need nothing but the choice of database. It stands
        // before the private slots, as do the two helpers below it, so Qt Test does not run them
        // as tests.
        QTest::addColumn<bool>("sqlite");
        QTest::newRow("postgres") << false;
        QTest::newRow("sqlite") << true;
    }

    // Takes the newest answer with this command name, because a test often sends the same command
    // several times. With no answer yet it gives a default RigAction, so callers first make sure
    // through run() that one has come.
    RigAction lastAnswer(WattRig& rig, const QByteArray& command)
    {
        const QList<RigAction> a = rig.actionsNamed(command);
        return a.isEmpty() ? RigAction() : a.last();
    }

    // Sends a command and returns true when the expectation is met: a new answer came, or with
    // expectAnswer false, none did. Since answers pile up in the rig, it counts those already
    // there. When a command is sent a second time, before is 1 and the wait is for the second
    // answer, so the first cannot pass for it.
    bool run(WattRig& rig, const QByteArray& command, const QByteArray& data, int user, bool expectAnswer = true)
    {
        const int before = rig.actionsNamed(command).size();
        // AdminCommand gets named copies, so the caller's command and data stay unchanged and the
        // same request can be sent again, as some tests do.
        QByteArray c = command;
        QByteArray d = data;
        rig.kernel->AdminCommand(c, d, user, nullptr);
        if (!expectAnswer) {
            // qWait keeps the event loop running for these 50 ms. An answer that is merely queued
            // gets delivered and counted, where a plain sleep would hold it back and make the
            // silence look real.
            QTest::qWait(50);
            return rig.actionsNamed(command).size() == before;
        }
        return rig.waitAction(command, before + 1);
    }

private slots:
    // Qt Test calls this once before the first test function, so the interval is set before a rig
    // is started.
    void initTestCase() { setDatabaseRetryInterval(0); }

    // The tree read whole: each object's first "name" row and first placement row (by row id),
    // every card row in row order, an object without a name or a placement, a plain user's share.
    void treeFirstRows_data() { backends(); }
    void treeFirstRows()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("treerows");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int user = addUser(tdb, "clerk", false);
        const int a = addObject(tdb, 0, "first name");
        // A second "name" row goes in after "norma". The object's name must come from the row with
        // the lowest id, "first name", while the card still lists all three rows in the order of
        // insertion.
        tdb.exec("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", \"Value\", \"Description\") "
                 "VALUES (?, 'norma', 6, '30', 'Norma'), (?, 'name', 10, 'second name', 'Name of object')",
                 {a, a});
        // This object gets no card row at all. A tree built by an inner join with the card would
        // lose it, and the count of 3 below would fail.
        const int b = tdb.scalar("INSERT INTO \"Objects\" (\"Id_owner\") VALUES (?) RETURNING \"Id\"", {a}).toInt();
        const int c = addObject(tdb, a, "third");
        // The object c has two placements, and the earlier one (1, 2, 3) must win over (7, 8, 9).
        // The row of a comes last although a is the first object, so placements have to be matched
        // by object id and not by position.
        tdb.exec("INSERT INTO \"Objects_cor\" (id_obj, xcor, ycor, obj_type) VALUES (?, 1, 2, 3), (?, 7, 8, 9), (?, -5, 6, 258)",
                 {c, c, a});
        // No columns are named, so the values follow the table's order: kind, user, object, code.
        // This gives the clerk code 300 of kind 1 on c and on nothing else.
        tdb.exec("INSERT INTO \"Person_Setup\" VALUES (1, ?, ?, 300)", {user, c});

        QVERIFY(run(rig, "Get_full_objects_tree", {}, admin));
        Tree t = readTree(lastAnswer(rig, "Get_full_objects_tree").data);
        QCOMPARE(t.n, 3);
        // Objects come in id order, each with its owner. Object a is at the top level, which is
        // written as owner 0, and b and c are under it.
        QCOMPARE(t.links, (QList<QPair<quint32, quint32>>{{quint32(a), 0u}, {quint32(b), quint32(a)}, {quint32(c), quint32(a)}}));
        QCOMPARE(t.objects.size(), 3);
        QCOMPARE(t.objects[0].id, a);
        QCOMPARE(t.objects[0].name, QStringLiteral("first name"));
        QStringList rows;
        for (const CardsProperty& p : t.objects[0].card)
            rows << p.Name + "=" + QString::fromUtf8(p.Value);
        QCOMPARE(rows, (QStringList{"name=first name", "norma=30", "name=second name"}));
        // 258 keeps its low 8 bits: 2.
        QCOMPARE(QList<int>({t.objects[0].xcor, t.objects[0].ycor, int(t.objects[0].obj_type)}), QList<int>({-5, 6, 2}));
        QCOMPARE(t.objects[1].id, b);
        // A missing name arrives as an empty string. QCOMPARE treats null and empty strings as
        // equal, so this does not tell which of the two was sent.
        QCOMPARE(t.objects[1].name, QString());
        QVERIFY(t.objects[1].card.isEmpty());
        // Without a placement row the three numbers are zero, not left over from the object read
        // before it, whose values were -5, 6 and 2.
        QCOMPARE(QList<int>({t.objects[1].xcor, t.objects[1].ycor, int(t.objects[1].obj_type)}), QList<int>({0, 0, 0}));
        QCOMPARE(t.objects[2].name, QStringLiteral("third"));
        QCOMPARE(QList<int>({t.objects[2].xcor, t.objects[2].ycor, int(t.objects[2].obj_type)}), QList<int>({1, 2, 3}));

        // The clerk gets c alone, although its owner a is not shared with him. The placement comes
        // along in the shared tree just as in the full one.
        QVERIFY(run(rig, "Get_objects_tree", {}, user));
        t = readTree(lastAnswer(rig, "Get_objects_tree").data);
        QCOMPARE(t.n, 1);
        QCOMPARE(t.objects.size(), 1);
        QCOMPARE(t.objects[0].id, c);
        QCOMPARE(t.objects[0].xcor, 1);
    }

    // One branch: the objects directly under the owner asked for (led by the owner id), with
    // their cards and placements; grandchildren and other branches stay out; the top level is
    // owner 0; a plain user is refused.
    void treeBranch_data() { backends(); }
    void treeBranch()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("treebranch");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int user = addUser(tdb, "clerk", false);
        const int top = addObject(tdb, 0, "Site");
        const int other = addObject(tdb, 0, "Other");
        const int a = addObject(tdb, top, "Meter A");
        const int b = addObject(tdb, top, "Meter B");
        // These two objects are there to be left out: one lies a level too deep, the other under a
        // different owner. A query that walked down the tree or ignored the owner would return
        // them.
        addObject(tdb, a, "Under A");
        addObject(tdb, other, "Under Other");
        tdb.exec("INSERT INTO \"Objects_cor\" (id_obj, xcor, ycor, obj_type) VALUES (?, 4, 5, 6)", {b});
        // The whole request is one qint32, the id of the owner whose direct children are wanted.
        const auto branch = [](int owner) { return v11([owner](QDataStream& s) { s << qint32(owner); }); };

        QVERIFY(run(rig, "Get_objects_branch", branch(top), admin));
        QByteArray bytes = lastAnswer(rig, "Get_objects_branch").data;
        qint32 owner = -1;
        {
            // The answer repeats the owner id in front, so a reader can tell which branch it
            // belongs to when several were asked for.
            QDataStream s(bytes);
            s.setVersion(QDataStream::Qt_4_5);
            s >> owner;
        }
        QCOMPARE(owner, top);
        // Skips the 4 bytes of the leading owner id. What follows has the same layout as the full
        // tree, so the same reader serves.
        Tree t = readTree(bytes.mid(4));
        QCOMPARE(t.links, (QList<QPair<quint32, quint32>>{{quint32(a), quint32(top)}, {quint32(b), quint32(top)}}));
        QCOMPARE(t.objects.size(), 2);
        QCOMPARE(t.objects[0].name, QStringLiteral("Meter A"));
        QCOMPARE(t.objects[1].name, QStringLiteral("Meter B"));
        QCOMPARE(QList<int>({t.objects[1].xcor, t.objects[1].ycor, int(t.objects[1].obj_type)}), QList<int>({4, 5, 6}));

        QVERIFY(run(rig, "Get_objects_branch", branch(0), admin));
        t = readTree(lastAnswer(rig, "Get_objects_branch").data.mid(4));
        QCOMPARE(t.links, (QList<QPair<quint32, quint32>>{{quint32(top), 0u}, {quint32(other), 0u}}));

        // A meter with nothing under it is still answered, with n = 0. Silence is kept for refused
        // requests, so the two cases stay apart.
        QVERIFY(run(rig, "Get_objects_branch", branch(b), admin));
        t = readTree(lastAnswer(rig, "Get_objects_branch").data.mid(4));
        QCOMPARE(t.n, 0);

        QVERIFY(run(rig, "Get_objects_branch", branch(top), user, false));
        // An administrator's request without bytes gets no answer. Reading a qint32 from an empty
        // stream yields 0, which is also the id of the top level, so a server that skipped the
        // length check would send the top branch here.
        QVERIFY(run(rig, "Get_objects_branch", QByteArray(), admin, false));
    }

    void treeAndCards_data() { backends(); }
    // One story in which the steps depend on each other: objects are added, read, shared with a
    // user, updated and deleted. Ids found in early steps are used in later ones, so the order of
    // the blocks matters.
    void treeAndCards()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("tree");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int user = addUser(tdb, "clerk", false);
        // An empty table: n = 0.
        QVERIFY(run(rig, "Get_full_objects_tree", {}, admin));
        QCOMPARE(readTree(lastAnswer(rig, "Get_full_objects_tree").data).n, 0);

        // Owner 0 and an empty list: one object named after its id, from the shared id sequence.
        // A vehicle takes an id from the shared sequence first (PostgreSQL; a file has no vehicles).
        const int vehicle = sqlite ? 0 : tdb.scalar("INSERT INTO public.\"Objects\" DEFAULT VALUES RETURNING \"Id\"").toInt();
        // The quint32 0 is the encoded length of an empty object list. It asks for one default
        // object under owner 0 rather than for no object.
        QVERIFY(run(rig, "Add_new_objects", v11([](QDataStream& s) { s << qint32(0) << quint32(0); }), admin));
        // Ids grow with the sequence, so the highest one belongs to the object just added. The
        // comparison with the vehicle's id then shows that it was drawn later; on SQLite the
        // vehicle is 0 and the check holds trivially.
        const int top = tdb.scalar("SELECT max(\"Id\") FROM \"Objects\"").toInt();
        QVERIFY(top > vehicle);
        QCOMPARE(QString::fromUtf8(tdb.scalar("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ?", {top})
                                       .toByteArray()),
                 QString("Object %1").arg(top));
        // A child with a card; a grandchild.
        EnergoObject child;
        // The child's card has two rows, and its name is not ASCII. This checks that the value
        // passes through the request, the table and the tree as the same UTF-8 bytes.
        CardsProperty p;
        p.Name = "name";
        p.Value = QStringLiteral("Фидер 1").toUtf8();
        p.Type = 10;
        p.Description = "Name of object";
        child.card = {p};
        CardsProperty norma;
        norma.Name = "norma";
        norma.Value = "30";
        norma.Type = 6;
        norma.Description = "Norma";
        child.card.append(norma);
        QVERIFY(run(rig, "Add_new_objects", v11([&](QDataStream& s) { s << qint32(top) << QList<EnergoObject>{child}; }), admin));
        const int feeder = tdb.scalar("SELECT max(\"Id\") FROM \"Objects\"").toInt();
        // Written directly under the feeder, so top, feeder and grandchild have rising ids. That
        // is why index 1 in the tree below is the feeder.
        const int grandchild = addObject(tdb, feeder, "leaf");
        tdb.exec("INSERT INTO \"Objects_cor\" (id_obj, xcor, ycor, obj_type) VALUES (?, 10, 20, 300)", {feeder});

        QVERIFY(run(rig, "Get_full_objects_tree", {}, admin));
        Tree t = readTree(lastAnswer(rig, "Get_full_objects_tree").data);
        QCOMPARE(t.n, 3);
        QCOMPARE(t.links[1], qMakePair(quint32(feeder), quint32(top)));
        QCOMPARE(t.objects[1].name, QStringLiteral("Фидер 1"));
        QCOMPARE(t.objects[1].card.size(), 2);
        QCOMPARE(t.objects[1].xcor, 10);
        QCOMPARE(int(t.objects[1].obj_type), 44); // low 8 bits of 300

        // A plain user sees only objects with code 300 of kind 1; not the full tree.
        QVERIFY(run(rig, "Get_objects_tree", {}, user));
        QCOMPARE(readTree(lastAnswer(rig, "Get_objects_tree").data).n, 0);
        QVERIFY(run(rig, "Get_full_objects_tree", {}, user, false));
        // Of these three rows only the first opens an object: it has kind 1 and code 300. The
        // second has the wrong code, 17, and the third the wrong kind, 2, so the user's tree holds
        // the feeder alone.
        tdb.exec("INSERT INTO \"Person_Setup\" VALUES (1, ?, ?, 300), (1, ?, ?, 17), (2, ?, ?, 300)",
                 {user, feeder, user, top, user, grandchild});
        QVERIFY(run(rig, "Get_objects_tree", {}, user));
        t = readTree(lastAnswer(rig, "Get_objects_tree").data);
        QCOMPARE(t.n, 1);
        QCOMPARE(int(t.links[0].first), feeder);
        // Cards: only with the data right.
        QVERIFY(run(rig, "Get_card", v11([&](QDataStream& s) { s << qint32(feeder); }), user));
        QVERIFY(run(rig, "Get_card", v11([&](QDataStream& s) { s << qint32(top); }), user, false));

        // Update: the card is replaced as a whole, in one transaction; the answer reloads it.
        EnergoObject upd;
        // The object is found by its id, and its new card has one row where the stored one had
        // two. As the card is replaced whole, "norma" goes too; rows left out of the request are
        // not kept.
        upd.id = feeder;
        CardsProperty q = p;
        q.Value = "renamed";
        upd.card = {q};
        QVERIFY(run(rig, "Update_objects", v11([&](QDataStream& s) { s << QList<EnergoObject>{upd}; }), admin));
        // The answer is a list of objects as they stand after the change. The test never sets xcor
        // in the request, so the 10 must come from the stored placement, which a card update
        // leaves alone.
        QDataStream s(lastAnswer(rig, "Update_objects").data);
        s.setVersion(QDataStream::Qt_4_5);
        QList<EnergoObject> back;
        s >> back;
        QCOMPARE(back.size(), 1);
        QCOMPARE(back[0].name, QString("renamed"));
        QCOMPARE(back[0].xcor, 10);
        // A request cut short changes nothing.
        QByteArray cut = v11([&](QDataStream& st) { st << QList<EnergoObject>{upd, upd}; });
        cut.chop(5);
        QVERIFY(run(rig, "Update_objects", cut, admin, false));
        // Refused to a user who is no administrator, and answered so (the card stays as it is).
        QVERIFY(run(rig, "Update_objects", v11([&](QDataStream& st) { st << QList<EnergoObject>{upd}; }), user));
        // The name rule: a card whose name is emptied, or that has none, is refused whole.
        for (const QByteArray& bad : {QByteArray(" "), QByteArray("\xe2\x80\x8b"), QByteArray("two\nlines")}) {
            EnergoObject nameless = upd;
            nameless.card[0].Value = bad;
            QVERIFY(run(rig, "Update_objects", v11([&](QDataStream& st) { st << QList<EnergoObject>{nameless}; }), admin, false));
        }
        // This card has a valid "norma" row but no "name" row. Both the update and the addition
        // have to refuse it; an addition puts in a name of its own only when the object list is
        // empty.
        EnergoObject unnamed = upd;
        unnamed.card = {norma};
        QVERIFY(run(rig, "Update_objects", v11([&](QDataStream& st) { st << QList<EnergoObject>{unnamed}; }), admin, false));
        QVERIFY(run(rig, "Add_new_objects", v11([&](QDataStream& st) { st << qint32(top) << QList<EnergoObject>{unnamed}; }), admin, false));
        // Read after all the refusals above, so a single check shows that none of them replaced
        // the name.
        QCOMPARE(tdb.scalar("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = 'name'", {feeder})
                     .toByteArray(),
                 QByteArray("renamed"));

        // Delete: the object and its children; the grandchild stays.
        QVERIFY(run(rig, "Delete_objects", v11([&](QDataStream& st) { st << QList<quint32>{quint32(top)}; }), admin));
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Objects\"").toInt(), 1);
        QCOMPARE(tdb.scalar("SELECT \"Id\" FROM \"Objects\"").toInt(), grandchild);
        // The vehicles' table has the same name but lies in the public schema. A deletion that
        // reached the wrong schema or cleared too much would take this row.
        if (!sqlite)
            QCOMPARE(tdb.scalar("SELECT count(*) FROM public.\"Objects\" WHERE \"Id\" = ?", {vehicle}).toInt(), 1);
    }

    void rights_data()
    {
        // The column "who" holds a key that rights() turns into an account id, and "answered" says
        // whether an answer is expected. For a refused change an answer does not mean success, so
        // rights() looks at the table as well.
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("answered");
        for (const bool sqlite : {false, true}) {
            const QByteArray on = sqlite ? "sqlite: " : "postgres: ";
            QTest::newRow(on + "Get_user_list: admin") << sqlite << QByteArray("Get_user_list") << "admin" << true;
            QTest::newRow(on + "Get_user_list: user") << sqlite << QByteArray("Get_user_list") << "user" << false;
            QTest::newRow(on + "Get_user_list: supervisor") << sqlite << QByteArray("Get_user_list") << "minus1" << true;
            QTest::newRow(on + "Get_personalsetup4objects_X: own") << sqlite << QByteArray("Get_personalsetup4objects_X") << "user" << true;
            QTest::newRow(on + "Get_personalsetup4objects_X: other") << sqlite << QByteArray("Get_personalsetup4objects_X") << "user2" << false;
            QTest::newRow(on + "Get_personalsetup4objects_X: admin") << sqlite << QByteArray("Get_personalsetup4objects_X") << "admin" << true;
            // Refused, and answered as when stored: its editor waits for the answer.
            QTest::newRow(on + "Fix_personal_setup_changes: user")
                << sqlite << QByteArray("Fix_personal_setup_changes") << "user" << true;
            QTest::newRow(on + "Get_persprop4objects_desc: user") << sqlite << QByteArray("Get_persprop4objects_desc") << "user" << true;
            // Command names are compared exactly. The same request from the same administrator
            // gets no answer when the name is written in small letters.
            QTest::newRow(on + "case differs") << sqlite << QByteArray("get_user_list") << "admin" << false;
        }
    }
    void rights()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, who);
        QFETCH(bool, answered);
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("rights");
        QVERIFY(rig.start(tdb));
        QMap<QString, int> ids;
        ids["admin"] = addUser(tdb, "chief", true);
        ids["user"] = addUser(tdb, "clerk", false);
        ids["user2"] = addUser(tdb, "other", false);
        // The sender -1 has no row in the accounts table and is still given the user list.
        ids["minus1"] = -1;
        // The settings asked for are always the clerk's. So the same request is about his own
        // rights when he sends it and about another user's when "user2" does.
        const int target = ids["user"];
        // One request serves all the commands in the table. It has the fields of a rights change:
        // kind, user, objects, removed codes, added codes. The first two numbers are both the
        // clerk's id, so a command that reads a single id finds it in front.
        const QByteArray data = v11([&](QDataStream& s) {
            s << qint32(target) << qint32(target) << QList<qint32>{1} << QList<qint32>{} << QList<qint32>{300};
        });
        QVERIFY(run(rig, command, data, ids[who], answered));
        // The refusal is answered like a stored change, so the answer cannot tell them apart. The
        // empty table can.
        if (command == "Fix_personal_setup_changes")
            QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\"").toInt(), 0);
    }

    // Another server sets the same right of the same user in a transaction not yet committed
    // (under the user's rights lock): this change waits for it, and the right is stored once.
    void personalSetupBesideAnotherWriter()
    {
        // Needs PostgreSQL, since a second transaction is held open there, so this test has no
        // SQLite row.
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        WattRig rig("persona");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int clerk = addUser(tdb, "clerk", false);
        const int o = addObject(tdb, 0, "a");
        // The advisory lock is keyed by the table and the user, and it lasts until that
        // transaction ends. The row inserted under it is the very right that the change below
        // sets, and it cannot be seen from outside before the commit.
        HeldTransaction other(*tdb.postgres(),
                              {QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Person_Setup'), %1)").arg(clerk),
                               QStringLiteral("INSERT INTO public.\"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", "
                                              "\"Id_PersProp\") VALUES (1, %1, %2, 300)")
                                   .arg(clerk)
                                   .arg(o)});
        // The other transaction must hold its lock before the command is sent. Otherwise the
        // command could go first, find nothing to wait for and prove nothing.
        QVERIFY(other.waitHeld());
        const QByteArray change = v11([&](QDataStream& st) {
            st << qint32(1) << qint32(clerk) << QList<qint32>{o} << QList<qint32>{} << QList<qint32>{300};
        });
        QVERIFY(run(rig, "Fix_personal_setup_changes", change, admin));
        const bool waited = other.finish();
        // Without the wait the change would not see the uncommitted row, would add its own, and
        // the count would be 2. The count is checked before "waited", so a duplicate right is
        // reported first, as the more telling failure.
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_PersProp\" = 300").toInt(), 1);
        QVERIFY(waited);
    }

    // Another server replaces the same meter's card in a transaction not yet committed (holding
    // the meter's row): this replacement waits for it and the card is this one alone.
    void cardUpdateBesideAnotherWriter()
    {
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        WattRig rig("card");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int o = addObject(tdb, 0, "a");
        // The other writer locks the meter's row first and only then replaces the card. The row
        // lock is what holds this server back; new card rows alone would not, since nobody else
        // can see them before the commit.
        HeldTransaction other(*tdb.postgres(),
                              {QStringLiteral("SELECT 1 FROM meter.\"Objects\" WHERE \"Id\" = %1 FOR UPDATE").arg(o),
                               QStringLiteral("DELETE FROM meter.\"Objects_property\" WHERE \"Id_objects\" = %1").arg(o),
                               QStringLiteral("INSERT INTO meter.\"Objects_property\" (\"Id_objects\", \"Name\", \"Type\", "
                                              "\"Value\") VALUES (%1, 'name', 10, 'other')")
                                   .arg(o)});
        QVERIFY(other.waitHeld());
        EnergoObject upd;
        upd.id = o;
        CardsProperty p;
        p.Name = "name";
        p.Value = "mine";
        p.Type = 10;
        upd.card = {p};
        QVERIFY(run(rig, "Update_objects", v11([&](QDataStream& s) { s << QList<EnergoObject>{upd}; }), admin));
        const bool waited = other.finish();
        // All values of the card are joined with commas, so one comparison covers both content and
        // number. A replacement that did not wait would miss the uncommitted row in its delete and
        // leave "other" beside "mine".
        QCOMPARE(tdb.scalar("SELECT string_agg(convert_from(\"Value\", 'UTF8'), ',') FROM \"Objects_property\" "
                            "WHERE \"Id_objects\" = ?",
                            {o})
                     .toString(),
                 QStringLiteral("mine"));
        QVERIFY(waited);
    }

    // A meter added under another one while another server deletes that one (or the other way
    // round), in a transaction not yet committed: no meter is left under a deleted one.
    void addAndDeleteBesideAnotherWriter_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::newRow("added under a meter being deleted") << true;
        QTest::newRow("deleted while a meter is added under it") << false;
    }
    void addAndDeleteBesideAnotherWriter()
    {
        QFETCH(bool, adding);
        MeterTestDb tdb(false);
        REQUIRE_METER_DB(tdb);
        WattRig rig("owner");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int owner = addObject(tdb, 0, "feeder");
        // Deleting locks the meter for update, which keeps out those who want to add under it. The
        // statements lead to an owner that is gone once they are committed, so an addition waiting
        // for it has to look again.
        const QStringList deletion{
            QStringLiteral("SELECT 1 FROM meter.\"Objects\" WHERE \"Id\" = %1 FOR UPDATE").arg(owner),
            QStringLiteral("DELETE FROM meter.\"Objects_property\" WHERE \"Id_objects\" = %1").arg(owner),
            QStringLiteral("DELETE FROM meter.\"Objects\" WHERE \"Id\" = %1").arg(owner)};
        // Adding takes a shared lock on the owner. Several additions under one meter can hold it
        // together, but a deletion of that meter has to wait for them.
        const QStringList addition{
            QStringLiteral("SELECT 1 FROM meter.\"Objects\" WHERE \"Id\" = %1 FOR SHARE").arg(owner),
            QStringLiteral("INSERT INTO meter.\"Objects\" (\"Id_owner\") VALUES (%1)").arg(owner)};
        HeldTransaction other(*tdb.postgres(), adding ? deletion : addition);
        QVERIFY(other.waitHeld());
        QByteArray c = adding ? "Add_new_objects" : "Delete_objects";
        QByteArray d = adding ? v11([&](QDataStream& s) { s << qint32(owner) << QList<EnergoObject>{}; })
                              : v11([&](QDataStream& s) { s << QList<quint32>{quint32(owner)}; });
        // Sent without run(), because this test judges by the tables and not by whether an answer
        // comes.
        rig.kernel->AdminCommand(c, d, admin, nullptr);
        const bool waited = other.finish();
        // Counts objects whose owner is neither the top level, 0, nor an existing row.
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Objects\" c WHERE c.\"Id_owner\" <> 0 "
                            "AND NOT EXISTS (SELECT 1 FROM \"Objects\" p WHERE p.\"Id\" = c.\"Id_owner\")")
                     .toInt(),
                 0);
        // Both cases end with an empty table. When adding, the owner has been deleted and the new
        // meter is refused; when deleting, the command waits for the new child to be committed and
        // then removes it along with its owner.
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Objects\"").toInt(), 0);
        QVERIFY(waited);
    }

    void usersAndPersonalSetup_data() { backends(); }
    void usersAndPersonalSetup()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("users");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        // Create: the password is stored as a hash, never as given, and never sent back.
        QByteArray c = "Fix_user";
        // The fields of Fix_user are id, login, password, description and administrator flag. Id 0
        // adds an account, a positive id changes that one, and a negative id alone, as further
        // down, deletes it.
        QByteArray d = v11([](QDataStream& s) { s << qint32(0) << QString("zed") << QString("s3cret") << QString("desc") << true; });
        rig.kernel->AdminCommand(c, d, admin, nullptr);
        // The password is hashed before the account is stored, so the row may not be there yet
        // when AdminCommand returns. QTRY_COMPARE repeats the query while events are handled.
        QTRY_COMPARE(tdb.scalar("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'zed'").toInt(), 1);
        const int zed = tdb.scalar("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'zed'").toInt();
        const QString stored = tdb.scalar("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?", {zed}).toString();
        // Argon2 hashes are salted, so the stored text differs from run to run. The test looks at
        // its beginning and then lets verifyPassword check it against the password.
        QVERIFY(stored.startsWith("$argon2"));
        bool rehash = false;
        QVERIFY(verifyPassword(QStringLiteral("s3cret"), stored, &rehash));
        // Change with an empty password keeps it.
        d = v11([&](QDataStream& s) { s << qint32(zed) << QString("zed2") << QString() << QString("d2") << false; });
        rig.kernel->AdminCommand(c, d, admin, nullptr);
        // Waiting for the new login first makes sure that the password is read after the change.
        // An unchanged hash text also shows that the empty password was not hashed and stored, as
        // that would give another text.
        QTRY_COMPARE(tdb.scalar("SELECT \"Login\" FROM \"Connections\" WHERE \"Id\" = ?", {zed}).toString(), QString("zed2"));
        QCOMPARE(tdb.scalar("SELECT \"Password\" FROM \"Connections\" WHERE \"Id\" = ?", {zed}).toString(), stored);

        QVERIFY(run(rig, "Get_user_list", {}, admin));
        QDataStream s(lastAnswer(rig, "Get_user_list").data);
        s.setVersion(QDataStream::Qt_4_5);
        qint32 n = 0;
        s >> n;
        // The list holds chief and the renamed user. The password field keeps its place in each
        // entry but is sent empty.
        QCOMPARE(n, 2);
        qint32 id = 0;
        QString login, password, desc;
        bool adm = false;
        s >> id >> login >> password >> desc >> adm;
        QCOMPARE(login, QString("chief"));
        QVERIFY(password.isEmpty());

        // Personal setup: objects [3, 4], removed [17], added [300]; twice, no duplicates.
        const int o3 = addObject(tdb, 0, "a");
        const int o4 = addObject(tdb, 0, "b");
        tdb.exec("INSERT INTO \"Person_Setup\" VALUES (1, ?, ?, 17), (3, ?, ?, 17)", {zed, o3, zed, o3});
        const QByteArray change = v11([&](QDataStream& st) {
            // The codes apply to each listed object: two objects and one added code make two rows
            // of 300. Sending the request twice must leave two rows and not four, so rights
            // already present are not added again.
            st << qint32(1) << qint32(zed) << QList<qint32>{o3, o4} << QList<qint32>{17} << QList<qint32>{300};
        });
        QVERIFY(run(rig, "Fix_personal_setup_changes", change, admin));
        QVERIFY(run(rig, "Fix_personal_setup_changes", change, admin));
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 AND \"Id_PersProp\" = 300").toInt(), 2);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 AND \"Id_PersProp\" = 17").toInt(), 0);
        QVERIFY(run(rig, "Get_personalsetup4objects_X", v11([&](QDataStream& st) { st << qint32(zed); }), admin));
        QDataStream ps(lastAnswer(rig, "Get_personalsetup4objects_X").data);
        ps.setVersion(QDataStream::Qt_4_5);
        qint32 rows = 0, obj = 0, k = 0, code = 0;
        ps >> rows >> obj >> k >> code;
        QCOMPARE(rows, 2);
        QCOMPARE(obj, o3);
        QCOMPARE(k, 1);
        QCOMPARE(code, 300);

        // Delete: the user's rights of every kind go too.
        d = v11([&](QDataStream& st) { st << qint32(-zed); });
        rig.kernel->AdminCommand(c, d, admin, nullptr);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ?", {zed}).toInt(), 0);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Connections\" WHERE \"Id\" = ?", {zed}).toInt(), 0);
    }

    // Nobody deletes or demotes his own account, and the last administrator stays one; the answer
    // says why, and the accounts stay as they were.
    void lastAdministratorKept_data()
    {
        // "second" says whether the deputy is an administrator too, and an empty "refusal" means
        // that the change is carried out.
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QString>("refusal");
        for (const bool sqlite : {false, true}) {
            const QByteArray on = sqlite ? "sqlite: " : "postgres: ";
            // The deputy is an administrator in these two rows, so the rule about the last
            // administrator does not apply and the refusal can come only from the rule about one's
            // own account.
            QTest::newRow(on + "deleting oneself") << sqlite << "chief" << true << true
                                                   << "an administrator cannot delete his own account";
            QTest::newRow(on + "taking one's own right") << sqlite << "chief" << false << true
                                                         << "an administrator cannot take the administrator right from his own account";
            // Here the sender is 0, which is nobody's own account, and the deputy has no
            // administrator right. That leaves the rule about the last administrator to refuse the
            // change.
            QTest::newRow(on + "a server deleting the last administrator")
                << sqlite << "server" << true << false << "the last administrator cannot be deleted";
            QTest::newRow(on + "a server demoting the last administrator")
                << sqlite << "server" << false << false << "the last administrator cannot lose the administrator right";
            QTest::newRow(on + "the other of two deleting one") << sqlite << "deputy" << true << true << "";
        }
    }
    void lastAdministratorKept()
    {
        QFETCH(bool, sqlite);
        QFETCH(QString, sender);
        QFETCH(bool, remove);
        QFETCH(bool, second);
        QFETCH(QString, refusal);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("lastadmin");
        QVERIFY(rig.start(tdb));
        const int chief = addUser(tdb, "chief", true);
        const int deputy = addUser(tdb, "deputy", second);
        const QMap<QString, int> ids{{"chief", chief}, {"deputy", deputy}, {"server", 0}};
        // Demoting needs the full set of fields: login unchanged, password empty so that it is
        // kept, and the flag false. Deleting needs just the negative id.
        const QByteArray d = remove ? v11([&](QDataStream& s) { s << qint32(-chief); })
                                    : v11([&](QDataStream& s) { s << qint32(chief) << QString("chief") << QString() << QString("demoted") << false; });
        // An answer comes whether the change is refused or stored. It begins with the reason as a
        // string, which is empty on success.
        QVERIFY(run(rig, "Fix_user", d, ids.value(sender)));
        QDataStream in(lastAnswer(rig, "Fix_user").data);
        in.setVersion(QDataStream::Qt_4_5);
        QString why;
        in >> why;
        QCOMPARE(why, refusal);
        // Counts chief's row only while it has the administrator flag. This gives 1 after a
        // refusal and 0 after the deletion, so one query covers both outcomes.
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Connections\" WHERE \"Id\" = ? AND \"Admin\"", {chief}).toInt(),
                 refusal.isEmpty() ? 0 : 1);
    }

    // Two administrators each take the other's right with a new password at the same moment: the
    // hashes take their time, yet one change wins and the other is refused, so one administrator
    // stays.
    void demotingEachOtherAtOnce_data() { backends(); }
    void demotingEachOtherAtOnce()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("demote");
        QVERIFY(rig.start(tdb));
        const int chief = addUser(tdb, "chief", true);
        const int deputy = addUser(tdb, "deputy", true);
        QByteArray c = "Fix_user";
        QByteArray d1 = v11([&](QDataStream& s) { s << qint32(deputy) << QString("deputy") << QString("n1") << QString() << false; });
        QByteArray d2 = v11([&](QDataStream& s) { s << qint32(chief) << QString("chief") << QString("n2") << QString() << false; });
        // Both changes are under way before either is answered, and each has a password to hash.
        // At this moment there are two administrators, so a check made only on arrival would pass
        // both. It has to hold again when the change is stored.
        rig.kernel->AdminCommand(c, d1, chief, nullptr);
        rig.kernel->AdminCommand(c, d2, deputy, nullptr);
        QVERIFY(rig.waitAction("Fix_user", 2, 20000));
        QStringList answers;
        for (const RigAction& a : rig.actionsNamed("Fix_user")) {
            QDataStream in(a.data);
            in.setVersion(QDataStream::Qt_4_5);
            QString why;
            in >> why;
            answers.append(why);
        }
        // Which change wins is not fixed, so the answers are sorted; the empty one, for the change
        // that was stored, comes first. If the deputy loses his right first, chief is the last
        // administrator and the second change is refused, and the same holds the other way round.
        answers.sort();
        QCOMPARE(answers, QStringList({"", "the last administrator cannot lose the administrator right"}));
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Connections\" WHERE \"Admin\"").toInt(), 1);
    }

    // Two administrators read the user list; the first changes an account, the second then saves
    // it from the list he read before: refused, the first one's change stays (a withdrawn right
    // does not come back). The first one saves again on the version his answer brought; a save
    // without a version is stored as it always was.
    void twoAdministratorsOnOneUserList_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<bool>("wasAdmin");
        QTest::addColumn<QString>("firstPassword");
        QTest::addColumn<bool>("firstAdmin");
        for (const bool sqlite : {false, true}) {
            const QByteArray on = sqlite ? "sqlite: " : "postgres: ";
            // In the first row the stale save would give the withdrawn right back. In the second
            // the right stays the same throughout, and the first save sets a password, which is
            // hashed before it is stored.
            QTest::newRow(on + "withdrawn right") << sqlite << true << "" << false;
            QTest::newRow(on + "new password") << sqlite << false << "fresh-pw" << false;
        }
    }
    void twoAdministratorsOnOneUserList()
    {
        QFETCH(bool, sqlite);
        QFETCH(bool, wasAdmin);
        QFETCH(QString, firstPassword);
        QFETCH(bool, firstAdmin);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("stale");
        QVERIFY(rig.start(tdb));
        const int chief = addUser(tdb, "chief", true);
        const int deputy = addUser(tdb, "deputy", true);
        const int target = addUser(tdb, "target", wasAdmin);
        // Reads the user list as the given administrator and picks the target's version from it.
        // If the list is not answered, the result is empty, which the check of "first" further
        // down catches.
        const auto listed = [&](int sender) {
            return run(rig, "Get_user_list", QByteArray(), sender)
                ? AccountVersions::listed(lastAnswer(rig, "Get_user_list").data, target, false)
                : QByteArray("");
        };
        const auto fix = [&](const QString& password, const QString& description, bool admin, const QByteArray& version,
                             int sender) {
            const QByteArray d = v11([&](QDataStream& s) {
                s << qint32(target) << QString("target") << password << description << admin;
                // A null version leaves the field off, as an editor without versions would. An
                // empty version that is not null would still be written, so the test is for null
                // and not for empty.
                if (!version.isNull())
                    s << version;
            });
            return run(rig, "Fix_user", d, sender) ? lastAnswer(rig, "Fix_user").data : QByteArray();
        };
        const auto row = [&] {
            // Puts the account into one text so that a single comparison covers description, right
            // and password hash. A NULL part would make the whole text NULL, so this is first used
            // after a save that sets the description.
            return tdb.scalar("SELECT \"Description\" || '|' || \"Admin\" || '|' || \"Password\" FROM \"Connections\" "
                              "WHERE \"Id\" = ?",
                              {target})
                .toString();
        };
        // Both lists are read before a change is made. This is what makes the second
        // administrator's version outdated after the first one saves.
        const QByteArray first = listed(chief);
        const QByteArray second = listed(deputy);

        const AccountVersions::FixAnswer stored = AccountVersions::fixAnswer(fix(firstPassword, "day", firstAdmin, first, chief));
        QCOMPARE(stored.why, QString());
        const QString afterFirst = row();
        // The outdated save carries the old right and an empty password. If it were stored, the
        // description would change in both rows of data, and in the first the target would be an
        // administrator again.
        const AccountVersions::FixAnswer refused =
            AccountVersions::fixAnswer(fix(QString(), "from the old list", wasAdmin, second, deputy));
        QCOMPARE(refused.why, QStringLiteral("the user was changed by someone else since the list was loaded"));
        QCOMPARE(row(), afterFirst);
        QCOMPARE(stored.id, target);
        QVERIFY(!stored.version.isEmpty());
        QVERIFY(!first.isEmpty() && second == first); // both read the same account

        // The version comes from the answer to the first save and not from a newly read list, so
        // an editor can save several times in a row without reloading.
        const AccountVersions::FixAnswer again =
            AccountVersions::fixAnswer(fix(QString(), "night", firstAdmin, stored.version, chief));
        QCOMPARE(again.why, QString());
        QVERIFY(row().startsWith(QLatin1String("night|")));

        // An editor that knows no versions: stored, answered as it always was.
        QCOMPARE(fix(QString(), "no version", wasAdmin, QByteArray(), deputy).toHex(),
                 v11([](QDataStream& s) { s << QStringLiteral(""); }).toHex());
        QVERIFY(row().startsWith(QLatin1String("no version|")));
    }

    // Logins as people read them: case and blanks do not make a second account, and the limits
    // are those of the objects server.
    void loginsAsPeopleReadThem_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("refusal");
        for (const bool sqlite : {false, true}) {
            const QByteArray on = sqlite ? "sqlite: " : "postgres: ";
            // The refusal names the login as 'op1' in all three rows, whether it was typed in
            // capitals or with blanks around it.
            QTest::newRow(on + "the same login") << sqlite << "op1" << "login 'op1' is taken by another user";
            QTest::newRow(on + "in capitals") << sqlite << "OP1" << "login 'op1' is taken by another user";
            QTest::newRow(on + "with blanks") << sqlite << " op1  " << "login 'op1' is taken by another user";
            // A login of exactly 100 characters is accepted, so the limit itself is still allowed.
            QTest::newRow(on + "100 characters") << sqlite << QString(100, 'l') << "";
            QTest::newRow(on + "10,000 characters") << sqlite << QString(10000, 'l') << "the login is longer than 100 characters";
            QTest::newRow(on + "another login") << sqlite << "op2" << "";
            QTest::newRow(on + "a line break") << sqlite << "op\n2" << "the login holds a line break, a control or a zero-width character";
            // On screen this login looks just like "op1". It is refused for the character it holds
            // and not as a taken login.
            QTest::newRow(on + "a zero-width space") << sqlite << QStringLiteral("op\u200b1")
                                                      << "the login holds a line break, a control or a zero-width character";
        }
    }
    void loginsAsPeopleReadThem()
    {
        QFETCH(bool, sqlite);
        QFETCH(QString, login);
        QFETCH(QString, refusal);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("logins");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        addUser(tdb, "op1", false);
        // As a new account and as a change of chief's.
        for (const int id : {0, admin}) {
            const QByteArray d = v11([&](QDataStream& s) { s << qint32(id) << login << QString("pw") << QString() << true; });
            QVERIFY(run(rig, "Fix_user", d, admin));
            QDataStream in(lastAnswer(rig, "Fix_user").data);
            in.setVersion(QDataStream::Qt_4_5);
            QString why;
            in >> why;
            QCOMPARE(why, refusal);
            // Searches for the login exactly as typed. After a refusal that is 0 rows, for
            // instance for "OP1", except for "op1" itself, which finds the account that was there
            // before.
            QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = ?", {login}).toInt(),
                     refusal.isEmpty() ? 1 : (login == "op1" ? 1 : 0));
            // Puts the accounts back before the second pass. An account left from the first would
            // hold the login, and renaming chief to it would be refused for the wrong reason.
            tdb.exec("DELETE FROM \"Connections\" WHERE \"Id\" <> ? AND \"Login\" <> 'op1'", {admin});
            tdb.exec("UPDATE \"Connections\" SET \"Login\" = 'chief' WHERE \"Id\" = ?", {admin});
        }
    }

    // Changes of accounts and rights are told to the supervisor, which reloads the rights of live
    // routing: "SavedUser" with the account's id (0 for a new one), "SavedPersonConfig".
    void changesNoticed_data() { backends(); }
    void changesNoticed()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("notices");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int op = addUser(tdb, "op", false);
        const int o = addObject(tdb, 0, "a");
        // Turns the messages caught by the rig into short texts in the order they were sent. For
        // "SavedUser" the account id from the data is added; for others the name alone is enough.
        auto notices = [&rig]() {
            QStringList out;
            for (const RigAction& a : rig.actionsNamed("ServerMessage")) {
                QDataStream in(a.data);
                in.setVersion(QDataStream::Qt_4_5);
                qint32 id = -7;
                in >> id;
                out.append(a.second == "SavedUser" ? QStringLiteral("SavedUser %1").arg(id) : QString::fromUtf8(a.second));
            }
            return out;
        };
        QVERIFY(run(rig, "Fix_user", v11([&](QDataStream& s) { s << qint32(op) << QString("op") << QString() << QString("d") << false; }), admin));
        QVERIFY(run(rig, "Fix_personal_setup_changes",
                    v11([&](QDataStream& s) { s << qint32(1) << qint32(op) << QList<qint32>{o} << QList<qint32>{} << QList<qint32>{300}; }), admin));
        // The request carries the negative id, but the notice that follows has the id itself, so a
        // deletion and a change look alike to the receiver.
        QVERIFY(run(rig, "Fix_user", v11([&](QDataStream& s) { s << qint32(-op); }), admin));
        QVERIFY(run(rig, "Fix_user", v11([&](QDataStream& s) { s << qint32(0) << QString("new") << QString("pw") << QString() << false; }), admin));
        // A refused change tells nothing.
        QVERIFY(run(rig, "Fix_user", v11([&](QDataStream& s) { s << qint32(-admin); }), admin));
        // Five requests make four notices, in the order of the changes. QTRY_COMPARE waits because
        // the last notice may still be on its way when its answer has arrived.
        QTRY_COMPARE(notices(), QStringList({QStringLiteral("SavedUser %1").arg(op), "SavedPersonConfig",
                                             QStringLiteral("SavedUser %1").arg(op), "SavedUser 0"}));
        // The notices are addressed to -1, the same number that rights() uses as the supervisor's
        // sender id.
        for (const RigAction& a : rig.actionsNamed("ServerMessage"))
            QCOMPARE(a.id, -1);
    }

    // An addition needs a login and a password; a change may keep the stored password.
    void userAdditionNeedsPassword_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("added");
        for (const bool sqlite : {false, true}) {
            const QByteArray on = sqlite ? "sqlite: " : "postgres: ";
            QTest::newRow(on + "login and password") << sqlite << "ann" << "pw1" << true;
            // Empty and null strings are encoded differently in the data stream, so both are sent.
            // Neither may create an account without a password.
            QTest::newRow(on + "empty password") << sqlite << "ann" << "" << false;
            QTest::newRow(on + "null password") << sqlite << "ann" << QString() << false;
            QTest::newRow(on + "blank login") << sqlite << "  " << "pw1" << false;
        }
    }
    void userAdditionNeedsPassword()
    {
        QFETCH(bool, sqlite);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, added);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("addpw");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        QByteArray c = "Fix_user";
        QByteArray d = v11([&](QDataStream& s) { s << qint32(0) << login << password << QString("d") << true; });
        rig.kernel->AdminCommand(c, d, admin, nullptr);
        // A marker addition sent after it, and the list asked for at once: the list waits for both
        // passwords to be hashed and stored, so it holds the marker and the user when added.
        QByteArray m = v11([](QDataStream& s) { s << qint32(0) << QString("marker") << QString("m") << QString() << false; });
        rig.kernel->AdminCommand(c, m, admin, nullptr);
        QByteArray l = "Get_user_list";
        QByteArray none;
        // Sent without waiting for the two additions. Were the list answered before they are
        // stored, it would hold chief alone.
        rig.kernel->AdminCommand(l, none, admin, nullptr);
        QVERIFY(rig.waitAction("Get_user_list", 1, 20000));
        QDataStream in(lastAnswer(rig, "Get_user_list").data);
        in.setVersion(QDataStream::Qt_4_5);
        qint32 n = 0;
        in >> n;
        // Chief and the marker make 2, and "ann" is the third when she is accepted. A count of 1
        // would mean that the list did not wait, so with 2 it is certain that she was refused and
        // not just late.
        QCOMPARE(n, added ? 3 : 2);
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Connections\"").toInt(), added ? 3 : 2);
    }

    // "Copy_personal_setup": kind 1 rows of the source replace each target's; other kinds stay;
    // from a non-administrator nothing changes.
    void copyPersonalSetup_data()
    {
        QTest::addColumn<bool>("sqlite");
        QTest::addColumn<bool>("byAdmin");
        for (const bool sqlite : {false, true}) {
            const QByteArray on = sqlite ? "sqlite: " : "postgres: ";
            QTest::newRow(on + "administrator") << sqlite << true;
            QTest::newRow(on + "operator") << sqlite << false;
        }
    }
    void copyPersonalSetup()
    {
        QFETCH(bool, sqlite);
        QFETCH(bool, byAdmin);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("copyps");
        QVERIFY(rig.start(tdb));
        const int admin = addUser(tdb, "chief", true);
        const int src = addUser(tdb, "src", false);
        const int dst = addUser(tdb, "dst", false);
        const int o1 = addObject(tdb, 0, "a");
        const int o2 = addObject(tdb, 0, "b");
        // Source: 300 on o1 and o2 (kind 1), 17 on o1 (kind 3). Target: 301 on o2 (kind 1), 17 on o2 (kind 3).
        tdb.exec("INSERT INTO \"Person_Setup\" VALUES (1, ?, ?, 300), (1, ?, ?, 300), (3, ?, ?, 17), (1, ?, ?, 301), (3, ?, ?, 17)",
                 {src, o1, src, o2, src, o1, dst, o2, dst, o2});
        // The fields are kind, source and targets. The source is among its own targets on purpose:
        // replacing its rows by deleting them first would leave nothing to copy, so it has to be
        // passed over or read beforehand.
        const QByteArray req = v11([&](QDataStream& s) { s << qint32(1) << qint32(src) << QList<qint32>{dst, src}; });
        // Answered either way: an operator's copy is refused, and answered as a stored one is.
        QVERIFY(run(rig, "Copy_personal_setup", req, byAdmin ? admin : src));
        // Counts the target's rows of one kind. It runs its query anew at each call, after the
        // copy has been answered.
        auto rows = [&](int kind) {
            return tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Type\" = ?", {dst, kind}).toInt();
        };
        if (byAdmin) {
            // Target kind 1: 301 gone, 300 on o1 and o2 (2 rows); its kind 3 row stays (1); source keeps 3 rows.
            QCOMPARE(rows(1), 2);
            QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_PersProp\" = 301", {dst}).toInt(), 0);
        } else {
            // The operator's request changed nothing, so the target still has its one row of kind
            // 1, code 301.
            QCOMPARE(rows(1), 1);
        }
        QCOMPARE(rows(3), 1);
        // The source keeps its two rows of kind 1 and one of kind 3, whether the copy was made or
        // refused.
        QCOMPARE(tdb.scalar("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ?", {src}).toInt(), 3);
    }

    void catalogueBytes_data() { backends(); }
    void catalogueBytes()
    {
        QFETCH(bool, sqlite);
        MeterTestDb tdb(sqlite);
        REQUIRE_METER_DB(tdb);
        WattRig rig("catalogue");
        QVERIFY(rig.start(tdb));
        // No account is added in this test, so sender 5 is unknown to the database. The catalogue
        // is answered all the same, as it does not depend on the sender's rights.
        QVERIFY(run(rig, "Get_persprop4objects_desc", {}, 5));
        // The answer is compared byte by byte. After the two leading numbers come a title and the
        // count 3, then code, text and a 0 for each of 17, 300 and 301. The texts are UTF-8 byte
        // arrays; streamed as QString they would go out as UTF-16. The blank at the end of the
        // text for 17 belongs to it.
        const QByteArray expected = v11([](QDataStream& s) {
            s << qint32(1) << qint32(0) << QStringLiteral("Разрешения").toUtf8() << qint32(3) << qint32(17)
              << QStringLiteral("Тревога. ").toUtf8() << qint32(0) << qint32(300) << QStringLiteral("Данные").toUtf8()
              << qint32(0) << qint32(301) << QStringLiteral("Тревога небаланс").toUtf8() << qint32(0);
        });
        QCOMPARE(lastAnswer(rig, "Get_persprop4objects_desc").data, expected);
        QCOMPARE(lastAnswer(rig, "Get_persprop4objects_desc").id, 5);
    }
};

// Provides main() with the application object. The event loop needed by qWait, QTRY_COMPARE and
// the waits of the rig depends on it.
QTEST_MAIN(TstWattCommands)
#include "tst_wattcommands.moc"
