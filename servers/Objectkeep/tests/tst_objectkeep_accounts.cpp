// The object tree, user accounts, personal setup and the event-code catalogue.

#include "common/password.h"
#include "faults.h"
#include "objectkeeptest.h"
#include "testsupport/accountversions.h"
#include "testsupport/heldtransaction.h"
#include "treeforms.h"

using TreeForms::refusal;
using TreeForms::versionOf;

namespace {

// The order of the fields is the wire order of "Fix_user". Id 0 asks for a new account, a positive
// id changes that account; deletion does not use this form but a lone negative id. No version is
// written here: a test that needs one appends it. QString() and QString("") stay different on the
// wire, since QDataStream writes a null string as a marker of its own and an empty one as length
// 0.
QByteArray userRequest(qint32 id, const QString& login, const QString& password, const QString& description,
                       const QString& email, const QString& phone, bool admin)
{
    return stream11([&](QDataStream& s) { s << id << login << password << description << email << phone << admin; });
}

// The answer of "Fix_user": why nothing was changed, empty when the change was made.
QString refusalOf(const QByteArray& answer)
{
    QDataStream in(answer);
    in.setVersion(QDataStream::Qt_4_5);
    QString why = QStringLiteral("<unreadable answer>");
    in >> why;
    // A good answer is exactly one string. One that is cut short or has bytes after the string
    // becomes a non-empty text, so it can't pass for the empty string that means "done"; the same
    // goes for the "<no single answer>" that ask() returns.
    return in.status() == QDataStream::Ok && in.atEnd() ? why : QStringLiteral("<unreadable answer>");
}

// One account as stored. Email and phone stay QVariant so that a test can tell NULL from an empty
// string, which createUser() relies on.
struct Row
{
    QString login;
    QString password;
    QString description;
    QVariant email;
    QVariant phone;
    bool admin = false;
};

// Reads the account straight from the database, past the kernel. When there is no such row, or the
// query fails, the result is a default Row: empty texts and admin false. A deleted account
// therefore reads as "not an administrator"; compare the login as well where the row has to exist.
Row userRow(KernelFixture& fx, int id)
{
    Row r;
    QSqlQuery q(fx.db());
    q.prepare(QStringLiteral("SELECT \"Login\", \"Password\", \"Description\", \"Email\", \"Phone\", \"Admin\" "
                             "FROM \"Connections\" WHERE \"Id\" = ?"));
    q.addBindValue(id);
    // The value indexes follow the column order of the SELECT above; change both together.
    if (q.exec() && q.next()) {
        r.login = q.value(0).toString();
        r.password = q.value(1).toString();
        r.description = q.value(2).toString();
        r.email = q.value(3);
        r.phone = q.value(4);
        r.admin = q.value(5).toBool();
    }
    return r;
}

// Personal setup answer: three blocks of (object id, codes).
QList<QList<QPair<int, QList<int>>>> readSetup(const QByteArray& bytes, bool* complete)
{
    // The outer index is the block, not the type stored in "Person_Setup": types 1, 3 and 4 arrive
    // as blocks 0, 1 and 2, as personalSetupListsCodesAscending() shows. complete becomes true
    // only when the three blocks were read without error and nothing follows them, so check it
    // before using the rows.
    QList<QList<QPair<int, QList<int>>>> blocks;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    for (int b = 0; b < 3; ++b) {
        qint32 n = 0;
        in >> n;
        QList<QPair<int, QList<int>>> rows;
        // A row is an object id and a counted list of codes. With n = 0 the block is still
        // appended, empty, so the result has three blocks in every case.
        for (int i = 0; i < n; ++i) {
            qint32 id = 0;
            QList<qint32> codes;
            in >> id >> codes;
            rows.append(qMakePair(int(id), codes));
        }
        blocks.append(rows);
    }
    *complete = in.status() == QDataStream::Ok && in.atEnd();
    return blocks;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data fills the
// table for the slot of the same name without the suffix. All of them share one kernel and one
// database, so a test may rely on what init() sets up but not on anything an earlier test left
// behind.
class TestObjectkeepAccounts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void saveTree();
    void saveEmptyTreeEmptiesTables();
    void saveTreeFailureKeepsOldTree();
    void treeSaveWaitsForAWriterThenIsRefused();

    void createUser();
    void createUserWithTakenLoginIsRefused();
    void createUserWithoutLoginOrPasswordIsRefused_data();
    void createUserWithoutLoginOrPasswordIsRefused();
    void changeUser();
    void changeUserWithEmptyPasswordKeepsIt();
    void changeUserToTakenLoginIsRefused();
    void deleteUser();
    void deleteMissingUser();
    void lastAdministratorAndOwnAccountAreKept_data();
    void lastAdministratorAndOwnAccountAreKept();
    void oddAccountFieldsAreRefused_data();
    void oddAccountFieldsAreRefused();
    void userFailureChangesNothing();
    void passwordNeverLeavesTheServer();
    void staleChangeWaitsForTheWriterAndIsRefused();
    void lastAdministratorKeptAgainstAnotherWriter();
    void loginTakenByAnotherWriterIsRefused_data();
    void loginTakenByAnotherWriterIsRefused();

    void catalogueHead();
    void catalogueCodesInWireOrder();
    void catalogueSpecialCharacters();
    void catalogueIsOpenToEveryone();

    void personalSetupOfUserWithoutSetup();
    void personalSetupListsCodesAscending();
    void personalSetupChange();
    void personalSetupChangeSetsOnce();
    void personalSetupChangeBesideAnotherWriter();
    void personalSetupCopyLeavesSourceAlone();
    void personalSetupMalformedChangesNothing();

private:
    // Lives as long as the test object. The captured actions and logs pile up in it until clear()
    // or reset(), so a test that counts notices after several commands counts those of all of
    // them.
    KernelFixture fx;
};

void TestObjectkeepAccounts::initTestCase()
{
    // The macro has to stand in the slot itself: its checks leave the function by a plain return,
    // which in a helper would only end the helper. When it skips or fails here, Qt Test doesn't go
    // on to the test functions.
    FIXTURE_START(fx);
    // Once for the whole run, not in init(): the triggers are made with CREATE TRIGGER, which
    // fails when the name is already there, and TRUNCATE in reset() leaves them in place.
    QVERIFY(installFaults(fx.tdb));
}

void TestObjectkeepAccounts::init()
{
    // Runs before every test function and before every row of a data-driven one. Afterwards
    // "Connections" holds exactly three accounts, one of them an administrator, and nothing is
    // captured; the tests that expect a count of 3 build on that.
    fx.reset();
}

// --- tree ------------------------------------------------------------------------------------------

void TestObjectkeepAccounts::saveTree()
{
    // An old tree with other ids than the new one: a group, a nesting and a placement. The exact
    // comparisons below fail if a save adds to the tables instead of replacing what they hold.
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (50, 'old', true)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_groups\" VALUES (50, 51)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (50, 9)"));

    // Group 2 lies in 1 and group 3 in 2, and object 10 is placed twice, in groups 1 and 3. Object
    // 11 is placed in group 0, which is no group of the list. The names bring Cyrillic letters and
    // an apostrophe through the SQL. No version is sent, and the save is accepted without one.
    fx.send("Save_objects_tree",
            TreeForms::request({{1, 0, QString::fromUtf8("Автобусы").toUtf8()}, {2, 1, "Night"}, {3, 2, "It's late"}},
                        {{1, 10}, {0, 11}, {3, 12}, {3, 10}}),
            fx.admin);
    // Answered: stored (no reason), then the version now stored.
    QCOMPARE(fx.answers("Save_objects_tree").size(), 1);
    QByteArray version;
    QCOMPARE(refusal(fx.answers("Save_objects_tree").first().a3, &version), QString());
    // The version in the answer has to equal the one at the end of the administrator's full tree,
    // so that a client can send either with its next save.
    QCOMPARE(version, versionOf(fx.ask("Get_full_objects_tree", QByteArray(), fx.admin)));
    // Exactly one message: the save is logged, the reading of the tree just before is not.
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' modify tree")});

    QSqlQuery q(fx.db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Id\", \"Name\", \"IsRoot\" FROM \"Groups\" ORDER BY \"Id\"")));
    QStringList groups;
    while (q.next())
        groups << QStringLiteral("%1 %2 %3").arg(q.value(0).toInt()).arg(q.value(1).toString()).arg(q.value(2).toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    // Parent 0 makes a root: only group 1 has it, so only group 1 has "IsRoot" set.
    QCOMPARE(groups, (QStringList{QString::fromUtf8("1 Автобусы true"), QStringLiteral("2 Night false"),
                                  QStringLiteral("3 It's late false")}));
    QVERIFY(q.exec(QStringLiteral("SELECT \"Id_owner_group\", \"Id_qroup\" FROM \"Groups_groups\" ORDER BY 2")));
    QStringList nest;
    while (q.next())
        nest << QStringLiteral("%1>%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    // Three groups give two rows, since a root has no owner to store: 1>2 and 2>3.
    QCOMPARE(nest, (QStringList{QStringLiteral("1>2"), QStringLiteral("2>3")}));
    QVERIFY(q.exec(QStringLiteral("SELECT \"Id_group\", \"Id_object\" FROM \"Groups_objects\" ORDER BY 1, 2")));
    QStringList members;
    while (q.next())
        members << QStringLiteral("%1:%2").arg(q.value(0).toInt()).arg(q.value(1).toInt());
    // Of the four placements three are stored. The one in group 0 (object 11) leaves no row, while
    // object 10 keeps both of its places.
    QCOMPARE(members, (QStringList{QStringLiteral("1:10"), QStringLiteral("3:10"), QStringLiteral("3:12")}));
}

void TestObjectkeepAccounts::saveEmptyTreeEmptiesTables()
{
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (50, 'old', true)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_groups\" VALUES (50, 51)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (50, 9)"));
    // Two counts of zero and nothing else. This is a valid request that empties the tree, not a
    // malformed one, and it is logged like any other save.
    fx.send("Save_objects_tree", TreeForms::request({}, {}), fx.admin);
    // One sum over the three tables. count() gives -1 when the query yields nothing, so a failed
    // query can't look like empty tables.
    QCOMPARE(fx.count(QStringLiteral("SELECT (SELECT count(*) FROM \"Groups\") + (SELECT count(*) FROM \"Groups_groups\") "
                                     "+ (SELECT count(*) FROM \"Groups_objects\")")),
             0);
    QCOMPARE(fx.logs().size(), 1);
}

