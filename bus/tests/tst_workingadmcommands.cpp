// The shared admin commands against a real database: answers byte for byte where the layout
// matters, the rights checks per command and sender, and the transactional rights editors.

#include <QtTest>

#include <QColor>
#include <QImage>
#include <QSqlError>
#include <QSqlQuery>

#include <memory>
#include <thread>

#include "bus/workingadmcommands.h"
#include "testsupport/builders.h"
#include "testsupport/testdb.h"
#include "testsupport/testtime.h"
#include "testsupport/writerguards.h"

using namespace TestBuild;

namespace {

// Makes a property in memory; it reaches the database through addObject() or addProperty().
// Leaving out the description passes a null string, which the search answers show as null and not
// as empty text.
Property prop(const QString& name, const QByteArray& value, const QString& description = QString())
{
    Property p;
    p.name = name;
    p.value = value;
    p.description = description;
    return p;
}

// Makes a command parameter with a name and a value; its other fields keep their defaults.
Param param(const QString& name, const QByteArray& value)
{
    Param p;
    p.name = name;
    p.value = value;
    return p;
}

// Spaces in the hex texts are only for reading.
QByteArray hex(const char* text)
{
    // For example, "01 ffff" gives the three bytes 01 ff ff.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Runs a writer on an in-memory stream and returns the bytes. Both the requests and the expected
// answers are built with it, so a test and the code under test speak the same format.
template <typename F>
QByteArray streamed(F write)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    // The encoding of some types, images among them, depends on the stream version. It must be the
    // one set in call() and in the readers, whatever the default of the Qt in use.
    s.setVersion(QDataStream::Qt_4_5);
    write(s);
    return bytes;
}

// The outcome of one command. The answered commands give rc 1, while Save_params and unknown names
// give 0, so the starting value -1 cannot pass for either.
struct Reply
{
    int rc = -1;
    QByteArray data;
    // The saved notices handed to the panels.
    QStringList told;
};

// Sends one command through the shared dispatcher as the given sender and collects everything that
// comes out: the return code, the answer bytes and the notices. The sender decides the rights; 0
// and -1 stand for the server and the supervisor.
Reply call(const QByteArray& command, const QByteArray& request, int userId, const QSqlDatabase& db)
{
    QByteArray cmd = command;
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_4_5);
    Reply r;
    // The stream writes straight into r.data, so the answer is in place as soon as the dispatcher
    // returns.
    QDataStream out(&r.data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // Each notice is kept as its kind, a blank and its payload in hex, for example "SavedCard
    // 00000007". The lambda refers to the local r, so it must not be called after AdminCommand has
    // returned.
    r.rc = WorkingAdmCommands::AdminCommand(cmd, in, userId, db, out, [&r](const QByteArray& kind, const QByteArray& payload) {
        r.told << QString::fromLatin1(kind + ' ' + payload.toHex());
    });
    return r;
}

// Selects which of the two rights editors callEditor() runs.
enum class Editor { Fix, Copy };

// Calls an editor directly, not through the dispatcher. Neither editor answers, so success,
// refusal and rollback look alike from here, and the tests judge the result by comparing
// rightsRows() before and after.
void callEditor(Editor which, const QByteArray& request, int requester, const QSqlDatabase& db)
{
    QDataStream in(request);
    in.setVersion(QDataStream::Qt_4_5);
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    if (which == Editor::Fix)
        WorkingAdmCommands::FixPersonalSetup(in, requester, db, out);
    else
        WorkingAdmCommands::CopyPersonalSetup(in, requester, db, out);
    // A failed check returns from this helper and not from the test that called it, but the test
    // is still marked as failed.
    QVERIFY2(answer.isEmpty(), "the editors answer nothing");
}

// The wire form is kind, user and three lists, each a count followed by its numbers. fixRequest(1,
// 4, {7}, {}, {201}) gives 00000001 00000004, then 00000001 00000007 for the objects, 00000000 for
// nothing to remove and 00000001 000000c9 for the right to set.
QByteArray fixRequest(int kind, int user, const QList<int>& objects, const QList<int>& remove, const QList<int>& set)
{
    return streamed([&](QDataStream& s) { s << qint32(kind) << qint32(user) << objects << remove << set; });
}

// Kind and source user, then the list of targets: copyRequest(1, 3, {4}) gives 00000001 00000003
// 00000001 00000004.
QByteArray copyRequest(int kind, int source, const QList<int>& targets)
{
    return streamed([&](QDataStream& s) { s << qint32(kind) << qint32(source) << targets; });
}

// Returns the raw answer about one user's rights as the requester gets it. The user asked about
// and the requester are separate, because reading someone else's rights is restricted.
QByteArray personalSetup(int kind, int user, const QSqlDatabase& db, int requester)
{
    return streamed([&](QDataStream& s) { WorkingAdmCommands::GetPersonalSetup(kind, user, db, s, requester); });
}

// Every "Person_Setup" row as "type:user:object:right", sorted, repeats kept.
QStringList rightsRows(const QSqlDatabase& db)
{
    QSqlQuery q(db);
    // No ORDER BY is needed, since the rows are sorted as text below. A failed query gives an
    // empty list.
    q.exec(QStringLiteral("SELECT \"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\" FROM \"Person_Setup\""));
    QStringList rows;
    while (q.next())
        rows << QStringLiteral("%1:%2:%3:%4")
                    .arg(q.value(0).toInt())
                    .arg(q.value(1).toInt())
                    .arg(q.value(2).toInt())
                    .arg(q.value(3).toInt());
    // The order is that of text and not of numbers: "1:3:11:201" comes before "1:3:5:201".
    // Expected lists written out in the tests must follow it or be sorted as well.
    rows.sort();
    return rows;
}

// The tree answer read back the way a client reads it.
struct Tree
{
    // The counts are kept beside the lists because a section whose query failed sends -1 as its
    // count, which the length of a list could not show.
    qint32 objectCount = 0;
    QList<int> objectIds;
    QList<QByteArray> names;
    QList<QImage> pictures;
    QList<QColor> fonts;
    QList<QColor> backgrounds;
    qint32 groupCount = 0;
    QList<QPair<int, QByteArray>> groups;
    qint32 nestingCount = 0;
    QList<QPair<int, int>> nestings;
    qint32 memberCount = 0;
    QList<QPair<int, int>> members;
    // True when every read succeeded and no byte was left over, so a value of the wrong size
    // anywhere in the answer shows up here.
    bool clean = false;
};

// Reads the four sections in their fixed order: objects, groups, group nestings and memberships.
// Nothing in the answer marks where a section begins, so each one must be read completely before
// the next. A count of -1 runs its loop zero times.
Tree readTree(const QByteArray& bytes)
{
    Tree t;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    s >> t.objectCount;
    for (int i = 0; i < t.objectCount; ++i) {
        qint32 id;
        QByteArray name;
        QImage pic;
        QColor font;
        QColor back;
        // Picture and colours stand in the record without any length around them. One stored value
        // of the wrong size would shift every field after it.
        s >> id >> name >> pic >> font >> back;
        t.objectIds << id;
        t.names << name;
        t.pictures << pic;
        t.fonts << font;
        t.backgrounds << back;
    }
    s >> t.groupCount;
    for (int i = 0; i < t.groupCount; ++i) {
        qint32 id;
        QByteArray name;
        s >> id >> name;
        t.groups << qMakePair(int(id), name);
    }
    s >> t.nestingCount;
    for (int i = 0; i < t.nestingCount; ++i) {
        qint32 a, b;
        s >> a >> b;
        t.nestings << qMakePair(int(a), int(b));
    }
    s >> t.memberCount;
    for (int i = 0; i < t.memberCount; ++i) {
        qint32 a, b;
        s >> a >> b;
        t.members << qMakePair(int(a), int(b));
    }
    // Checked last, because a read error anywhere above stays in the stream's status.
    t.clean = s.status() == QDataStream::Ok && s.atEnd();
    return t;
}

// One found property: the object's id and name, then the value that matched, its description and,
// in key, the name of the property that holds it.
struct Hit
{
    int id;
    QByteArray name;
    QByteArray value;
    QString description;
    QByteArray key;
};

// A decoded search answer. The flag ok decides what follows it on the wire: an error text when
// false, a count and its rows when true.
struct Search
{
    bool ok = false;
    QString error;
    // Starts at -1, so an answer that carried no count cannot be mistaken for one that found
    // nothing.
    qint32 count = -1;
    QList<Hit> hits;
    bool clean = false;
};

Search readSearch(const QByteArray& bytes)
{
    Search r;
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_4_5);
    s >> r.ok;
    if (!r.ok) {
        s >> r.error;
    } else {
        s >> r.count;
        // The status check ends the loop as soon as the bytes run out, even if the count promises
        // more rows.
        for (int i = 0; i < r.count && s.status() == QDataStream::Ok; ++i) {
            Hit h;
            qint32 id;
            s >> id >> h.name >> h.value >> h.description >> h.key;
            h.id = id;
            r.hits << h;
        }
    }
    r.clean = s.status() == QDataStream::Ok && s.atEnd();
    return r;
}

// Writes each hit as "id|name|value|description|key". Null and empty fields look the same in this
// form; searchEmptyTextPadsRows compares the raw bytes to tell them apart.
QStringList hitTexts(const QList<Hit>& hits)
{
    QStringList texts;
    for (const Hit& h : hits)
        texts << QStringLiteral("%1|%2|%3|%4|%5")
                     .arg(h.id)
                     .arg(QString::fromUtf8(h.name), QString::fromUtf8(h.value), h.description,
                          QString::fromUtf8(h.key));
    return texts;
}

// A colour takes 11 bytes: one for its kind and five 16-bit numbers, alpha first. Each 8-bit part
// is doubled, so QColor(10, 20, 30) gives 01 ffff 0a0a 1414 1e1e 0000.
QByteArray colorBytes(const QColor& c)
{
    return streamed([&](QDataStream& s) { s << c; });
}

// The senders of the rights table.
enum Sender { Admin = 1, Holder = 2, Other = 3, Server = 0, Supervisor = -1 };

// The users and objects rights rows name: rights are stored only for those that exist.
bool addRightOwners(const QSqlDatabase& db, const QList<int>& users, const QList<int>& objects)
{
    QSqlQuery q(db);
    for (int u : users) {
        // The conflict clause lets a test name users that are already there; their rows stay as
        // they are.
        q.prepare(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Password\") VALUES (?, ?, 'x') "
                                 "ON CONFLICT DO NOTHING"));
        q.addBindValue(u);
        q.addBindValue(QStringLiteral("user%1").arg(u));
        if (!q.exec())
            return false;
    }
    // The objects need no name here, as the rights editors work with ids alone.
    for (int o : objects) {
        q.prepare(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (?) ON CONFLICT DO NOTHING"));
        q.addBindValue(o);
        if (!q.exec())
            return false;
    }
    return true;
}

} // namespace