void TestObjectkeepAccounts::saveTreeFailureKeepsOldTree()
{
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (50, 'old', true)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (50, 9)"));
    // Group 1 can be written, group 2 trips the trigger on the name "boom". If the save were not
    // one transaction, "fine" could stay behind or the old group 50 be gone.
    fx.send("Save_objects_tree", TreeForms::request({{1, 0, "fine"}, {2, 1, "boom"}}, {{1, 3}}), fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Groups\" WHERE \"Id\" = 50")), 1);
    // Together with the line above: the only group left is 50, so neither of the two sent was
    // kept.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Groups\"")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Groups_objects\" WHERE \"Id_group\" = 50")), 1);
    QVERIFY(fx.logs().isEmpty());
}

// A peer moves an object to another group in a transaction still open when an editor's save on the
// tree loaded before arrives: the save waits for it, then is refused, and the move stays.
void TestObjectkeepAccounts::treeSaveWaitsForAWriterThenIsRefused()
{
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups\" VALUES (1, 'Fleet', true), (2, 'Night', true)"));
    fx.tdb.exec(QStringLiteral("INSERT INTO \"Groups_objects\" VALUES (1, 9), (1, 10)"));
    // Read before the peer starts, so it stands for the tree with object 10 still in group 1. This
    // is the version the save will carry.
    const QByteArray loaded = versionOf(fx.ask("Get_full_objects_tree", QByteArray(), fx.admin));

    HeldTransaction peer(fx.tdb, {QStringLiteral("UPDATE \"Groups_objects\" SET \"Id_group\" = 2 WHERE \"Id_object\" = 10")});
    // The peer has to hold its change before the save is sent; otherwise the save could get in
    // first and find its version still current.
    QVERIFY(peer.waitHeld());
    fx.kernel.clear();
    // The save would leave two traces if it were stored: group 1 gets a new name and object 10
    // goes back from group 2 to group 1. Both are looked for below.
    QByteArray request = TreeForms::request({{1, 0, "Fleet, all"}, {2, 0, "Night"}}, {{1, 9}, {1, 10}});
    // A stream has no header, so bytes written separately can be joined: this gives the same
    // request as passing the version to TreeForms::request().
    request += stream11([&](QDataStream& s) { s << loaded; });
    fx.send("Save_objects_tree", request, fx.admin);
    QVERIFY(peer.finish());
    QCOMPARE(fx.count(QStringLiteral("SELECT \"Id_group\" FROM \"Groups_objects\" WHERE \"Id_object\" = 10")), 2);
    // versionOf() returns an empty array when the tree ends without a digest. This check makes
    // sure that the request carried a real version and was refused for being out of date.
    QCOMPARE(loaded.size(), 32);
    // value(0) gives an empty action when nothing was answered, which refusal() reports as
    // unreadable; first() on an empty list would abort the program.
    QCOMPARE(refusal(fx.answers("Save_objects_tree").value(0).a3),
             QStringLiteral("the tree was changed by someone else since it was loaded"));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Groups\" WHERE \"Name\" = 'Fleet, all'")), 0);
    QVERIFY(fx.logs().isEmpty());
}