// Every test works on the database that init() makes for it, so rows, dropped tables, triggers and
// constraints do not reach the next one. Most tests fill tables with fixed ids, send a request
// through call() or callEditor() and compare the answer bytes or the stored rows. Slots ending in
// _data feed the test of the same name, one run for each row.
class TestWorkingAdmCommands : public QObject
{
    Q_OBJECT

private:
    // Set between init() and cleanup() and null outside them, so db() may be used just within a
    // running test.
    std::unique_ptr<TestDatabase> tdb;
    // A QSqlDatabase is a light handle to a shared connection, so returning it by value opens
    // nothing new.
    QSqlDatabase db() const { return tdb->db(); }
    // Statements PostgreSQL cannot prepare (DDL) run directly.
    bool ddl(const QString& sql)
    {
        // A failure is logged with the statement and the database's message, since the caller's
        // QVERIFY would show no more than "false". The lock test also uses this to run its
        // advisory lock calls.
        QSqlQuery q(db());
        if (q.exec(sql))
            return true;
        qWarning() << sql << q.lastError().text();
        return false;
    }

    // The world of the tree and search tables. Objects: Alpha, Bravo (picture and colours),
    // Charlie, Delta (nobody's), one without a name. Users: admin, u1 (Alpha, Bravo), u2 (Charlie,
    // Alpha only under type 3), u3 (nothing).
    struct World
    {
        // Ids as the database gave them; the tests refer to these fields and do not assume
        // numbers.
        int admin, u1, u2, u3;
        int alpha, bravo, charlie, delta, unnamed;
        QByteArray picture, font, background;
    };
    World makeWorld();

private slots:
    void init();
    void cleanup();

    void everyTakenCommandIsPlaced();
    void unknownCommandsAreLeftAlone_data();
    void unknownCommandsAreLeftAlone();
    void userListIsExactAndHidesPasswords();
    void objectListIsExact();
    void objectListOnlyWhatTheSenderObserves_data();
    void objectListOnlyWhatTheSenderObserves();
    void objectCommandsOncePerCommand();
    void objectCommandWithoutRight();
    void commandRightsAreObjectRights_data();
    void commandRightsAreObjectRights();
    void objectCommandShortRequest();
    void commandParamsAreExact();
    void saveParamsUpdatesBoundValues();
    void saveParamsChecksTheCommandsOwnObject();
    void saveParamsWithLyingOrShortCounts_data();
    void saveParamsWithLyingOrShortCounts();

    void rightsChecks_data();
    void rightsChecks();

    void objectTree_data();
    void objectTree();
    void objectTreeIsExact();
    void objectTreeCopiesStoredImagesVerbatim();
    void objectTreeReplacesUnreadableStoredValues();
    void objectTreeFailedSectionKeepsLaterOnes();
    void objectTreeMembershipSurvivesBadUtf8Name();

    void search_data();
    void search();
    void searchEmptyTextPadsRows();
    void searchFailureAnswersError();

    void personalSetupIsExact();
    void personalSetupLists();
    void personalSetupLayersAndUnknownKind();
    void fixPersonalSetup_data();
    void fixPersonalSetup();
    void fixPersonalSetupRollsBack();
    void copyPersonalSetup();
    void copyPersonalSetupLeavesSourceOut();
    void copyPersonalSetupRollsBack();
    void copyPersonalSetupTwoAtOnce();
    void editorsIgnoreMalformedRequests_data();
    void editorsIgnoreMalformedRequests();
};

// Runs before each test function and again before each data row, so a row never sees what the row
// before it stored.
void TestWorkingAdmCommands::init()
{
    tdb.reset(new TestDatabase(QStringLiteral("adm")));
}

// Lets go of the test database before the next init() makes another.
void TestWorkingAdmCommands::cleanup()
{
    tdb.reset();
}

// Fills the shared scene for the object list, the tree and the search. The order of the additions
// matters: the objects get their ids from Alpha up to Delta, and the object list, which answers
// the newest first, is expected in exactly the reverse order.
TestWorkingAdmCommands::World TestWorkingAdmCommands::makeWorld()
{
    World w;
    w.admin = addUserStored(db(), QStringLiteral("admin"), QStringLiteral("x"), true);
    w.u1 = addUserStored(db(), QStringLiteral("u1"), QStringLiteral("x"));
    w.u2 = addUserStored(db(), QStringLiteral("u2"), QStringLiteral("x"));
    w.u3 = addUserStored(db(), QStringLiteral("u3"), QStringLiteral("x"));

    // The odd size of 3 by 2 lets objectTree() recognise this very picture after its way through
    // the database and the answer.
    QImage img(3, 2, QImage::Format_ARGB32);
    img.fill(QColor(200, 10, 10));
    w.picture = streamed([&](QDataStream& s) { s << img; });
    w.font = colorBytes(QColor(10, 20, 30));
    // A valid colour whose red component holds the bytes "ra": the search must not look in it.
    w.background = hex("01 ffff 7261 0000 0000 0000");

    Object alpha;
    // Alpha carries the search cases: "ra" inside the modem value, a quote in "O'Brien", an empty
    // value that must not be found, a non-ASCII city, and a colour that hides the bytes "ra".
    alpha.name = QStringLiteral("Alpha");
    alpha.modem = QStringLiteral("77-ra-01");
    alpha.properties << prop(QStringLiteral("note"), QByteArray("O'Brien"), QStringLiteral("Owner"))
                     << prop(QStringLiteral("empty"), QByteArray(""), QStringLiteral("Nothing"))
                     << prop(QStringLiteral("city"), QStringLiteral("Минск").toUtf8(), QStringLiteral("City"))
                     << prop(QStringLiteral("background_color"), w.background, QString());
    w.alpha = addObject(db(), alpha);

    Object bravo;
    bravo.name = QStringLiteral("Bravo");
    // Bravo has "ra" in its name, and it is the one object with a picture and both colours, so the
    // tree test can check that all three arrive readable.
    bravo.properties << prop(QStringLiteral("pic"), w.picture, QString())
                     << prop(QStringLiteral("font_color"), w.font, QString())
                     << prop(QStringLiteral("background_color"), colorBytes(QColor(1, 2, 3)), QString());
    w.bravo = addObject(db(), bravo);

    Object charlie;
    charlie.name = QStringLiteral("Charlie");
    // "Charlie" itself does not contain "ra", so a search by u2 can find this object through its
    // modem and nothing else.
    charlie.modem = QStringLiteral("ra-3");
    w.charlie = addObject(db(), charlie);

    Object delta;
    delta.name = QStringLiteral("Delta");
    // "extra" contains "ra", but no user holds a right of type 1 on Delta, so a hit on it would
    // mean that the search ignores rights.
    delta.properties << prop(QStringLiteral("note"), QByteArray("extra"), QStringLiteral("Note"));
    w.delta = addObject(db(), delta);

    // An object without "name": in no list.
    w.unnamed = w.delta + 100;
    addProperty(db(), w.unnamed, prop(QStringLiteral("modem"), QByteArray("ra-ra"), QString()));

    // Without a type argument addRight() stores type 1, the kind that puts an object into a user's
    // list and tree.
    addRight(db(), w.u1, w.alpha, 201);
    addRight(db(), w.u1, w.bravo, 201);
    addRight(db(), w.u1, w.bravo, 201); // repeated rows give one object
    addRight(db(), w.u2, w.charlie, 201);
    addRight(db(), w.u2, w.alpha, 201, 3); // another kind of right: not in the tree
    addRight(db(), w.u2, w.alpha, 205, 4);
    addRight(db(), w.u3, w.delta, 205, 3);

    // The names run against the ids, so sorting by name (Eta, Iota, Zeta) gives 11, 12, 10 and
    // cannot be confused with sorting by id.
    tdb->exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\") VALUES (10, 'Zeta'), (11, 'Eta'), (12, 'Iota')"));
    // Group 99 does not exist; the tree must leave the pair (10, 99) out.
    tdb->exec(QStringLiteral("INSERT INTO \"Groups_groups\" VALUES (10, 11), (11, 12), (10, 99)"));
    // The nameless object is put into group 10 to show that the membership section leaves it out
    // as well.
    tdb->exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (10, ?), (11, ?), (12, ?), (10, ?)"),
              {w.bravo, w.alpha, w.delta, w.unnamed});
    return w;
}

// --- dispatcher and simple queries ------------------------------------------------------------

void TestWorkingAdmCommands::unknownCommandsAreLeftAlone_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("About") << QByteArray("About");
    // Names are compared exactly: another case or a trailing blank makes a different command.
    QTest::newRow("case differs") << QByteArray("get_objects");
    QTest::newRow("trailing blank") << QByteArray("Get_objects ");
    QTest::newRow("empty") << QByteArray();
}

// Every name the shared dispatch compares with is placed as a writer or a reader (the servers'
// walks take these lists for it), so a branch added to it must be placed.
void TestWorkingAdmCommands::everyTakenCommandIsPlaced()
{
    // Reads the names out of the dispatcher's source text, so a new branch is noticed without
    // anyone adding it to this test.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(SOURCE_DIR "/bus/workingadmcommands.cpp"));
    // Guards against a scan that finds nothing: an empty list would pass the next check without
    // proving anything.
    QVERIFY(taken.size() > 5);
    // An empty string means that every name has its place; otherwise the text says what is wrong.
    QCOMPARE(WriterGuards::placementProblem(taken, WorkingAdmCommands::writingCommands(), WorkingAdmCommands::readingCommands()),
             QString());
}

void TestWorkingAdmCommands::unknownCommandsAreLeftAlone()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QByteArray, command);
    // Eight bytes that a known command could read, so an untouched stream position means
    // something.
    const QByteArray request = hex("00000001 00000002");
    QByteArray cmd = command;
    QDataStream in(request);
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    // Return code 0 with no answer tells the caller that the command was not taken here.
    QCOMPARE(WorkingAdmCommands::AdminCommand(cmd, in, 0, db(), out, {}), 0);
    QVERIFY(answer.isEmpty());
    // The request must not have been read, so whoever handles the command next can start at its
    // first byte.
    QCOMPARE(in.device()->pos(), qint64(0));
}