// --- users -----------------------------------------------------------------------------------------

// One of two administrators loses the right in a transaction not yet committed (another server,
// the shell) while the other one's right is taken here: this change waits for that writer, then
// counts no other administrator and is refused.
void TestObjectkeepAccounts::lastAdministratorKeptAgainstAnotherWriter()
{
    // With boss from reset() there are now two administrators. The transaction below takes the
    // right from the deputy, the command takes it from boss.
    const int deputy = TestBuild::addUserStored(fx.db(), QStringLiteral("deputy"), QStringLiteral("pw"), true);
    {
        HeldTransaction demotion(
            fx.tdb, {QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = false WHERE \"Id\" = %1").arg(deputy)});
        QVERIFY(demotion.waitHeld());
        // The deputy sends the command, so the rule about one's own account doesn't apply and the
        // refusal has to come from the count. Until the other transaction commits, a plain read
        // still shows two administrators; a server that didn't wait would let boss go as well and
        // leave none.
        const QByteArray answer = fx.ask(
            "Fix_user", userRequest(fx.admin, QStringLiteral("boss"), QString(), QString(), QString(), QString(), false), deputy);
        QCOMPARE(refusalOf(answer), QStringLiteral("the last administrator cannot lose the administrator right"));
        QVERIFY(demotion.finish());
    }
    // Exactly one is left. The deputy's loss of the right was committed, so 2 would mean it was
    // lost and 0 that both changes went through.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Admin\"")), 1);
}

// Another administrator's withdrawal of the right is being written while a save made on the list
// read before it comes in: the save waits for that writer and is then refused, so the right does
// not come back.
void TestObjectkeepAccounts::staleChangeWaitsForTheWriterAndIsRefused()
{
    const int deputy = TestBuild::addUserStored(fx.db(), QStringLiteral("deputy"), QStringLiteral("pw"), true);
    // The deputy's version is taken from the list while he is still an administrator. It has to be
    // read before the withdrawal begins, or it would not be out of date when the save arrives.
    const QByteArray version = AccountVersions::listed(fx.ask("Get_users_list", QByteArray(), fx.admin), deputy, true);
    {
        HeldTransaction withdrawal(
            fx.tdb, {QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = false WHERE \"Id\" = %1").arg(deputy)});
        QVERIFY(withdrawal.waitHeld());
        // Repeats the right as the old list showed it (admin true) and changes only the
        // description. Stored as it stands, it would hand the right back without the editor having
        // meant to.
        QByteArray request = userRequest(deputy, QStringLiteral("deputy"), QString(), QStringLiteral("night shift"),
                                         QString(), QString(), true);
        // The version follows the admin flag as the last field. Requests without it are accepted
        // too, as the other tests of "Fix_user" show; then there is nothing to compare with the
        // stored account.
        request += stream11([&](QDataStream& s) { s << version; });
        const QByteArray answer = fx.ask("Fix_user", request, fx.admin);
        QVERIFY(withdrawal.finish());
        QCOMPARE(refusalOf(answer), QStringLiteral("the user was changed by someone else since the list was loaded"));
    }
    const Row r = userRow(fx, deputy);
    // The withdrawal stands, and the description is still empty: a refused change is refused
    // whole, including the field nobody else had touched.
    QCOMPARE(r.admin, false);
    QCOMPARE(r.description, QString());
    QVERIFY(fx.notices("SavedUser").isEmpty());
}

void TestObjectkeepAccounts::loginTakenByAnotherWriterIsRefused_data()
{
    // false sends id 0, a new account; true gives the login to the existing account "guest". Both
    // ways have to find the login taken.
    QTest::addColumn<bool>("rename");
    QTest::newRow("a new account") << false;
    QTest::newRow("an account renamed") << true;
}

// Another server stores an account named "Op1" in a transaction not yet committed while an
// account is given the login "op1" here: this one waits for that writer and is refused, so that
// two accounts do not share one login.
void TestObjectkeepAccounts::loginTakenByAnotherWriterIsRefused()
{
    QFETCH(bool, rename);
    {
        // "Op1" and "op1" differ as plain text, so an exact comparison would let both in. The
        // refusal names the login as the other account has it, 'Op1', not as it was asked for.
        HeldTransaction other(fx.tdb, {QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\") VALUES ('Op1', 'x')")});
        QVERIFY(other.waitHeld());
        const QByteArray answer = fx.ask(
            "Fix_user",
            userRequest(rename ? fx.other : 0, QStringLiteral("op1"), QStringLiteral("pw"), QString(), QString(), QString(), false),
            fx.admin);
        // finish() comes before the count, because a row of a transaction not yet committed is not
        // visible to other connections. Its result is checked last: QVERIFY leaves the function at
        // the first failure, and the row count and the refusal tell more.
        const bool waited = other.finish();
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE lower(\"Login\") = 'op1'")), 1);
        QCOMPARE(refusalOf(answer), QStringLiteral("login 'Op1' is taken by another user"));
        QVERIFY(waited);
    }
    QVERIFY(fx.notices("SavedUser").isEmpty());
}

void TestObjectkeepAccounts::createUser()
{
    // The phone number has 10 characters, the longest that is accepted. The e-mail address is sent
    // as a null string.
    const QByteArray answer = fx.ask("Fix_user",
                                     userRequest(0, QStringLiteral("anna"), QStringLiteral("s3cret"), QStringLiteral("Dispatcher"),
                                                 QString(), QStringLiteral("+790012345"), true),
                                     fx.admin);
    QCOMPARE(refusalOf(answer), QString());
    // For a new account the notice carries the 0 of the request, not the id the database gave; a
    // change or a deletion carries the account's id.
    QCOMPARE(fx.notices("SavedUser"), QList<int>{0});
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' create new user 'anna'")});
    // count() serves here to fetch a number: the new id, or -1 when no such account exists, which
    // the next check catches.
    const int id = fx.count(QStringLiteral("SELECT \"Id\" FROM \"Connections\" WHERE \"Login\" = 'anna'"));
    QVERIFY(id > 0);
    const Row r = userRow(fx, id);
    QCOMPARE(r.description, QStringLiteral("Dispatcher"));
    // The null string sent for the e-mail address is stored as an empty string, not as NULL.
    QVERIFY(!r.email.isNull());
    QCOMPARE(r.email.toString(), QString(""));
    QCOMPARE(r.phone.toString(), QStringLiteral("+790012345"));
    QVERIFY(r.admin);
    // What is stored is an Argon2 hash in its text form, not the password. The two checks after it
    // show that it fits the password sent and that a difference in case is enough to fail.
    QVERIFY(r.password.startsWith(QLatin1String("$argon2")));
    QVERIFY(verifyPassword(QStringLiteral("s3cret"), r.password));
    QVERIFY(!verifyPassword(QStringLiteral("S3cret"), r.password));
}

void TestObjectkeepAccounts::createUserWithTakenLoginIsRefused()
{
    // Kept for comparison: id 0 with an existing login must not turn into a change of that
    // account, which would replace its password and make it an administrator.
    const QString before = userRow(fx, fx.holder).password;
    const QByteArray answer = fx.ask("Fix_user",
                                     userRequest(0, QStringLiteral("driver"), QStringLiteral("x"), QString(), QString(),
                                                 QString(), true),
                                     fx.admin);
    QVERIFY(!refusalOf(answer).isEmpty()); // answered, so that the editor reloads and tells why
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Login\" = 'driver'")), 1);
    QCOMPARE(userRow(fx, fx.holder).password, before);
    QVERIFY(fx.notices("SavedUser").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepAccounts::createUserWithoutLoginOrPasswordIsRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    // Null and empty strings arrive as different bytes, so both forms are sent, for the login as
    // well as for the password.
    QTest::newRow("empty login") << QString("") << QStringLiteral("s3cret");
    QTest::newRow("null login") << QString() << QStringLiteral("s3cret");
    // A login of blanks alone counts as none, although it is neither null nor of length 0.
    QTest::newRow("blank login") << QStringLiteral("   ") << QStringLiteral("s3cret");
    QTest::newRow("empty password") << QStringLiteral("anna") << QString("");
    QTest::newRow("null password") << QStringLiteral("anna") << QString();
    QTest::newRow("both empty") << QString("") << QString("");
}

// An account nobody could log in to, or anybody could, is not added; the editor still gets its
// answer and reloads.
void TestObjectkeepAccounts::createUserWithoutLoginOrPasswordIsRefused()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    const QByteArray answer =
        fx.ask("Fix_user", userRequest(0, login, password, QStringLiteral("[New user]"), QString(), QString(), true),
               fx.admin);
    QVERIFY(!refusalOf(answer).isEmpty());
    // The three accounts of reset() and no fourth.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\"")), 3);
    QVERIFY(fx.notices("SavedUser").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepAccounts::changeUser()
{
    const QByteArray answer = fx.ask("Fix_user",
                                     userRequest(fx.holder, QStringLiteral("driver2"), QStringLiteral("new pass"),
                                                 QStringLiteral("Night shift"), QStringLiteral("d@example.org"),
                                                 QStringLiteral("1234567890"), true),
                                     fx.admin);
    QCOMPARE(refusalOf(answer), QString());
    QCOMPARE(fx.notices("SavedUser"), QList<int>{fx.holder});
    // The log names the account by its new login, 'driver2', not by the one it had before.
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' update user 'driver2'")});
    const Row r = userRow(fx, fx.holder);
    QCOMPARE(r.login, QStringLiteral("driver2"));
    QCOMPARE(r.description, QStringLiteral("Night shift"));
    QCOMPARE(r.email.toString(), QStringLiteral("d@example.org"));
    QCOMPARE(r.phone.toString(), QStringLiteral("1234567890"));
    QVERIFY(r.admin);
    QVERIFY(verifyPassword(QStringLiteral("new pass"), r.password));
    // Keeping one's own login is no conflict.
    fx.kernel.clear();
    // The change repeats the login the account already has, so the search for a taken login must
    // leave out the account itself. It also takes the administrator right away, which is allowed:
    // the sender is somebody else and stays an administrator.
    fx.send("Fix_user",
            userRequest(fx.holder, QStringLiteral("driver2"), QString(), QString(), QString(), QString(), false), fx.admin);
    QCOMPARE(fx.notices("SavedUser"), QList<int>{fx.holder});
    QVERIFY(!userRow(fx, fx.holder).admin);
}

void TestObjectkeepAccounts::changeUserWithEmptyPasswordKeepsIt()
{
    const QString stored = hashPassword(QStringLiteral("kept"));
    // Replaces the plain text that reset() stores by a real hash. The whole stored text is
    // compared afterwards, so a hash of the empty password would show.
    fx.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Password\" = ? WHERE \"Id\" = ?"), {stored, fx.holder});
    fx.send("Fix_user",
            userRequest(fx.holder, QStringLiteral("driver"), QString(""), QStringLiteral("changed"), QString(), QString(), false),
            fx.admin);
    const Row r = userRow(fx, fx.holder);
    QCOMPARE(r.password, stored);
    QCOMPARE(r.description, QStringLiteral("changed"));
    QCOMPARE(fx.notices("SavedUser"), QList<int>{fx.holder});
}

// All fields are sent changed along with the taken login: a new password, a description and the
// administrator right. The refusal has to stop the others too, not only the login.
void TestObjectkeepAccounts::changeUserToTakenLoginIsRefused()
{
    const Row before = userRow(fx, fx.other);
    const QByteArray answer = fx.ask("Fix_user",
                                     userRequest(fx.other, QStringLiteral("boss"), QStringLiteral("x"), QStringLiteral("y"),
                                                 QString(), QString(), true),
                                     fx.admin);
    QVERIFY(!refusalOf(answer).isEmpty());
    const Row after = userRow(fx, fx.other);
    QCOMPARE(after.login, before.login);
    QCOMPARE(after.password, before.password);
    QCOMPARE(after.admin, false);
    QVERIFY(fx.notices("SavedUser").isEmpty());
}

void TestObjectkeepAccounts::deleteUser()
{
    const int obj = TestBuild::addObject(fx.db(), QStringLiteral("Car"));
    // Both users get the same kinds of rows: a right on the object, one on object 0 and a
    // permission. Only then can the checks below tell "deleted for this user" from "deleted for
    // everybody".
    for (int user : {fx.holder, fx.other}) {
        TestBuild::addRight(fx.db(), user, obj, 201, 1);
        TestBuild::addRight(fx.db(), user, 0, 2, 2);
        fx.tdb.exec(QStringLiteral("INSERT INTO \"Objects_permission\" (\"Id_connection\", \"Id_object\") VALUES (?, ?)"),
                    {user, obj});
    }
    // A deletion is the negated id alone, with no other field after it: for an account with id 2
    // the request is the four bytes of -2.
    const QByteArray answer = fx.ask("Fix_user", stream11([&](QDataStream& s) { s << qint32(-fx.holder); }), fx.admin);
    QCOMPARE(refusalOf(answer), QString());
    QCOMPARE(fx.notices("SavedUser"), QList<int>{fx.holder});
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' delete user 'driver'")});
    for (const char* sql : {"SELECT count(*) FROM \"Connections\" WHERE \"Id\" = ?",
                            "SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ?",
                            "SELECT count(*) FROM \"Objects_permission\" WHERE \"Id_connection\" = ?"}) {
        // Each query is run for both users: nothing may be left of the deleted one, and the other
        // must still have his rows.
        QCOMPARE(fx.count(QLatin1String(sql), {fx.holder}), 0);
        QVERIFY(fx.count(QLatin1String(sql), {fx.other}) > 0);
    }
}