void TestWorkingAdmCommands::userListIsExactAndHidesPasswords()
{
    REQUIRE_TEST_DB(*tdb);
    // User 2 is inserted before user 1, so the expected order shows that the list is sorted by id.
    // Both accounts have a password, and the answer must carry an empty string in its place.
    QVERIFY(tdb->exec(QStringLiteral(
        "INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Password\", \"Description\", \"Admin\", \"Email\", \"Phone\") "
        "VALUES (2, 'bob', 'pw', NULL, false, NULL, '12'), (1, 'adm', 's3cret', 'Boss', true, 'a@b', NULL)")));
    const QByteArray expected = hex("00000002"
                                    // 1, "adm", "", "Boss", true, "a@b", null
                                    "00000001 00000006 0061 0064 006d 00000000 00000008 0042 006f 0073 0073"
                                    " 01 00000006 0061 0040 0062 ffffffff"
                                    // 2, "bob", "", null, false, null, "12"
                                    "00000002 00000006 0062 006f 0062 00000000 ffffffff 00 ffffffff 00000004 0031 0032");
    const Reply list = call("Get_user_list", QByteArray(), 1, db());
    QCOMPARE(list.rc, 1);
    // The rows, then each account's version for editors that know versions.
    QCOMPARE(list.data.left(expected.size()).toHex(), expected.toHex());
    const QByteArray versions = list.data.mid(expected.size());
    // The block holds a count of 4 bytes, then for each account an id, a length and 32 bytes of
    // version: 4 + 2 * 40 = 84 bytes.
    QCOMPARE(versions.size(), 4 + 2 * (4 + 4 + 32));
    // Count 2, id 1 and length 0x20, which is 32.
    QCOMPARE(versions.left(12).toHex(), QByteArray("000000020000000100000020"));
    // The second account starts at 4 + 40 = 44, with id 2 and the same length.
    QCOMPARE(versions.mid(44, 8).toHex(), QByteArray("0000000200000020"));
    const Reply users = call("Get_users_list", QByteArray(), 1, db());
    QCOMPARE(users.rc, 1);
    // Both spellings of the command must give the same bytes.
    QCOMPARE(users.data, list.data);
    // A password set is a change of the account: its version changes, the other one's stays.
    QVERIFY(tdb->exec(QStringLiteral("UPDATE \"Connections\" SET \"Password\" = 'new' WHERE \"Id\" = 2")));
    const QByteArray after = call("Get_user_list", QByteArray(), 1, db()).data;
    QCOMPARE(after.left(expected.size()).toHex(), expected.toHex());
    // The first 44 bytes are the count and the whole entry of account 1, which must not change
    // when account 2 does.
    QCOMPARE(after.mid(expected.size(), 44).toHex(), versions.left(44).toHex());
    // Byte 52 is where the version of account 2 begins: 44 for what comes before, then 8 for its
    // id and length.
    QVERIFY(after.mid(expected.size() + 52) != versions.mid(52));
    // An ordinary user gets the empty list.
    const Reply refused = call("Get_user_list", QByteArray(), 2, db());
    QCOMPARE(refused.rc, 1);
    // A single zero count, without even the version block that follows a granted list.
    QCOMPARE(refused.data.toHex(), QByteArray("00000000"));
}

void TestWorkingAdmCommands::objectListIsExact()
{
    REQUIRE_TEST_DB(*tdb);
    // Object 9 has a name outside ASCII, and object 7 has no name at all and must be missing from
    // the list.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES "
                                     "(5, 'name', '\\x4162'), (9, 'name', '\\xc387'), (7, 'modem', '\\x31')")));
    const Reply r = call("Get_objects", QByteArray(), Server, db());
    QCOMPARE(r.rc, 1);
    // The higher id comes first, and names travel as raw UTF-8 with a byte length: c387 is one
    // character in two bytes. Nothing follows the rows, because the sender here is the server.
    QCOMPARE(r.data.toHex(), hex("00000002 00000009 00000002 c387 00000005 00000002 4162").toHex());
}

void TestWorkingAdmCommands::objectListOnlyWhatTheSenderObserves_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("expectedNames");
    // Newest object first.
    QTest::newRow("admin: all") << "admin" << QStringList{"Delta", "Charlie", "Bravo", "Alpha"};
    QTest::newRow("server: all") << "server" << QStringList{"Delta", "Charlie", "Bravo", "Alpha"};
    QTest::newRow("supervisor: all") << "supervisor" << QStringList{"Delta", "Charlie", "Bravo", "Alpha"};
    QTest::newRow("u1: the two he observes") << "u1" << QStringList{"Bravo", "Alpha"};
    QTest::newRow("u2: not rights of other kinds") << "u2" << QStringList{"Charlie"};
    QTest::newRow("u3: other rights only") << "u3" << QStringList{};
    // An id without an account is treated as a user without rights and gets an empty list, not an
    // error.
    QTest::newRow("unknown user") << "nobody" << QStringList{};
}

void TestWorkingAdmCommands::objectListOnlyWhatTheSenderObserves()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, sender);
    QFETCH(QStringList, expectedNames);
    const World w = makeWorld();
    // The senders are named in the data table and resolved here, because the real ids are known
    // only after makeWorld() has run.
    const QMap<QString, int> ids{{"u1", w.u1},   {"u2", w.u2},         {"u3", w.u3},          {"admin", w.admin},
                                 {"nobody", 999}, {"server", Server}, {"supervisor", Supervisor}};
    const Reply r = call("Get_objects", QByteArray(), ids.value(sender), db());
    QCOMPARE(r.rc, 1);
    QDataStream s(r.data);
    s.setVersion(QDataStream::Qt_4_5);
    qint32 n = -1;
    s >> n;
    QStringList names;
    // The status check ends the loop if the answer holds fewer rows than its count says.
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        qint32 id = 0;
        QByteArray name;
        s >> id >> name;
        names << QString::fromUtf8(name);
    }
    // An administrator's list ends with its version: the digest of the list before it.
    if (sender == QLatin1String("admin")) {
        // The position must be taken before the version is read. The digest covers the count and
        // all rows up to this byte.
        const int listEnd = int(s.device()->pos());
        QByteArray version;
        s >> version;
        QCOMPARE(version, QCryptographicHash::hash(r.data.left(listEnd), QCryptographicHash::Sha256));
    }
    // For the other senders this also proves that no version follows their list.
    QVERIFY(s.status() == QDataStream::Ok && s.atEnd());
    QCOMPARE(names, expectedNames);
}

void TestWorkingAdmCommands::objectCommandsOncePerCommand()
{
    REQUIRE_TEST_DB(*tdb);
    const int user = addUserStored(db(), QStringLiteral("op"), QStringLiteral("x"));
    const int stranger = addUserStored(db(), QStringLiteral("st"), QStringLiteral("x"));
    // Commands 40 and 41 match the request for object 7 and operation 3. Command 42 has another
    // operation and 43 belongs to another object, so each shows one condition of the filter.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id\", \"Id_object\", \"Name\", \"Operation\", "
                                     "\"Description\", \"ExecBy\") VALUES "
                                     "(40, 7, 'Stop', 3, 'Halt', '\\x537276'), (41, 7, 'Go', 3, NULL, NULL), "
                                     "(42, 7, 'Other', 2, 'x', NULL), (43, 8, 'Stop', 3, 'x', NULL)")));
    // Two parameters on command 40. Joined carelessly with the three matching rights they would
    // multiply the rows or the count, but the answer must say 2.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\") VALUES (40, 'a'), (40, 'b')")));
    // The same right under two kinds and twice under one: still each command once.
    QVERIFY(addRight(db(), user, 7, 203, 1));
    QVERIFY(addRight(db(), user, 7, 203, 3));
    QVERIFY(addRight(db(), user, 7, 203, 1));
    QVERIFY(addRight(db(), user, 8, 202, 1));
    // Right 202 belongs to another operation, so the stranger holds a right on object 7 and still
    // may not see its commands of operation 3.
    QVERIFY(addRight(db(), stranger, 7, 202, 1));

    const QByteArray request = hex("00000007 00000003");
    const Reply r = call("Get_object_command", request, user, db());
    QCOMPARE(r.rc, 1);
    // The answer repeats the object, gives the number of commands, then the commands by id, and
    // ends with the operation. "Stop" (40) comes before "Go" (41), so they are not sorted by name.
    const QByteArray expected = hex("00000007 00000002"
                                    // "Stop", 3, "Halt", "Srv", 2 parameters, id 40
                                    " 00000004 53746f70 00000003 00000008 0048 0061 006c 0074 00000003 537276"
                                    " 00000002 00000028"
                                    // "Go", 3, null, null, no parameters, id 41
                                    " 00000002 476f 00000003 ffffffff ffffffff 00000000 00000029"
                                    " 00000003");
    QCOMPARE(r.data.toHex(), expected.toHex());

    // A right for another operation or another object gives nothing.
    QCOMPARE(call("Get_object_command", request, stranger, db()).data.toHex(), QByteArray("000000070000000000000003"));
    QCOMPARE(call("Get_object_command", hex("00000008 00000003"), user, db()).data.toHex(),
             QByteArray("000000080000000000000003"));
}

void TestWorkingAdmCommands::objectCommandWithoutRight()
{
    REQUIRE_TEST_DB(*tdb);
    const int user = addUserStored(db(), QStringLiteral("op"), QStringLiteral("x"));
    addCommand(db(), 7, QStringLiteral("Stop"), 3);
    const Reply r = call("Get_object_command", hex("00000007 00000003"), user, db());
    QCOMPARE(r.rc, 1);
    // A refusal has the same frame as an answer: object 7, zero commands, operation 3. The client
    // can still tell which request it belongs to.
    QCOMPARE(r.data.toHex(), QByteArray("000000070000000000000003"));
}

void TestWorkingAdmCommands::commandRightsAreObjectRights_data()
{
    QTest::addColumn<int>("type"); // of the sender's one right row, code 203 on id 7
    QTest::addColumn<bool>("allowed");
    QTest::newRow("object right") << 1 << true;
    QTest::newRow("object right of another kind") << 3 << true;
    QTest::newRow("right on layer 7, not object 7") << 2 << false;
}

// One right row is tried against three commands that must agree: listing the commands, reading the
// parameters and saving them. If one of them treated the kind of right differently, a user could
// see a command but not use it, or the reverse.
void TestWorkingAdmCommands::commandRightsAreObjectRights()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(int, type);
    QFETCH(bool, allowed);
    const int user = addUserStored(db(), QStringLiteral("op"), QStringLiteral("x"));
    const int command = addCommand(db(), 7, QStringLiteral("Set"), 3, QString(), QByteArray(),
                                   {param(QStringLiteral("P"), "old")});
    QVERIFY(addRight(db(), user, 7, 203, type));

    // No version is set here because plain integers are encoded the same way in every version.
    QDataStream list(call("Get_object_command", hex("00000007 00000003"), user, db()).data);
    qint32 objectId = 0, count = -1;
    list >> objectId >> count;
    QCOMPARE(count, allowed ? 1 : 0);

    QDataStream params(call("Get_command_params", streamed([&](QDataStream& s) { s << qint32(command); }), user, db()).data);
    params >> count;
    QCOMPARE(count, allowed ? 1 : 0);

    // Save_params gives no answer, so the stored value has to show whether it was allowed.
    call("Save_params",
         streamed([&](QDataStream& s) { s << qint32(7) << qint32(command) << qint32(1) << QByteArray("P") << QByteArray("new"); }),
         user, db());
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\" WHERE \"Id_command\" = ?"), {command}).toByteArray(),
             allowed ? QByteArray("new") : QByteArray("old"));
}