void TestObjectkeepAccounts::deleteMissingUser()
{
    // Refused with the reason, not answered as deleted, announced or logged.
    const QByteArray answer = fx.ask("Fix_user", stream11([](QDataStream& s) { s << qint32(-404); }), fx.admin);
    QCOMPARE(refusalOf(answer), QStringLiteral("no such user (deleted?)"));
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\"")), 3);
    QCOMPARE(fx.logs(), QStringList());
    QCOMPARE(fx.notices("SavedUser"), QList<int>());
}

void TestObjectkeepAccounts::lastAdministratorAndOwnAccountAreKept_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<bool>("secondAdministrator");
    QTest::addColumn<QString>("refusal");
    // A second administrator exists in this row and the next, so the refusal can only come from
    // the rule about one's own account, not from the one about the last administrator.
    QTest::newRow("deleting oneself") << "boss" << "boss" << true << true << "an administrator cannot delete his own account";
    QTest::newRow("taking one's own right") << "boss" << "boss" << false << true
                                            << "an administrator cannot take the administrator right from his own account";
    // The sender "server" stands for id 0, which is no account. It can't be the target itself, so
    // this row and the next reach the rule about the last administrator.
    QTest::newRow("a server deleting the last administrator") << "server" << "boss" << true << false
                                                              << "the last administrator cannot be deleted";
    QTest::newRow("a server demoting the last administrator") << "server" << "boss" << false << false
                                                              << "the last administrator cannot lose the administrator right";
    // An empty refusal means the command is carried out: "driver" has been made an administrator
    // and remains one when "boss" goes.
    QTest::newRow("another administrator deleting one of two") << "driver" << "boss" << true << true << "";
    QTest::newRow("another administrator demoting one of two") << "driver" << "boss" << false << true << "";
}

// Nobody deletes or demotes himself, and the last administrator stays one: else no one could
// log in to make a new one. The editor is told why.
void TestObjectkeepAccounts::lastAdministratorAndOwnAccountAreKept()
{
    QFETCH(QString, sender);
    QFETCH(QString, target);
    QFETCH(bool, remove);
    QFETCH(bool, secondAdministrator);
    // This local hides TreeForms::refusal within the function; the answer of "Fix_user" is read by
    // refusalOf() anyway.
    QFETCH(QString, refusal);
    if (secondAdministrator)
        fx.tdb.exec(QStringLiteral("UPDATE \"Connections\" SET \"Admin\" = true WHERE \"Id\" = ?"), {fx.holder});
    // The table holds names instead of ids because Qt Test calls the _data function before init(),
    // when the accounts of this run are not made yet. The names are turned into ids only here.
    const QMap<QString, int> ids{{"boss", fx.admin}, {"driver", fx.holder}, {"server", 0}};
    const int targetId = ids.value(target);
    // Either the short form with the negated id or a full change with admin false. The description
    // "demoted" is a mark: it must not be found in the account after a refusal.
    const QByteArray request = remove ? stream11([&](QDataStream& s) { s << qint32(-targetId); })
                                      : userRequest(targetId, target, QString(), QStringLiteral("demoted"), QString(),
                                                    QString(), false);
    const QByteArray answer = fx.ask("Fix_user", request, ids.value(sender));
    QCOMPARE(refusalOf(answer), refusal);
    const Row after = userRow(fx, targetId);
    // Covers both outcomes: a demoted account has admin false, and for a deleted one userRow()
    // returns a default Row, whose admin is false as well.
    if (refusal.isEmpty()) {
        QCOMPARE(fx.notices("SavedUser"), QList<int>{targetId});
        QCOMPARE(after.admin, false);
        return;
    }
    // The login shows that the row is still there; a default Row would have none.
    QCOMPARE(after.login, target);
    QVERIFY(after.admin);
    QCOMPARE(after.description, QString());
    QVERIFY(fx.notices("SavedUser").isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

void TestObjectkeepAccounts::oddAccountFieldsAreRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("refusal"); // empty: stored
    // The limits are tried from both sides: 100 characters for a login, 150 for an e-mail address
    // and 10 for a phone number are still stored, longer ones refused with the limit in the
    // reason.
    QTest::newRow("a login of 100 characters") << QString(100, QLatin1Char('l')) << QString() << QString() << "";
    QTest::newRow("a login of 10,000 characters") << QString(10000, QLatin1Char('l')) << QString() << QString()
                                                  << "the login is longer than 100 characters";
    QTest::newRow("a login holding NUL") << QStringLiteral("an") + QChar(0) + QStringLiteral("na") << QString() << QString()
                                         << "a user needs a login";
    QTest::newRow("an e-mail of 150 characters") << QStringLiteral("anna") << QString(150, QLatin1Char('e')) << QString() << "";
    QTest::newRow("an e-mail of 200 characters") << QStringLiteral("anna") << QString(200, QLatin1Char('e')) << QString()
                                                 << "the e-mail address is longer than 150 characters";
    QTest::newRow("a phone of 10 characters") << QStringLiteral("anna") << QString() << QStringLiteral("+791612345") << "";
    QTest::newRow("a phone of 12 characters, never cut") << QStringLiteral("anna") << QString() << QStringLiteral("+79161234567")
                                                         << "the phone number is longer than 10 characters";
    // Logins are compared without regard to case, and in the next row without the blanks around
    // them, so both meet the account "driver".
    QTest::newRow("another's login in capitals") << QStringLiteral("DRIVER") << QString() << QString()
                                                 << "login 'driver' is taken by another user";
    QTest::newRow("another's login with blanks") << QStringLiteral(" driver ") << QString() << QString()
                                                 << "login 'driver' is taken by another user";
}

// What the columns cannot hold is refused with a reason, never answered as if stored.
void TestObjectkeepAccounts::oddAccountFieldsAreRefused()
{
    QFETCH(QString, login);
    QFETCH(QString, email);
    QFETCH(QString, phone);
    QFETCH(QString, refusal);
    const bool stored = refusal.isEmpty();
    // Every row runs twice: as a new account (id 0) and as a change of "guest". The rules and the
    // reasons have to be the same for both.
    for (const int id : {0, fx.other}) {
        // Drops the notices of the first pass, so that the second counts only its own.
        fx.kernel.clear();
        const QByteArray answer =
            fx.ask("Fix_user", userRequest(id, login, QStringLiteral("pw"), QString(), email, phone, false), fx.admin);
        QCOMPARE(refusalOf(answer), refusal);
        // The phone number is read back to show that it was stored uncut. A new account is found
        // by the highest id, as its id is not in the answer.
        if (stored && !phone.isEmpty())
            QCOMPARE(userRow(fx, id ? id : fx.count(QStringLiteral("SELECT max(\"Id\") FROM \"Connections\""))).phone.toString(), phone);
        // reset() adds fx.other last, so a higher id can only belong to an account made in this
        // loop: one after a successful creation, none after a change or a refusal.
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\" WHERE \"Id\" > ?"), {fx.other}), stored && id == 0 ? 1 : 0);
        if (id != 0)
            QCOMPARE(userRow(fx, fx.other).login == login, stored);
        QCOMPARE(fx.notices("SavedUser").size(), stored ? 1 : 0);
        // Needed between the passes: the account just made holds the login, and changing "guest"
        // to the same login would then be refused as taken, even in the rows that expect it to be
        // stored.
        fx.tdb.exec(QStringLiteral("DELETE FROM \"Connections\" WHERE \"Id\" > ?"), {fx.other});
    }
}

void TestObjectkeepAccounts::userFailureChangesNothing()
{
    fx.ask("Fix_user", userRequest(0, QStringLiteral("boom"), QStringLiteral("x"), QString(), QString(), QString(), false),
           fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Connections\"")), 3);
    // Here the description trips the trigger, while the password sent along is a good one. If the
    // fields were stored one by one, the password could already be changed.
    fx.ask("Fix_user",
           userRequest(fx.other, QStringLiteral("guest"), QStringLiteral("x"), QStringLiteral("boom"), QString(), QString(), false),
           fx.admin);
    // Still the plain text that reset() put there, so no new hash was written.
    QCOMPARE(userRow(fx, fx.other).password, QStringLiteral("pw-guest"));
    QVERIFY(fx.notices("SavedUser").isEmpty());
    QVERIFY(fx.logs().isEmpty());
    // A failure in the database is answered as well, once for each of the two commands.
    QCOMPARE(fx.answers("Fix_user").size(), 2);
}

void TestObjectkeepAccounts::passwordNeverLeavesTheServer()
{
    fx.send("Fix_user",
            userRequest(0, QStringLiteral("zed"), QStringLiteral("Plain-Secret-42"), QString(), QString(), QString(), false),
            fx.admin);
    // Gives "guest" a hashed password. Without it the stored text would still be "pw-guest", and
    // the search below would not look for a hash.
    fx.send("Fix_user",
            userRequest(fx.other, QStringLiteral("guest"), QStringLiteral("Other-Secret-43"), QString(), QString(), QString(),
                        false),
            fx.admin);
    fx.send("Get_users_list", QByteArray(), fx.admin);
    const QString stored = userRow(fx, fx.other).password;
    QVERIFY(stored.startsWith(QLatin1String("$argon2")));
    // Everything the kernel sent out goes in: all three parts of every action, thus also the
    // notices to everybody, and the log texts.
    QByteArray everything;
    for (const SentAction& a : fx.kernel.actions)
        everything += a.a1 + a.a2 + a.a3;
    for (const QByteArray& t : fx.kernel.logTexts)
        everything += t;
    // Neither the two passwords as typed nor the stored hash may appear; the list of users is
    // asked for above because it is the answer most likely to carry a hash.
    for (const QString& secret : {QStringLiteral("Plain-Secret-42"), QStringLiteral("Other-Secret-43"), stored}) {
        QVERIFY(!everything.contains(secret.toUtf8()));
        QVERIFY(!everything.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
    }
}

// --- catalogue -------------------------------------------------------------------------------------

void TestObjectkeepAccounts::catalogueHead()
{
    // Compared byte by byte instead of being read back through QDataStream, so that a change in
    // layout shows even if writer and reader were changed alike. The start and the end are checked
    // here, the codes between them in catalogueCodesInWireOrder().
    const QByteArray bytes = fx.ask("Get_persprop4objects_desc", QByteArray(), fx.other);
    // 5 groups; the first: id 0, its heading, 32 codes; its first code: 1 with its text, no children.
    const QByteArray heading = QString::fromUtf8("Получение сообщений с информацией о работе оборудования").toUtf8();
    const QByteArray first = QString::fromUtf8("Потеряна связь с объектом. ").toUtf8();
    QByteArray expected = QByteArray::fromHex("00000005" "00000000");
    // Builds the big-endian four-byte length that QDataStream puts before a QByteArray: the size
    // in hex, filled up to eight digits. It counts UTF-8 bytes, two for each Cyrillic letter, not
    // characters.
    expected += QByteArray::fromHex(QByteArray::number(heading.size(), 16).rightJustified(8, '0')) + heading;
    expected += QByteArray::fromHex("00000020" "00000001");
    expected += QByteArray::fromHex(QByteArray::number(first.size(), 16).rightJustified(8, '0')) + first;
    expected += QByteArray::fromHex("00000000");
    QCOMPARE(bytes.left(expected.size()).toHex(), expected.toHex());

    // The end: group 5 with its two codes, written out.
    const QByteArray g5 = QString::fromUtf8("Показ объекта на карте").toUtf8();
    const QByteArray hide = QString::fromUtf8("Автоматическое скрытие").toUtf8();
    const QByteArray show = QString::fromUtf8("Автоматический показ").toUtf8();
    // The same length prefix as a function. The heading of the last group has 19 Cyrillic letters
    // and 3 blanks, 41 bytes, so its prefix is 00000029.
    auto len = [](const QByteArray& b) { return QByteArray::fromHex(QByteArray::number(b.size(), 16).rightJustified(8, '0')); };
    // The id on the wire is 0 for this group too. Its codes follow as hex: d3 is 211 and d4 is
    // 212, each with its text and a count of 0 children.
    QByteArray tail = QByteArray::fromHex("00000000") + len(g5) + g5 + QByteArray::fromHex("00000002");
    tail += QByteArray::fromHex("000000d3") + len(hide) + hide + QByteArray::fromHex("00000000");
    tail += QByteArray::fromHex("000000d4") + len(show) + show + QByteArray::fromHex("00000000");
    // Comparing the right end also shows that nothing comes after the last code.
    QCOMPARE(bytes.right(tail.size()).toHex(), tail.toHex());
}

void TestObjectkeepAccounts::catalogueCodesInWireOrder()
{
    const QByteArray bytes = fx.ask("Get_persprop4objects_desc", QByteArray(), fx.admin);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 groups = 0;
    in >> groups;
    QCOMPARE(groups, 5);
    QList<QList<int>> codes;
    QStringList headings;
    for (int g = 0; g < groups; ++g) {
        qint32 id = -1, n = 0;
        QByteArray text;
        in >> id >> text >> n;
        // Every group carries the id 0, so a reader can tell the groups apart only by their
        // position and heading.
        QCOMPARE(id, 0);
        headings << QString::fromUtf8(text);
        QList<int> list;
        for (int i = 0; i < n; ++i) {
            qint32 code = 0, children = -1;
            QByteArray t;
            in >> code >> t >> children;
            QCOMPARE(children, 0);
            QVERIFY(!t.isEmpty());
            list << code;
        }
        codes << list;
    }
    // The counts read so far have used up the whole answer; bytes left over would mean that the
    // layout has more fields than this loop reads.
    QVERIFY(in.atEnd());
    QCOMPARE(headings, (QStringList{QString::fromUtf8("Получение сообщений с информацией о работе оборудования"),
                                    QString::fromUtf8("Получение тревожных сообщений"),
                                    QString::fromUtf8("Получение сообщений о перемещении объекта"),
                                    QString::fromUtf8("Разрешения"), QString::fromUtf8("Показ объекта на карте")}));
    // 32 codes, the 00000020 that catalogueHead() finds in front of them.
    QCOMPARE(codes.at(0), (QList<int>{1,  2,  8,  9,  18, 19, 20, 22,  26,  28,  30,  40,  47,  48,  49,  50,
                                      51, 52, 53, 54, 56, 68, 100, 101, 102, 103, 104, 105, 110, 111, 112, 114}));
    QCOMPARE(codes.at(1), (QList<int>{17, 21, 25, 27, 29, 39, 69}));
    // The wire order is not ascending: 13 to 16 come after 67. The lists are therefore compared as
    // received, and sorting them would hide a change.
    QCOMPARE(codes.at(2), (QList<int>{57, 58, 59, 60, 61, 64, 65, 66, 67, 13, 14, 15, 16, 302, 303}));
    QCOMPARE(codes.at(3), (QList<int>{201, 202, 203, 204}));
    QCOMPARE(codes.at(4), (QList<int>{211, 212}));
}

void TestObjectkeepAccounts::catalogueSpecialCharacters()
{
    const QByteArray bytes = fx.ask("Get_persprop4objects_desc", QByteArray(), fx.admin);
    // Keyed by the code alone, which works because no code appears in two groups. value() of a
    // missing code gives an empty text, so the comparison fails without stopping the program.
    QMap<int, QByteArray> texts;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    qint32 groups = 0;
    in >> groups;
    for (int g = 0; g < groups; ++g) {
        qint32 id, n;
        QByteArray t;
        in >> id >> t >> n;
        for (int i = 0; i < n; ++i) {
            qint32 code, children;
            in >> code >> t >> children;
            texts.insert(code, t);
        }
    }
    // Latin "C" and "c" where the texts have always had them.
    QCOMPARE(texts.value(52).left(1), QByteArray("C"));
    // The Cyrillic letter that looks like "C" takes two bytes in UTF-8 and the Latin one a single
    // byte. Retyping the text on a Russian keyboard would look the same and fail here.
    QCOMPARE(texts.value(52), QByteArray("C") + QString::fromUtf8("тарт после сброса по таймеру. ").toUtf8());
    QCOMPARE(texts.value(8), QString::fromUtf8("Мониторинговое ").toUtf8() + "c" + QString::fromUtf8("ообщение-> ").toUtf8());
    // En dashes and low/high quotation marks.
    QCOMPARE(texts.value(30), QByteArray(" \xe2\x80\x93 ") + QString::fromUtf8("отбой тревоги. ").toUtf8());
    // The three bytes are the UTF-8 form of the en dash, U+2013; a plain hyphen would not match.
    QVERIFY(texts.value(29).contains("\xe2\x80\x93"));
    QVERIFY(texts.value(39).contains("\xe2\x80\x93"));
    QVERIFY(texts.value(101).contains("\xe2\x80\x9e") && texts.value(101).contains("\xe2\x80\x9c"));
    // "%1" belongs to the text and has to arrive unfilled.
    QCOMPARE(texts.value(68), QString::fromUtf8("Заправка %1 л.").toUtf8());
    QCOMPARE(texts.value(29), QString::fromUtf8("Тревога – вторжение ").toUtf8());
    QCOMPARE(texts.value(201), QString::fromUtf8("Наблюдение").toUtf8());
}

void TestObjectkeepAccounts::catalogueIsOpenToEveryone()
{
    const QByteArray byAdmin = fx.ask("Get_persprop4objects_desc", QByteArray(), fx.admin);
    // Compared with the administrator's answer byte by byte. The two ids after this one belong to
    // no account and get the same catalogue.
    QCOMPARE(fx.ask("Get_persprop4objects_desc", QByteArray(), fx.other), byAdmin);
    QCOMPARE(fx.ask("Get_persprop4objects_desc", QByteArray(), 12345), byAdmin);
    QCOMPARE(fx.ask("Get_persprop4objects_desc", QByteArray(), -1), byAdmin);
}

// --- personal setup --------------------------------------------------------------------------------

void TestObjectkeepAccounts::personalSetupOfUserWithoutSetup()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    bool complete = false;
    const auto blocks =
        readSetup(fx.ask("Get_personalsetup4objects_X", stream11([&](QDataStream& s) { s << qint32(fx.other); }), fx.admin),
                  &complete);
    QVERIFY(complete);
    // Each block lists every object, also those without a code, and in front of them object 0:
    // with two objects that makes three rows, in the order 0, a, b.
    for (const auto& rows : blocks) {
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).first, 0);
        QCOMPARE(rows.at(1).first, a);
        QCOMPARE(rows.at(2).first, b);
        for (const auto& r : rows)
            QVERIFY(r.second.isEmpty());
    }
}