void TestWorkingAdmCommands::objectCommandShortRequest()
{
    REQUIRE_TEST_DB(*tdb);
    // Missing fields read as zeros: answered for object 0, operation 0.
    const Reply r = call("Get_object_command", hex("0000"), 1, db());
    QCOMPARE(r.rc, 1);
    // Object 0, no commands, operation 0.
    QCOMPARE(r.data.toHex(), QByteArray("000000000000000000000000"));
}

void TestWorkingAdmCommands::commandParamsAreExact()
{
    REQUIRE_TEST_DB(*tdb);
    // Parameter 6 is inserted before 5, and 7 belongs to another command, so the answer shows both
    // the order by id and the filter. Mode has an empty value and a null description, which must
    // stay different on the wire.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Params\" (\"Id\", \"Id_command\", \"Name\", \"Description\", \"Value\", "
                                     "\"Type\") VALUES (6, 40, 'Mode', NULL, '\\x', 1), (5, 40, 'Spé', 'km', '\\x3630', 2), "
                                     "(7, 41, 'Other', 'x', '\\x31', 3)")));
    // 0x28 is command 40. It has no row in "Commands", but the server as sender needs no right and
    // is answered all the same.
    const Reply r = call("Get_command_params", hex("00000028"), Server, db());
    QCOMPARE(r.rc, 1);
    const QByteArray expected = hex("00000002"
                                    // "Spé" as UTF-8, "km", 2, "60"
                                    " 00000004 5370c3a9 00000004 006b 006d 00000002 00000002 3630"
                                    // "Mode", null, 1, empty bytes
                                    " 00000004 4d6f6465 ffffffff 00000001 00000000");
    QCOMPARE(r.data.toHex(), expected.toHex());
}

void TestWorkingAdmCommands::saveParamsUpdatesBoundValues()
{
    REQUIRE_TEST_DB(*tdb);
    const int cmd = addCommand(db(), 7, QStringLiteral("Set"), 3, QString(), QByteArray(),
                               {param(QStringLiteral("Speed"), "60"), param(QStringLiteral("it's"), "a"),
                                param(QStringLiteral("Keep"), "k")});
    // Three pairs: a plain one, one with quotes and SQL text in both name and value, and one whose
    // name does not exist.
    const QByteArray request = streamed([&](QDataStream& s) {
        s << qint32(7) << qint32(cmd) << qint32(3) << QByteArray("Speed") << QByteArray("90")
          << QByteArray("it's") << QByteArray("b'; DROP TABLE \"Params\"; --") << QByteArray("Missing")
          << QByteArray("z");
    });
    const Reply r = call("Save_params", request, 0, db());
    // The command was handled although the code is 0, the same as for an unknown name. The
    // database and the notice are what prove the effect.
    QCOMPARE(r.rc, 0);
    QVERIFY(r.data.isEmpty());
    auto value = [&](const char* name) {
        return tdb->scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\" WHERE \"Id_command\" = ? AND \"Name\" = ?"),
                           {cmd, QString::fromUtf8(name)})
            .toByteArray();
    };
    QCOMPARE(value("Speed"), QByteArray("90"));
    // The text is stored as it came, so name and value were bound and not pasted into the
    // statement.
    QCOMPARE(value("it's"), QByteArray("b'; DROP TABLE \"Params\"; --"));
    QCOMPARE(value("Keep"), QByteArray("k"));
    // Still three rows: the unknown name "Missing" changed nothing and was not added.
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Params\"")).toInt(), 3);
    // The panels' card editors of the command's object are told, once.
    QCOMPARE(r.told, QStringList{QStringLiteral("SavedCard 00000007")});

    // A count of 0 changes nothing, and tells nobody.
    const Reply none = call("Save_params", streamed([&](QDataStream& s) { s << qint32(7) << qint32(cmd) << qint32(0); }),
                            0, db());
    QCOMPARE(none.rc, 0);
    QVERIFY(none.data.isEmpty());
    QCOMPARE(value("Speed"), QByteArray("90"));
    QCOMPARE(none.told, QStringList());
}

void TestWorkingAdmCommands::saveParamsChecksTheCommandsOwnObject()
{
    REQUIRE_TEST_DB(*tdb);
    const int user = addUserStored(db(), QStringLiteral("op"), QStringLiteral("x"));
    // Three commands with the same parameter: one the user may change, one on object 8, and one on
    // object 7 with operation 4, which right 203 does not cover.
    const int mine = addCommand(db(), 7, QStringLiteral("Set"), 3, QString(), QByteArray(),
                                {param(QStringLiteral("P"), "old")});
    const int theirs = addCommand(db(), 8, QStringLiteral("Set"), 3, QString(), QByteArray(),
                                  {param(QStringLiteral("P"), "old")});
    const int otherOp = addCommand(db(), 7, QStringLiteral("Reset"), 4, QString(), QByteArray(),
                                   {param(QStringLiteral("P"), "old")});
    QVERIFY(addRight(db(), user, 7, 203, 3)); // any kind of right row counts, as in the command list
    // Tries to store "new" under the object id the sender claims and returns what the database
    // then holds.
    auto save = [&](int objectId, int command) {
        call("Save_params",
             streamed([&](QDataStream& s) { s << qint32(objectId) << qint32(command) << qint32(1) << QByteArray("P")
                                              << QByteArray("new"); }),
             user, db());
        return tdb->scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\" WHERE \"Id_command\" = ?"), {command})
            .toByteArray();
    };
    // Claiming object 7 does not open a command of object 8.
    QCOMPARE(save(7, theirs), QByteArray("old"));
    // The right object with the wrong operation is refused too.
    QCOMPARE(save(7, otherOp), QByteArray("old"));
    QCOMPARE(save(7, mine), QByteArray("new"));
}

void TestWorkingAdmCommands::saveParamsWithLyingOrShortCounts_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    // The rows start with object 7 and command 40, followed by a count and the pairs. One whole
    // pair is a length, "P", a length and "90".
    const QByteArray head = hex("00000007 00000028");
    // The count promises over two billion pairs but one is there: that one is saved and reading
    // stops at the end of the bytes.
    QTest::newRow("huge count, one pair") << head + hex("7fffffff 00000001 50 00000002 3930") << QByteArray("90");
    QTest::newRow("count past the pairs") << head + hex("00000005 00000001 50 00000002 3930") << QByteArray("90");
    // A negative count means no pairs, even though a complete one follows.
    QTest::newRow("negative count") << head + hex("ffffffff 00000001 50 00000002 3930") << QByteArray("60");
    // The value claims 4 bytes and has 2. A pair that cannot be read in full is dropped, so the
    // old value stays.
    QTest::newRow("value cut short") << head + hex("00000001 00000001 50 00000004 3930") << QByteArray("60");
    QTest::newRow("value length past the end") << head + hex("00000001 00000001 50 7ffffff0 3930") << QByteArray("60");
    QTest::newRow("no count") << head << QByteArray("60");
    QTest::newRow("empty") << QByteArray() << QByteArray("60");
}

void TestWorkingAdmCommands::saveParamsWithLyingOrShortCounts()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    // The second row belongs to command 0 and has an empty name. That is what a cut request looks
    // like once its missing fields have been read as zero and empty, so a careless save would hit
    // it.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Value\") "
                                     "VALUES (40, 'P', '\\x3630'), (0, '', '\\x3630')")));
    const Reply r = call("Save_params", request, 0, db());
    QCOMPARE(r.rc, 0);
    QVERIFY(r.data.isEmpty());
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\" WHERE \"Id_command\" = 40")).toByteArray(),
             expected);
    QCOMPARE(tdb->scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\" WHERE \"Id_command\" = 0")).toByteArray(),
             QByteArray("60"));
}

// --- rights checks ----------------------------------------------------------------------------

void TestWorkingAdmCommands::rightsChecks_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("sender");
    QTest::addColumn<bool>("allowed");

    // One line of the rights table: a command and whether each of the five senders may use it.
    struct Row
    {
        const char* command;
        bool admin, holder, other, server, supervisor;
    };
    // The holder differs from the other user just in the two parameter commands, because his right
    // 203 covers the command in question. Reading one's own setup is open to everybody.
    const Row rows[] = {
        {"Get_user_list", true, false, false, true, true},
        {"Get_users_list", true, false, false, true, true},
        {"Get_full_objects_tree", true, false, false, true, true},
        {"Save_params", true, true, false, true, true},
        {"Get_command_params", true, true, false, true, true},
        {"Fix_personal_setup_changes", true, false, false, true, true},
        {"Copy_personal_setup", true, false, false, true, true},
        {"read another user's setup", true, false, false, true, true},
        {"read one's own setup", true, true, true, true, true},
    };
    // The order must match the allowed array below, which is addressed by the same index.
    const QPair<const char*, int> senders[] = {{"admin", Admin}, {"holder", Holder}, {"other", Other},
                                               {"server", Server}, {"supervisor", Supervisor}};
    for (const Row& row : rows) {
        const bool allowed[] = {row.admin, row.holder, row.other, row.server, row.supervisor};
        // Nine lines by five senders give 45 rows, named like "Save_params / holder".
        for (int i = 0; i < 5; ++i)
            QTest::addRow("%s / %s", row.command, senders[i].first)
                << QString::fromLatin1(row.command) << senders[i].second << allowed[i];
    }
}

void TestWorkingAdmCommands::rightsChecks()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, command);
    QFETCH(int, sender);
    QFETCH(bool, allowed);

    // The ids are those of the Sender values, plus user 4 as the target of the rights commands.
    // His Admin column is NULL, which must not count as true.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Connections\" (\"Id\", \"Login\", \"Admin\") VALUES "
                                     "(1, 'admin', true), (2, 'holder', false), (3, 'other', false), (4, 'target', NULL)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (7), (8)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES "
                                     "(7, 'name', '\\x41'), (8, 'name', '\\x42')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Commands\" (\"Id\", \"Id_object\", \"Name\", \"Operation\") "
                                     "VALUES (40, 7, 'Set', 3)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Value\") VALUES (40, 'P', '\\x30')")));
    // The holder's 201 is what a copy can hand on, and his 203 opens command 40 of operation 3.
    QVERIFY(addRight(db(), Holder, 7, 201));
    QVERIFY(addRight(db(), Holder, 7, 203));
    // The target starts with a right on object 8, so a copy that replaces his rows is visible.
    QVERIFY(addRight(db(), 4, 8, 201));
    // The two lines that begin with "read" are not command names; they call GetPersonalSetup
    // directly.
    const bool readsSetup = command.startsWith(QLatin1String("read"));
    const int setupOwner = command.contains(QLatin1String("own")) ? sender : 4;
    // Server and supervisor have ids 0 and -1 and no account, so no right can be stored for them.
    if (readsSetup && setupOwner > 0)
        QVERIFY(addRight(db(), setupOwner, 8, 209));
    // Kept to show that a refused sender changed nothing, whichever command was tried.
    const QStringList rightsBefore = rightsRows(db());

    bool acted = false;
    if (command.startsWith(QLatin1String("Get_user"))) {
        const Reply r = call(command.toLatin1(), QByteArray(), sender, db());
        QCOMPARE(r.rc, 1);
        QDataStream s(r.data);
        qint32 count = -1;
        s >> count;
        // All four accounts are listed or none is.
        acted = count == 4;
        // Anything between the full list and an exact refusal is a failure, such as a partly
        // filled answer.
        QVERIFY(acted || r.data == hex("00000000"));
    } else if (command == QLatin1String("Get_full_objects_tree")) {
        const Reply r = call(command.toLatin1(), QByteArray(), sender, db());
        QCOMPARE(r.rc, 1);
        const Tree t = readTree(r.data);
        QVERIFY(t.clean);
        // Both named objects, in order of their names.
        acted = t.objectIds == QList<int>({7, 8});
        QVERIFY(acted || t.objectCount == 0);
    } else if (command == QLatin1String("Save_params")) {
        const Reply r = call("Save_params",
                             streamed([](QDataStream& s) { s << qint32(7) << qint32(40) << qint32(1) << QByteArray("P")
                                                             << QByteArray("9"); }),
                             sender, db());
        QCOMPARE(r.rc, 0);
        acted = tdb->scalar(QStringLiteral("SELECT \"Value\" FROM \"Params\"")).toByteArray() == "9";
    } else if (command == QLatin1String("Get_command_params")) {
        // Answered: the one parameter of command 40; refused: none at all.
        const Reply r = call("Get_command_params", hex("00000028"), sender, db());
        QCOMPARE(r.rc, 1);
        // One parameter: name "P", null description, type 0 and the value "0".
        acted = r.data == hex("00000001 00000001 50 ffffffff 00000000 00000001 30");
        QVERIFY(acted || r.data == hex("00000000"));
    } else if (command == QLatin1String("Fix_personal_setup_changes")) {
        // User 4 has no right on object 7 yet, so a granted request must add a row.
        callEditor(Editor::Fix, fixRequest(1, 4, {7}, {}, {201}), sender, db());
        acted = rightsRows(db()) != rightsBefore;
    } else if (command == QLatin1String("Copy_personal_setup")) {
        // The holder's two rows replace the target's single row on object 8.
        callEditor(Editor::Copy, copyRequest(1, Holder, {4}), sender, db());
        acted = rightsRows(db()) != rightsBefore;
    } else {
        const int target = setupOwner;
        const QByteArray answer = personalSetup(1, target, db(), sender);
        // Refused: three empty sections. Answered: 0, 7 and 8 in each.
        acted = answer != hex("00000000 00000000 00000000");
        QDataStream s(answer);
        s.setVersion(QDataStream::Qt_4_5);
        qint32 count = -1;
        s >> count;
        // Each section of a granted answer lists three objects: the fixed 0, then 7 and 8.
        QCOMPARE(count, acted ? 3 : 0);
        if (target == 4 && acted) {
            qint32 id;
            QList<int> list;
            // Reads past objects 0 and 7 to reach 8. The variables are overwritten on the way, so
            // the last pair is the one checked.
            s >> id >> list >> id >> list >> id >> list;
            QCOMPARE(id, 8);
            // 201 was stored for every run and 209 just for the "read" lines, so the answer must
            // show both.
            QCOMPARE(list, QList<int>({201, 209}));
        }
    }
    QCOMPARE(acted, allowed);
    if (!allowed)
        QCOMPARE(rightsRows(db()), rightsBefore);
}

// --- object tree ------------------------------------------------------------------------------

void TestWorkingAdmCommands::objectTree_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("expectedNames");

    // The first command answers with the sender's own objects, the second with everything and just
    // for senders who may see everything.
    const QByteArray own("Get_objects_tree");
    const QByteArray full("Get_full_objects_tree");
    QTest::newRow("own: u1 sees Alpha, Bravo") << own << "u1" << QStringList{"Alpha", "Bravo"};
    QTest::newRow("own: u2 sees Charlie, not type 3") << own << "u2" << QStringList{"Charlie"};
    QTest::newRow("own: u3 without type-1 rights") << own << "u3" << QStringList{};
    // Object 0 stands for the servers: a right on it makes it none of his.
    QTest::newRow("own: u3 with a right on object 0") << own << "u3" << QStringList{};
    // The plain tree goes by stored rights, even for an administrator. Get_objects differs there
    // and gives him all objects.
    QTest::newRow("own: admin has no rows") << own << "admin" << QStringList{};
    QTest::newRow("own: unknown user") << own << "nobody" << QStringList{};
    QTest::newRow("own: server id 0") << own << "server" << QStringList{};
    QTest::newRow("own: supervisor id -1") << own << "supervisor" << QStringList{};
    QTest::newRow("full: admin") << full << "admin" << QStringList{"Alpha", "Bravo", "Charlie", "Delta"};
    QTest::newRow("full: server") << full << "server" << QStringList{"Alpha", "Bravo", "Charlie", "Delta"};
    QTest::newRow("full: supervisor") << full << "supervisor" << QStringList{"Alpha", "Bravo", "Charlie", "Delta"};
    QTest::newRow("full: u1 refused") << full << "u1" << QStringList{};
}

void TestWorkingAdmCommands::objectTree()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QByteArray, command);
    QFETCH(QString, sender);
    QFETCH(QStringList, expectedNames);
    const World w = makeWorld();
    const QMap<QString, int> ids{{"u1", w.u1},   {"u2", w.u2},         {"u3", w.u3},          {"admin", w.admin},
                                 {"nobody", 999}, {"server", Server}, {"supervisor", Supervisor}};
    const int userId = ids.value(sender);
    // The extra rows depend on the text of the row's name, so renaming that row would silently
    // drop this setup.
    if (QByteArray(QTest::currentDataTag()).contains("object 0")) {
        QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") "
                                         "VALUES (0, 'name', '\\x53657276657273')")));
        QVERIFY(addRight(db(), userId, 0, 201));
    }

    const Reply r = call(command, QByteArray(), userId, db());
    QCOMPARE(r.rc, 1);
    const Tree t = readTree(r.data);
    QVERIFY(t.clean);
    QStringList names;
    for (const QByteArray& n : t.names)
        names << QString::fromUtf8(n);
    // The list is ordered by object name, and the order is compared too.
    QCOMPARE(names, expectedNames);
    QCOMPARE(t.objectCount, expectedNames.size());

    // Never an object outside the user's rows, unless the whole tree was asked for and granted.
    if (command == "Get_objects_tree") {
        // Checks the answer against the rights table itself, independent of the expected names. In
        // this test an object without a right of type 1 and code 201 fails.
        for (int id : t.objectIds)
            QVERIFY(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 "
                                               "AND \"Id_PersProp\" = 201 AND \"Id_connect\" = ? AND \"Id_object\" = ?"),
                                {userId, id})
                        .toInt()
                    > 0);
    }
    // Pictures and colours arrive readable.
    for (int i = 0; i < t.objectIds.size(); ++i) {
        if (t.objectIds[i] == w.bravo) {
            QCOMPARE(t.pictures[i].size(), QSize(3, 2));
            QCOMPARE(t.fonts[i], QColor(10, 20, 30));
            QCOMPARE(t.backgrounds[i], QColor(1, 2, 3));
        } else if (t.objectIds[i] == w.alpha) {
            // Alpha has a background but no picture and no font colour, so a missing value must
            // come as null or invalid without shifting the one that follows.
            QVERIFY(t.pictures[i].isNull());
            QVERIFY(!t.fonts[i].isValid());
            QVERIFY(t.backgrounds[i].isValid());
        } else {
            QVERIFY(t.pictures[i].isNull());
            QVERIFY(!t.fonts[i].isValid());
            QVERIFY(!t.backgrounds[i].isValid());
        }
    }
    // A refusal answers four empty sections, no group names.
    if (command == "Get_full_objects_tree" && expectedNames.isEmpty()) {
        QCOMPARE(r.data.toHex(), hex("00000000 00000000 00000000 00000000").toHex());
        // A refused sender gets no groups, so the checks below do not apply to him.
        return;
    }
    // Groups, nestings and memberships are the same for everybody who gets the tree.
    using G = QPair<int, QByteArray>;
    using P = QPair<int, int>;
    // Sorted by name and not by id. A sender whose own object list is empty, such as u3, still
    // gets these three sections.
    QCOMPARE(t.groups, (QList<G>{G(11, "Eta"), G(12, "Iota"), G(10, "Zeta")}));
    QCOMPARE(t.nestings, (QList<P>{P(10, 11), P(11, 12)})); // (10, 99): no such group
    QCOMPARE(t.members, (QList<P>{P(11, w.alpha), P(10, w.bravo), P(12, w.delta)})); // by name; unnamed left out
}

void TestWorkingAdmCommands::objectTreeIsExact()
{
    REQUIRE_TEST_DB(*tdb);
    // "Cab" and "D" are stored as raw bytes, so their lengths 3 and 1 can be read off in the
    // expected answer.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES "
                                     "(5, 'name', '\\x436162'), (6, 'name', '\\x44')")));
    // User 3 may observe object 5 alone, so his tree and the full tree differ by exactly one
    // object.
    QVERIFY(addRight(db(), 3, 5, 201));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\") VALUES (20, 'Bé'), (21, 'A')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Groups_groups\" VALUES (21, 20)")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (20, 6), (21, 5)")));
    const QByteArray groups = hex(
        "00000002 00000015 00000001 41 00000014 00000003 42c3a9" // (21, "A"), (20, "Bé")
        " 00000001 00000015 00000014"                            // 21 holds 20
        " 00000002 00000015 00000005 00000014 00000006");        // "Cab" (5) before "D" (6)
    // Object 5, "Cab", no picture, two invalid colours.
    const QByteArray cab = hex("00000005 00000003 436162 00000000 00ffff0000000000000000 00ffff0000000000000000");
    const QByteArray d = hex("00000006 00000001 44 00000000 00ffff0000000000000000 00ffff0000000000000000");

    const Reply own = call("Get_objects_tree", QByteArray(), 3, db());
    QCOMPARE(own.rc, 1);
    // The group sections are identical in both answers: the membership of object 6 is sent even to
    // user 3, whose object list does not contain it.
    QCOMPARE(own.data.toHex(), (hex("00000001") + cab + groups).toHex());
    const Reply full = call("Get_full_objects_tree", QByteArray(), 0, db());
    QCOMPARE(full.rc, 1);
    QCOMPARE(full.data.toHex(), (hex("00000002") + cab + d + groups).toHex());
    // The direct call with -1 gives the whole tree, and with a user id that user's tree.
    QCOMPARE(streamed([&](QDataStream& s) { WorkingAdmCommands::GetObjectTree(-1, db(), s); }), full.data);
    QCOMPARE(streamed([&](QDataStream& s) { WorkingAdmCommands::GetObjectTree(3, db(), s); }), own.data);
    // The invalid colour written by hand is what QColor() streams.
    QCOMPARE(colorBytes(QColor()).toHex(), QByteArray("00ffff0000000000000000"));
}