void TestObjectkeepAccounts::personalSetupListsCodesAscending()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    // 202 is stored before 201, so the ascending order below can't come from the order of storing.
    TestBuild::addRight(fx.db(), fx.holder, a, 202, 1);
    TestBuild::addRight(fx.db(), fx.holder, a, 201, 1);
    TestBuild::addRight(fx.db(), fx.holder, 0, 17, 1);
    TestBuild::addRight(fx.db(), fx.holder, a, 1, 3);
    TestBuild::addRight(fx.db(), fx.holder, a, 2, 4);
    // A right of another user on the same object; the exact lists below would show it if the query
    // mixed the users.
    TestBuild::addRight(fx.db(), fx.other, a, 203, 1);
    bool complete = false;
    // The user himself may read his own setup.
    const auto blocks =
        readSetup(fx.ask("Get_personalsetup4objects_X", stream11([&](QDataStream& s) { s << qint32(fx.holder); }), fx.holder),
                  &complete);
    QVERIFY(complete);
    // The first index is the block, the second the row: row 0 is object 0, row 1 is the object a.
    QCOMPARE(blocks.at(0).at(0).second, QList<int>{17});
    QCOMPARE(blocks.at(0).at(1).second, (QList<int>{201, 202}));
    QCOMPARE(blocks.at(1).at(1).second, QList<int>{1});
    QCOMPARE(blocks.at(2).at(1).second, QList<int>{2});
}