void TestWorkingAdmCommands::objectTreeCopiesStoredImagesVerbatim()
{
    REQUIRE_TEST_DB(*tdb);
    QImage img(2, 2, QImage::Format_RGB32);
    img.fill(Qt::green);
    // The picture is stored in the same streamed form in which the answer carries it, so it can be
    // copied without being decoded.
    const QByteArray pic = streamed([&](QDataStream& s) { s << img; });
    const QByteArray font = colorBytes(QColor(10, 20, 30));
    // Pins the stored bytes by hand, so that a change in the colour encoding is noticed here and
    // not blamed on the tree.
    QCOMPARE(font.toHex(), QByteArray("01ffff0a0a14141e1e0000"));
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("name"), "N")) > 0);
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("pic"), pic)) > 0);
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("font_color"), font)) > 0);
    const QByteArray answer = call("Get_full_objects_tree", QByteArray(), -1, db()).data;
    // Picture and font colour stand in the answer exactly as stored. The background was never
    // stored and comes as an invalid colour, followed by three empty sections.
    const QByteArray expected = hex("00000001 00000005 00000001 4e") + pic + font +
                                hex("00ffff0000000000000000 00000000 00000000 00000000");
    QCOMPARE(answer.toHex(), expected.toHex());
}

void TestWorkingAdmCommands::objectTreeReplacesUnreadableStoredValues()
{
    REQUIRE_TEST_DB(*tdb);
    // Empty, short and foreign values would shift the rest of the answer: they go as none.
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("name"), "N")) > 0);
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("pic"), QByteArray(""))) > 0);
    // Four bytes cannot hold a colour, which needs 11.
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("font_color"), hex("49000000"))) > 0);
    QVERIFY(addProperty(db(), 5, prop(QStringLiteral("background_color"), QByteArray(""))) > 0);
    QVERIFY(addProperty(db(), 6, prop(QStringLiteral("name"), "M")) > 0);
    // Object 6 has bytes that are not a stored image. Copied as they are, they would leave the
    // client reading the rest from the wrong place.
    QVERIFY(addProperty(db(), 6, prop(QStringLiteral("pic"), hex("00000007 0102"))) > 0);
    // This would be a good colour but for one byte too many: 12 instead of 11. The extra byte
    // would shift everything after it.
    QVERIFY(addProperty(db(), 6, prop(QStringLiteral("font_color"), hex("01ffff0a0a14141e1e000000"))) > 0);
    // What each bad set of values turns into: a null picture and two invalid colours, 4 + 11 + 11
    // bytes.
    const QByteArray none = hex("00000000 00ffff0000000000000000 00ffff0000000000000000");
    const QByteArray expected = hex("00000002 00000005 00000001 4e") + none + hex("00000006 00000001 4d") + none +
                                hex("00000000 00000000 00000000");
    QCOMPARE(call("Get_full_objects_tree", QByteArray(), 0, db()).data.toHex(), expected.toHex());
}

void TestWorkingAdmCommands::objectTreeFailedSectionKeepsLaterOnes()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") "
                                     "VALUES (5, 'name', '\\x41')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\") VALUES (20, 'G')")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (20, 5)")));
    // With this table gone the query for the nestings fails, while those for objects, groups and
    // memberships still work.
    QVERIFY(ddl(QStringLiteral("DROP TABLE \"Groups_groups\"")));
    const Reply r = call("Get_full_objects_tree", QByteArray(), 0, db());
    QCOMPARE(r.rc, 1);
    // The failed section is the single number ffffffff, a count of -1. The membership of object 5
    // in group 20 follows it, so the client loses one section and not the rest.
    const QByteArray expected = hex("00000001 00000005 00000001 41 00000000 00ffff0000000000000000 00ffff0000000000000000"
                                    " 00000001 00000014 00000001 47"
                                    " ffffffff"
                                    " 00000001 00000014 00000005");
    QCOMPARE(r.data.toHex(), expected.toHex());
}

void TestWorkingAdmCommands::objectTreeMembershipSurvivesBadUtf8Name()
{
    REQUIRE_TEST_DB(*tdb);
    // The byte ff can never occur in UTF-8, so turning this name into text inside the database
    // would raise an error and cost the whole membership section.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") "
                                     "VALUES (5, 'name', '\\xff41'), (6, 'name', '\\x41')")));
    // Groups 20 and 21 have no row in "Groups"; a membership is sent even so.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (20, 5), (21, 6)")));
    const Tree t = readTree(call("Get_full_objects_tree", QByteArray(), 0, db()).data);
    QVERIFY(t.clean);
    QCOMPARE(t.memberCount, 2);
    using P = QPair<int, int>;
    // Ordered by the bytes of the names: 41 comes before ff41, so object 6 is first.
    QCOMPARE(t.members, (QList<P>{P(21, 6), P(20, 5)}));
}

// --- search -----------------------------------------------------------------------------------

void TestWorkingAdmCommands::search_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected"); // "object|name|value|description|key", object by name

    // An empty text lists the user's named objects once each, with the three fields about the
    // match left blank.
    QTest::newRow("empty text: u1's named objects") << "u1" << QString() << QStringList{"Alpha|Alpha|||", "Bravo|Bravo|||"};
    QTest::newRow("empty text: u2 holds any type-1 row") << "u2" << QString() << QStringList{"Charlie|Charlie|||"};
    QTest::newRow("empty text: u3 has type 3 only") << "u3" << QString() << QStringList{};
    QTest::newRow("empty text: unknown user") << "nobody" << QString() << QStringList{};
    QTest::newRow("u1: ra in values, colours skipped")
        << "u1" << "ra" << QStringList{"Alpha|Alpha|77-ra-01||modem", "Bravo|Bravo|Bravo|Имя|name"};
    // The search distinguishes case: "RA" does not find "77-ra-01".
    QTest::newRow("u1: case counts") << "u1" << "RA" << QStringList{};
    QTest::newRow("u1: a quote") << "u1" << "'" << QStringList{"Alpha|Alpha|O'Brien|Owner|note"};
    QTest::newRow("u1: injection text is just text") << "u1" << "' OR '1'='1" << QStringList{};
    // The percent sign keeps its LIKE meaning. Alpha's empty property and the colours are left
    // out, and within one object the hits are ordered by key: city, modem, name, note.
    QTest::newRow("u1: % matches every non-empty searchable value")
        << "u1" << "%"
        << QStringList{"Alpha|Alpha|Минск|City|city", "Alpha|Alpha|77-ra-01||modem", "Alpha|Alpha|Alpha|Имя|name",
                       "Alpha|Alpha|O'Brien|Owner|note",
                       "Bravo|Bravo|Bravo|Имя|name"};
    // The underscore stands for any one character, so "Br_en" finds "Brien".
    QTest::newRow("u1: _ is one character") << "u1" << "Br_en" << QStringList{"Alpha|Alpha|O'Brien|Owner|note"};
    QTest::newRow("u2: only Charlie") << "u2" << "ra" << QStringList{"Charlie|Charlie|ra-3||modem"};
    QTest::newRow("u3: nothing") << "u3" << "ra" << QStringList{};
    QTest::newRow("nobody sees Delta") << "u1" << "extra" << QStringList{};
    QTest::newRow("non-ASCII text") << "u1" << "инс" << QStringList{"Alpha|Alpha|Минск|City|city"};
    // "Owner" is the description of Alpha's note. Descriptions are returned with a hit but not
    // searched.
    QTest::newRow("text found only in a description") << "u1" << "Owner" << QStringList{};
}

void TestWorkingAdmCommands::search()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(QString, sender);
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    const World w = makeWorld();
    const QMap<QString, int> ids{{"u1", w.u1}, {"u2", w.u2}, {"u3", w.u3}, {"nobody", 999}};
    // The ids differ from run to run, so the expected rows name the objects instead.
    const QMap<int, QString> names{{w.alpha, "Alpha"}, {w.bravo, "Bravo"}, {w.charlie, "Charlie"}, {w.delta, "Delta"}};

    const Reply r = call("Advanced_search", streamed([&](QDataStream& s) { s << text; }), ids.value(sender), db());
    QCOMPARE(r.rc, 1);
    const Search found = readSearch(r.data);
    // Checked before the content, since rows from an answer that did not decode cleanly would mean
    // little.
    QVERIFY(found.clean);
    QVERIFY(found.ok);
    QCOMPARE(found.count, expected.size());
    QStringList got = hitTexts(found.hits);
    for (QString& line : got) {
        const int bar = line.indexOf(QLatin1Char('|'));
        // Replaces the leading id by the object's name: if Alpha has id 12, "12|Alpha|..." becomes
        // "Alpha|Alpha|...". An unknown id stays as a number and so shows up in a failure.
        line = names.value(line.left(bar).toInt(), line.left(bar)) + line.mid(bar);
    }
    QCOMPARE(got, expected);
    // Whatever the table of expected rows says, every hit must be on an object for which the user
    // holds some right of type 1.
    for (const Hit& h : found.hits)
        QVERIFY(tdb->scalar(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Type\" = 1 "
                                           "AND \"Id_connect\" = ? AND \"Id_object\" = ?"),
                            {ids.value(sender), h.id})
                    .toInt()
                > 0);
}

void TestWorkingAdmCommands::searchEmptyTextPadsRows()
{
    REQUIRE_TEST_DB(*tdb);
    // Object 6 has an empty name, and object 7 gets a right of type 2 below; neither may appear in
    // the answer.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES "
                                     "(5, 'name', '\\x4142'), (5, 'modem', '\\x31'), (6, 'name', '\\x'), (7, 'name', '\\x43')")));
    // Two rights on the same object must still give one row.
    QVERIFY(addRight(db(), 3, 5, 205));
    QVERIFY(addRight(db(), 3, 5, 201));
    QVERIFY(addRight(db(), 3, 6, 201));
    QVERIFY(addRight(db(), 3, 7, 201, 2));
    // A request without the text field reads an empty text.
    for (const QByteArray& request : {hex("00000000"), hex("ffffffff"), QByteArray()}) {
        const Reply r = call("Advanced_search", request, 3, db());
        QCOMPARE(r.rc, 1);
        // Success, one row, object 5 with the name "AB", then value, description and key as nulls.
        // The three requests, an empty text, a null text and no bytes at all, must be answered
        // alike.
        QCOMPARE(r.data.toHex(), hex("01 00000001 00000005 00000002 4142 ffffffff ffffffff ffffffff").toHex());
    }
    const Reply hit = call("Advanced_search", streamed([](QDataStream& s) { s << QString("1"); }), 3, db());
    // The text "1" matches the modem value. The description was never stored and comes as null,
    // while the key is the property's name in bytes.
    QCOMPARE(hit.data.toHex(), hex("01 00000001 00000005 00000002 4142 00000001 31 ffffffff 00000005 6d6f64656d").toHex());
}

void TestWorkingAdmCommands::searchFailureAnswersError()
{
    REQUIRE_TEST_DB(*tdb);
    // Both forms of the search need the rights table, so dropping it makes each of them fail in
    // the database.
    QVERIFY(ddl(QStringLiteral("DROP TABLE \"Person_Setup\"")));
    // The empty text and a real one are tried separately, because they give different kinds of
    // rows.
    for (const QString& text : {QString(), QStringLiteral("x")}) {
        const Reply r = call("Advanced_search", streamed([&](QDataStream& s) { s << text; }), 3, db());
        QCOMPARE(r.rc, 1);
        const Search found = readSearch(r.data);
        QVERIFY(found.clean);
        QVERIFY(!found.ok);
        // The database's own message reaches the client, recognised by the name of the missing
        // table.
        QVERIFY2(found.error.contains(QLatin1String("Person_Setup")), qPrintable(found.error));
    }
}

// --- personal setup ---------------------------------------------------------------------------

void TestWorkingAdmCommands::personalSetupIsExact()
{
    REQUIRE_TEST_DB(*tdb);
    // Inserted as 9 and 5 so that the answer has to sort them. Object 0 is not stored and must be
    // listed all the same.
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (9), (5)")));
    // A user without rows: every object, 0 included, with an empty list, in three sections.
    const QByteArray empty = hex("00000003 00000000 00000000 00000005 00000000 00000009 00000000");
    QCOMPARE(personalSetup(1, 3, db(), 3).toHex(), (empty + empty + empty).toHex());
    // Leaving out the requester must give the same answer as a user reading his own rights.
    QByteArray viaPlainCall = streamed([&](QDataStream& s) { WorkingAdmCommands::GetPersonalSetup(1, 3, db(), s); });
    QCOMPARE(viaPlainCall, empty + empty + empty);

    // Stored as 203 before 201, but the answer lists the codes in ascending order: c9, then cb.
    QVERIFY(addRight(db(), 3, 5, 203, 1));
    QVERIFY(addRight(db(), 3, 5, 201, 1));
    QVERIFY(addRight(db(), 3, 0, 250, 1));
    QVERIFY(addRight(db(), 3, 9, 202, 4));
    QVERIFY(addRight(db(), 4, 9, 201, 1)); // someone else's
    // For type 1, object 0 holds 250 (fa), object 5 holds 201 and 203, and object 9 holds nothing.
    const QByteArray type1 = hex("00000003 00000000 00000001 000000fa 00000005 00000002 000000c9 000000cb"
                                 " 00000009 00000000");
    const QByteArray type4 = hex("00000003 00000000 00000000 00000005 00000000 00000009 00000001 000000ca");
    // The sections follow the types 1, 3 and 4. Nothing was stored under type 3, so the middle one
    // equals the empty section.
    QCOMPARE(personalSetup(1, 3, db(), 0).toHex(), (type1 + empty + type4).toHex());
}

void TestWorkingAdmCommands::personalSetupLists()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (5)")));
    QVERIFY(addRight(db(), 3, 5, 207, 3));
    QVERIFY(addRight(db(), 3, 5, 201, 3));
    QVERIFY(addRight(db(), 3, 5, 201, 3)); // a repeated row repeats in the list
    // A negative code is kept as it is and sorts first.
    QVERIFY(addRight(db(), 3, 5, -4, 3));
    QDataStream s(personalSetup(1, 3, db(), -1));
    s.setVersion(QDataStream::Qt_4_5);
    qint32 count, id;
    QList<int> list;
    // Steps over the whole first section; the second, read next, is the one for type 3.
    s >> count >> id >> list >> id >> list; // type 1: 0 and 5
    s >> count >> id >> list;
    QCOMPARE(count, 2);
    QCOMPARE(id, 0);
    QVERIFY(list.isEmpty());
    s >> id >> list;
    QCOMPARE(id, 5);
    // Ascending order with the repeated 201 kept: reading does not tidy up what is stored.
    QCOMPARE(list, QList<int>({-4, 201, 201, 207}));
}

void TestWorkingAdmCommands::personalSetupLayersAndUnknownKind()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"Objects\" (\"Id\") VALUES (5)")));
    // Only these two layers, not the fixed roots the schema seeds.
    QVERIFY(tdb->exec(QStringLiteral("DELETE FROM \"OpChk_Layers\"")));
    QVERIFY(tdb->exec(QStringLiteral("INSERT INTO \"OpChk_Layers\" (\"Id\") VALUES (3), (2)")));
    // Type 2 is a right on a layer. The right of type 1 below must not show up among the layers.
    QVERIFY(addRight(db(), 3, 2, 201, 2));
    QVERIFY(addRight(db(), 3, 5, 201, 1));
    // Kind 2 gives one section instead of three: 0, then layers 2 and 3, with right 201 (c9) on
    // layer 2.
    QCOMPARE(personalSetup(2, 3, db(), 0).toHex(),
             hex("00000003 00000000 00000000 00000002 00000001 000000c9 00000003 00000000").toHex());
    // An unknown kind gets no bytes at all, not even a zero count. 3 is a type of stored right but
    // not a kind that can be asked for.
    QVERIFY(personalSetup(0, 3, db(), 0).isEmpty());
    QVERIFY(personalSetup(3, 3, db(), 0).isEmpty());
}

void TestWorkingAdmCommands::fixPersonalSetup_data()
{
    QTest::addColumn<QList<int>>("objects");
    QTest::addColumn<QList<int>>("remove");
    QTest::addColumn<QList<int>>("set");
    QTest::addColumn<QStringList>("expected");

    // Before: user 3, type 1: (5, 201) twice, (5, 202), (9, 205), (11, 201); type 3: (5, 201); user 4: (5, 201).
    const QStringList untouched{"1:3:11:201", "1:4:5:201", "3:3:5:201"};
    // Setting a right first removes its old rows, so the doubled (5, 201) becomes a single row.
    // Codes 202 and 205 are not named and stay.
    QTest::newRow("set 201 and 203 on 5 and 9")
        << QList<int>{5, 9} << QList<int>{} << QList<int>{201, 203}
        << (untouched + QStringList{"1:3:5:201", "1:3:5:202", "1:3:5:203", "1:3:9:201", "1:3:9:203", "1:3:9:205"});
    // Repeated objects and codes in the request must not store a right twice; the result is the
    // same as in the row before.
    QTest::newRow("repeats in the set and object lists")
        << QList<int>{5, 9, 5} << QList<int>{} << QList<int>{203, 201, 203}
        << (untouched + QStringList{"1:3:5:201", "1:3:5:202", "1:3:5:203", "1:3:9:201", "1:3:9:203", "1:3:9:205"});
    // Removing 201 takes both copies on object 5, and 205 goes from object 9.
    QTest::newRow("remove only")
        << QList<int>{5, 9} << QList<int>{201, 205} << QList<int>{}
        << (untouched + QStringList{"1:3:5:202"});
    // The request names object 9 alone, so the doubled row on object 5 stays doubled.
    QTest::newRow("remove and set")
        << QList<int>{9} << QList<int>{205} << QList<int>{206}
        << (untouched + QStringList{"1:3:5:201", "1:3:5:201", "1:3:5:202", "1:3:9:206"});
    QTest::newRow("no objects: nothing changes")
        << QList<int>{} << QList<int>{201} << QList<int>{203}
        << (untouched + QStringList{"1:3:5:201", "1:3:5:201", "1:3:5:202", "1:3:9:205"});
    // An object without any code to remove or set is left alone, its repeated rows included.
    QTest::newRow("empty lists: nothing changes")
        << QList<int>{5} << QList<int>{} << QList<int>{}
        << (untouched + QStringList{"1:3:5:201", "1:3:5:201", "1:3:5:202", "1:3:9:205"});
}

void TestWorkingAdmCommands::fixPersonalSetup()
{
    REQUIRE_TEST_DB(*tdb);
    // The same owners serve all the editor tests below, so the list holds more ids than this one
    // uses.
    QVERIFY(addRightOwners(db(), {3, 4, 5, 6, 8, 66}, {1, 2, 5, 7, 9, 11}));
    QFETCH(QList<int>, objects);
    QFETCH(QList<int>, remove);
    QFETCH(QList<int>, set);
    QFETCH(QStringList, expected);
    QVERIFY(addRight(db(), 3, 5, 201));
    QVERIFY(addRight(db(), 3, 5, 201));
    QVERIFY(addRight(db(), 3, 5, 202));
    QVERIFY(addRight(db(), 3, 9, 205));
    QVERIFY(addRight(db(), 3, 11, 201));
    QVERIFY(addRight(db(), 3, 5, 201, 3));
    QVERIFY(addRight(db(), 4, 5, 201));
    callEditor(Editor::Fix, fixRequest(1, 3, objects, remove, set), 0, db());
    // The expected lists are put together from two parts and are not in the text order that
    // rightsRows() uses.
    expected.sort();
    QCOMPARE(rightsRows(db()), expected);
}

void TestWorkingAdmCommands::fixPersonalSetupRollsBack()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(addRightOwners(db(), {3, 4, 5, 6, 8, 66}, {1, 2, 5, 7, 9, 11}));
    QVERIFY(addRight(db(), 3, 5, 201));
    QVERIFY(addRight(db(), 3, 5, 203));
    QVERIFY(addRight(db(), 3, 9, 201));
    const QStringList before = rightsRows(db());
    // The insertion fails after both deletions have run: all of it is undone.
    QVERIFY(ddl(QStringLiteral("ALTER TABLE \"Person_Setup\" ADD CONSTRAINT no_999 CHECK (\"Id_PersProp\" <> 999)")));
    // Three things would change: 203 removed, 201 replaced on both objects, and 999 added. Only
    // the last one fails, yet nothing may remain of the others.
    callEditor(Editor::Fix, fixRequest(1, 3, {5, 9}, {203}, {201, 999}), 0, db());
    QCOMPARE(rightsRows(db()), before);
    // The connection is usable afterwards and not left inside a transaction.
    callEditor(Editor::Fix, fixRequest(1, 3, {5}, {203}, {}), 0, db());
    QCOMPARE(rightsRows(db()), (QStringList{"1:3:5:201", "1:3:9:201"}));
}