void TestObjectkeepAccounts::personalSetupChange()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    const int b = TestBuild::addObject(fx.db(), QStringLiteral("B"));
    for (int obj : {a, b}) {
        TestBuild::addRight(fx.db(), fx.holder, obj, 201, 1);
        TestBuild::addRight(fx.db(), fx.holder, obj, 202, 1);
    }
    // Remove 202 from a only; nothing set.
    const QByteArray answer = fx.ask("Fix_personal_setup_changes", stream11([&](QDataStream& s) {
                                         // The fields are the type, the user, the objects, the
                                         // codes to remove and the codes to set.
                                         s << qint32(1) << qint32(fx.holder) << QList<qint32>{a} << QList<qint32>{202}
                                           << QList<qint32>();
                                     }),
                                     fx.admin);
    // Success is a single answer with an empty payload. If none had come, ask() would have
    // returned a text, which is not empty.
    QVERIFY(answer.isEmpty());
    // The notice has no payload, which notices() reports as -1; it doesn't tell whose setup was
    // changed.
    QCOMPARE(fx.notices("SavedPersonConfig"), QList<int>{-1});
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' update personal configuration")});
    // Object a keeps 201 and loses 202, so one row; b was not in the list and keeps both.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" = ?"), {a}), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_object\" = ?"), {b}), 2);
}

void TestObjectkeepAccounts::personalSetupChangeSetsOnce()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    TestBuild::addRight(fx.db(), fx.holder, a, 201, 1);
    fx.send("Fix_personal_setup_changes", stream11([&](QDataStream& s) {
                // 201 is already set and 204 is new. Setting both must leave one row for each and
                // not a second one for 201.
                s << qint32(1) << qint32(fx.holder) << QList<qint32>{a} << QList<qint32>() << QList<qint32>{201, 204};
            }),
            fx.admin);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_PersProp\" = 201")), 1);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_PersProp\" = 204")), 1);
    QCOMPARE(fx.notices("SavedPersonConfig"), QList<int>{-1});
}

// Another server sets the same right of the same user in a transaction not yet committed (under
// the user's rights lock): this change waits for it, and the right is stored once.
void TestObjectkeepAccounts::personalSetupChangeBesideAnotherWriter()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    {
        // The transaction first takes the advisory lock on the pair of table and user id, then
        // stores the right. PostgreSQL frees such a lock when the transaction ends, so a server
        // that takes the same pair waits until the right is committed and then finds it there.
        // With the user id in the pair, the rights of other users are not held up.
        HeldTransaction other(
            fx.tdb, {QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Person_Setup'), %1)").arg(fx.holder),
                     QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                                    "VALUES (1, %1, %2, 204)")
                         .arg(fx.holder)
                         .arg(a)});
        QVERIFY(other.waitHeld());
        fx.send("Fix_personal_setup_changes", stream11([&](QDataStream& s) {
                    s << qint32(1) << qint32(fx.holder) << QList<qint32>{a} << QList<qint32>() << QList<qint32>{204};
                }),
                fx.admin);
        const bool waited = other.finish();
        QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_PersProp\" = 204")), 1);
        QVERIFY(waited);
    }
}

void TestObjectkeepAccounts::personalSetupCopyLeavesSourceAlone()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    TestBuild::addRight(fx.db(), fx.holder, a, 201, 1);
    TestBuild::addRight(fx.db(), fx.holder, a, 202, 1);
    TestBuild::addRight(fx.db(), fx.other, a, 204, 1);
    TestBuild::addRight(fx.db(), fx.other, a, 5, 3); // another type stays
    const QByteArray answer = fx.ask("Copy_personal_setup", stream11([&](QDataStream& s) {
                                         // The source is in the list of targets as well. Clearing
                                         // every target before copying would erase the rights that
                                         // are to be copied, so the source has to be left out.
                                         s << qint32(1) << qint32(fx.holder) << QList<qint32>{fx.holder, fx.other};
                                     }),
                                     fx.admin);
    QVERIFY(answer.isEmpty());
    QCOMPARE(fx.notices("SavedPersonConfig"), QList<int>{-1});
    QCOMPARE(fx.logs(), QStringList{QStringLiteral("User 'boss' update personal configuration")});
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Type\" = 1"),
                      {fx.holder}),
             2);
    // The target had one right of type 1 (204) and now has the two of the source. A copy replaces
    // and doesn't add: 204 is gone, as the next check shows.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Type\" = 1"),
                      {fx.other}),
             2);
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Id_PersProp\" = 204"),
                      {fx.other}),
             0);
    // Only the type named in the request is replaced; the target's row of type 3 is still there.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\" WHERE \"Id_connect\" = ? AND \"Type\" = 3"),
                      {fx.other}),
             1);
}

void TestObjectkeepAccounts::personalSetupMalformedChangesNothing()
{
    const int a = TestBuild::addObject(fx.db(), QStringLiteral("A"));
    TestBuild::addRight(fx.db(), fx.holder, a, 201, 1);
    // A list count of 2^31 - 1 in a few bytes.
    fx.send("Fix_personal_setup_changes", stream11([&](QDataStream& s) {
                // The objects are given properly (one, a), but the list of codes to remove ends
                // after its first entry, 201. That is the right stored above: had the server
                // worked with what it could read, it would be gone.
                s << qint32(1) << qint32(fx.holder) << quint32(1) << qint32(a) << quint32(0x7fffffff) << qint32(201);
            }),
            fx.admin);
    fx.send("Copy_personal_setup", stream11([&](QDataStream& s) { s << qint32(1) << qint32(fx.holder) << quint32(5) << qint32(3); }),
            fx.admin);
    // The one row stored at the start: nothing was removed by the first command and nothing copied
    // by the second, whose list announces 5 targets and holds one.
    QCOMPARE(fx.count(QStringLiteral("SELECT count(*) FROM \"Person_Setup\"")), 1);
    // Unlike a refused "Fix_user", a request that can't be read gets no answer at all, so the
    // commands go out by send(); ask() would warn that there is not exactly one answer.
    QVERIFY(fx.kernel.actions.isEmpty());
    QVERIFY(fx.logs().isEmpty());
}

// Makes the application object first and the test object after it, so the kernel and the database
// in the fixture find Qt running. The moc file has to be included after the class, because a class
// with Q_OBJECT declared in a .cpp has its meta-object code compiled along with it.
QTEST_MAIN(TestObjectkeepAccounts)
#include "tst_objectkeep_accounts.moc"