void TestWorkingAdmCommands::copyPersonalSetup()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(addRightOwners(db(), {3, 4, 5, 6, 8, 66}, {1, 2, 5, 7, 9, 11}));
    QVERIFY(addRight(db(), 3, 1, 201, 2));
    QVERIFY(addRight(db(), 3, 1, 201, 2)); // equal rows of the source are copied once per target
    QVERIFY(addRight(db(), 3, 2, 205, 2));
    QVERIFY(addRight(db(), 3, 5, 201, 1));
    QVERIFY(addRight(db(), 4, 7, 207, 2)); // replaced
    QVERIFY(addRight(db(), 4, 5, 203, 1)); // another kind: stays
    QVERIFY(addRight(db(), 6, 5, 201, 3)); // another kind: stays
    QVERIFY(addRight(db(), 8, 7, 207, 2)); // not a target
    // User 4 is named twice and must receive the rights once. User 6 has no rights of type 2 yet.
    callEditor(Editor::Copy, copyRequest(2, 3, {4, 6, 4}), 0, db());
    // The targets 4 and 6 each hold 201 on layer 1 and 205 on layer 2. The old 207 of user 4 is
    // gone, while the source keeps its doubled row.
    QCOMPARE(rightsRows(db()), (QStringList{"1:3:5:201", "1:4:5:203", "2:3:1:201", "2:3:1:201", "2:3:2:205", "2:4:1:201",
                                            "2:4:2:205", "2:6:1:201", "2:6:2:205", "2:8:7:207", "3:6:5:201"}));
    // An empty target list does nothing.
    const QStringList before = rightsRows(db());
    // User 8 has a right that could be copied, so an unchanged table is due to the empty list
    // alone.
    callEditor(Editor::Copy, copyRequest(2, 8, {}), 0, db());
    QCOMPARE(rightsRows(db()), before);
}

void TestWorkingAdmCommands::copyPersonalSetupLeavesSourceOut()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(addRightOwners(db(), {3, 4, 5, 6, 8, 66}, {1, 2, 5, 7, 9, 11}));
    QVERIFY(addRight(db(), 3, 1, 201, 1));
    QVERIFY(addRight(db(), 3, 2, 203, 1));
    QVERIFY(addRight(db(), 4, 9, 209, 1));
    // The source is among its own targets. Treated like the others, its rows would be deleted as
    // part of the copy; user 4 must still get his.
    callEditor(Editor::Copy, copyRequest(1, 3, {3, 4}), 0, db());
    QCOMPARE(rightsRows(db()), (QStringList{"1:3:1:201", "1:3:2:203", "1:4:1:201", "1:4:2:203"}));
    // The source alone: nothing to do, its rows stay.
    callEditor(Editor::Copy, copyRequest(1, 3, {3}), 0, db());
    QCOMPARE(rightsRows(db()), (QStringList{"1:3:1:201", "1:3:2:203", "1:4:1:201", "1:4:2:203"}));
}

void TestWorkingAdmCommands::copyPersonalSetupRollsBack()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(addRightOwners(db(), {3, 4, 5, 6, 8, 66}, {1, 2, 5, 7, 9, 11}));
    QVERIFY(addRight(db(), 3, 1, 201, 1));
    QVERIFY(addRight(db(), 4, 9, 209, 1));
    // User 66 needs a row of his own, so that there is a deletion to undo.
    QVERIFY(addRight(db(), 66, 9, 209, 1));
    const QStringList before = rightsRows(db());
    // Rows may be deleted for user 66 but not written: the insertion fails after the deletion.
    QVERIFY(ddl(QStringLiteral("CREATE FUNCTION refuse_66() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN IF NEW.\"Id_connect\" = 66 THEN RAISE EXCEPTION 'refused'; END IF; "
                                     "RETURN NEW; END$$")));
    QVERIFY(ddl(QStringLiteral("CREATE TRIGGER refuse_66 BEFORE INSERT ON \"Person_Setup\" "
                                     "FOR EACH ROW EXECUTE FUNCTION refuse_66()")));
    // Both targets belong to one transaction: when 66 fails, user 4 must get his old right on
    // object 9 back as well.
    callEditor(Editor::Copy, copyRequest(1, 3, {4, 66}), 0, db());
    QCOMPARE(rightsRows(db()), before);
    // The same connection then copies to user 4 without trouble, and user 66 keeps what he had.
    callEditor(Editor::Copy, copyRequest(1, 3, {4}), 0, db());
    QCOMPARE(rightsRows(db()), (QStringList{"1:3:1:201", "1:4:1:201", "1:66:9:209"}));
}

// Two servers copy rights to one user at once, each on its own connection: the user ends with one
// source's rights, never both. The first copy is held inside its transaction, after its
// deletion, by a trigger that waits for a lock this test holds.
void TestWorkingAdmCommands::copyPersonalSetupTwoAtOnce()
{
    REQUIRE_TEST_DB(*tdb);
    QVERIFY(addRightOwners(db(), {3, 4, 5, 6, 8, 66}, {1, 2, 5, 7, 9, 11}));
    // Source 3 has object 1, source 4 has object 2, and target 5 starts with object 9, so the
    // object in the final row tells which copy won.
    QVERIFY(addRight(db(), 3, 1, 201));
    QVERIFY(addRight(db(), 4, 2, 201));
    QVERIFY(addRight(db(), 5, 9, 201));
    // The trigger stops just a row that gives object 1 to user 5, which the copy from source 3
    // inserts. The copy from source 4 inserts object 2 and is not held here, so any wait on its
    // side comes from the other transaction.
    QVERIFY(ddl(QStringLiteral("CREATE FUNCTION hold_first_copy() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$BEGIN IF NEW.\"Id_connect\" = 5 AND NEW.\"Id_object\" = 1 THEN "
                               "PERFORM pg_advisory_lock(4242); PERFORM pg_advisory_unlock(4242); END IF; "
                               "RETURN NEW; END$$")));
    QVERIFY(ddl(QStringLiteral("CREATE TRIGGER hold_first_copy BEFORE INSERT ON \"Person_Setup\" "
                               "FOR EACH ROW EXECUTE FUNCTION hold_first_copy()")));
    // An advisory lock taken this way belongs to the session. This connection keeps it until the
    // unlock below.
    QVERIFY(ddl(QStringLiteral("SELECT pg_advisory_lock(4242)")));

    const QString base = tdb->connectionName();
    // Starts a copy to user 5 in a thread of its own. The values are captured by copy, as the
    // thread outlives this call.
    auto copier = [base](const QString& name, int source) {
        return std::thread([base, name, source] {
            {
                // A Qt database connection may be used just in the thread that created it, so each
                // thread clones one under its own name.
                QSqlDatabase c = QSqlDatabase::cloneDatabase(base, name);
                if (c.open()) {
                    QDataStream in(copyRequest(1, source, {5}));
                    in.setVersion(QDataStream::Qt_4_5);
                    QByteArray answer;
                    QDataStream out(&answer, QIODevice::WriteOnly);
                    WorkingAdmCommands::CopyPersonalSetup(in, 0, c, out);
                }
                c.close();
            }
            // The handle c is gone by now, because the inner block has ended. Removing a
            // connection while a handle still exists makes Qt warn that it is in use.
            QSqlDatabase::removeDatabase(name);
        });
    };
    // Asks PostgreSQL until at least n sessions of this database wait for a lock, or the deadline
    // passes. This replaces fixed pauses, so the order of the two copies does not depend on the
    // speed of the machine.
    auto waiting = [&](int n) {
        return QTest::qWaitFor(
            [&] {
                QSqlQuery q(db());
                return q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                             "AND wait_event_type = 'Lock'"))
                    && q.next() && q.value(0).toInt() >= n;
            },
            TestTime::deadline(20000));
    };
    std::thread first = copier(QStringLiteral("copy_first"), 3);
    // One waiting session means that the first copy has deleted its rows and stands in the trigger
    // with its transaction open.
    const bool firstHeld = waiting(1);
    std::thread second = copier(QStringLiteral("copy_second"), 4);
    // The second copy has to wait as well, which makes two. If the first was never held, the
    // second wait is skipped.
    const bool secondWaits = firstHeld && waiting(2);
    // Runs whatever the two results were. A failing QVERIFY would return at once, the threads
    // could not finish, and destroying a std::thread that was not joined ends the program. That is
    // why the results are checked after both joins.
    ddl(QStringLiteral("SELECT pg_advisory_unlock(4242)"));
    first.join();
    second.join();
    QVERIFY(firstHeld);
    QVERIFY(secondWaits);

    QStringList target;
    for (const QString& row : rightsRows(db())) {
        if (row.startsWith(QLatin1String("1:5:")))
            target << row;
    }
    // The second copy went last and replaced everything of the first: object 2 from source 4 is
    // left, without object 1 and without the old object 9.
    QCOMPARE(target.join(QLatin1Char(' ')), QStringLiteral("1:5:2:201"));
}

void TestWorkingAdmCommands::editorsIgnoreMalformedRequests_data()
{
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QByteArray>("request");
    // Counts that the bytes cannot hold are refused before anything is reserved or changed.
    QTest::newRow("fix: huge object count") << false << hex("00000001 00000003 7fffffff 00000005");
    QTest::newRow("fix: count ffffffff") << false << hex("00000001 00000003 ffffffff");
    // The set list announces two codes and holds one.
    QTest::newRow("fix: set list cut short")
        << false << hex("00000001 00000003 00000001 00000005 00000000 00000002 000000c9");
    QTest::newRow("fix: no lists") << false << hex("00000001 00000003");
    // Objects {5} and removal {201} are complete and valid, so an editor that acts while it reads
    // would already have deleted a row. The set count 0x40000000 times 4 bytes is 2^32, which
    // becomes 0 in 32 bits, so a size check done in 32 bits would let it pass.
    QTest::newRow("fix: lying set count after a good start")
        << false << hex("00000001 00000003 00000001 00000005 00000001 000000c9 40000000 000000cb");
    QTest::newRow("copy: huge target count") << true << hex("00000001 00000003 7fffffff 00000004");
    // Two targets are announced and one is there; user 4 must not be treated as a shorter but
    // valid list.
    QTest::newRow("copy: target list cut short") << true << hex("00000001 00000003 00000002 00000004");
    QTest::newRow("copy: empty") << true << QByteArray();
}

void TestWorkingAdmCommands::editorsIgnoreMalformedRequests()
{
    REQUIRE_TEST_DB(*tdb);
    QFETCH(bool, copy);
    QFETCH(QByteArray, request);
    // The rows belong to the users and the object named in the broken requests, so a request
    // applied in part would show.
    QVERIFY(addRight(db(), 3, 5, 201));
    QVERIFY(addRight(db(), 3, 5, 203));
    QVERIFY(addRight(db(), 4, 5, 209));
    const QStringList before = rightsRows(db());
    callEditor(copy ? Editor::Copy : Editor::Fix, request, 0, db());
    // The editors report nothing, so the unchanged table is the proof that the request was
    // ignored.
    QCOMPARE(rightsRows(db()), before);
}

// QImage and QColor work without a GUI application, so this test needs no display either.
QTEST_GUILESS_MAIN(TestWorkingAdmCommands)
#include "tst_workingadmcommands.moc"
