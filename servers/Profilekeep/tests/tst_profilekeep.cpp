// The profile store's commands against a test database of its own; what the kernel would put on
// the bus is kept in the test.

#include "servers/Profilekeep/profilekeep.h"
#include "common/tlog.h"
#include "servers/Profilekeep/tests/capturingkernel.h"
#include "testsupport/heldtransaction.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QDataStream>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The name is needed by Q_DECLARE_METATYPE below: a macro would split the template type at its
// comma.
typedef QMap<QString, QByteArray> Profile;

typedef Capturing<Profilekeep> Kernel;

// Encodes as a client does. The stream version has to equal the one saveProfile reads with. An
// empty profile still gives four bytes, the zero count.
QByteArray profileBytes(const Profile& p)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << p;
    return bytes;
}

Profile readProfile(const QByteArray& bytes, bool* complete = nullptr)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_5);
    Profile p;
    in >> p;
    // Bytes left over count as incomplete as well, so an answer with anything after the map is
    // caught.
    if (complete)
        *complete = in.status() == QDataStream::Ok && in.atEnd();
    return p;
}

} // namespace

// Lets the data tables carry a Profile column. It specialises a Qt template, so it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Profile)

class TestProfilekeep : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyCommandIsPlaced();

    void settingsAnnounceTheDatabase_data();
    void settingsAnnounceTheDatabase();
    void about();

    void saveThenLoad_data();
    void saveThenLoad();
    void namesMatchExactly_data();
    void namesMatchExactly();
    void usersKeepTheirOwnProfiles();
    void emptyAndMalformedSaves_data();
    void emptyAndMalformedSaves();
    void capsKeepTheProfileInOneFrame();
    void saveBesideAnotherServersSave_data();
    void saveBesideAnotherServersSave();
    void failedReadAnswersAnEmptyProfile();
    void quitOnlyFromSupervisor();

private:
    Profile load(int user);
    void save(int user, const Profile& p, const QMap<QString, QString>& refused = {});
    int rows(int user);

    TestDatabase tdb;
    QTemporaryDir dir;
    // Null until initTestCase has loaded the settings and checked the caps.
    Kernel* k = nullptr;
    // Declared after the database and the directory, so it is destroyed before them.
    Kernel kernel;
};

void TestProfilekeep::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    const QString ini = dir.filePath(QStringLiteral("Profilekeep.ini"));
    QSettings s(ini, QSettings::IniFormat);
    tdb.writeBaseKeys(s);
    // Small caps let the limit tests work with a few kilobytes; the defaults would need megabytes.
    s.setValue(QStringLiteral("Main/MaxEntryBytes"), 1000);
    s.setValue(QStringLiteral("Main/MaxProfileBytes"), 4000);
    // Puts the values on disk before LoadSettings opens the file by its path.
    s.sync();
    QCOMPARE(kernel.LoadSettings(ini), 1);
    QCOMPARE(kernel.maxEntryBytes, qint64(1000));
    QCOMPARE(kernel.maxProfileBytes, qint64(4000));
    k = &kernel;
}

void TestProfilekeep::init()
{
    // Every test starts from an empty table, so user numbers can be reused between tests. The
    // kernel and its connection stay the same throughout.
    QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"Profile_data\"")));
    kernel.sent.clear();
    kernel.quits.clear();
}

// QCOMPARE returns without a value and cannot be used in a function that returns a Profile. A
// wrong answer is reported instead as a profile with a telling entry name, which then fails the
// caller's comparison and shows up in its message.
Profile TestProfilekeep::load(int user)
{
    const int before = k->sent.size();
    k->command("Load_profile", QByteArray(), user);
    if (k->sent.size() != before + 1)
        return Profile{{QStringLiteral("no answer"), QByteArray()}};
    const SentAction& a = k->sent.last();
    if (a.a1 != "Load_profile" || a.a2 != "Load_profile" || a.id != user || a.colour != QColor(Qt::blue))
        return Profile{{QStringLiteral("bad answer"), QByteArray()}};
    bool complete = false;
    const Profile p = readProfile(a.a3, &complete);
    return complete ? p : Profile{{QStringLiteral("bad stream"), QByteArray()}};
}

// Answered with nothing when every entry was stored, else with the entries refused and why.
void TestProfilekeep::save(int user, const Profile& p, const QMap<QString, QString>& refused)
{
    // A failed check here leaves only this helper: the test is marked failed, but its remaining
    // lines still run.
    const int before = k->sent.size();
    k->command("Save_profile", profileBytes(p), user);
    QCOMPARE(k->sent.size(), before + 1);
    QCOMPARE(k->sent.last().a1, QByteArray("Save_profile"));
    QCOMPARE(k->sent.last().a2, QByteArray("Save_profile"));
    QCOMPARE(k->sent.last().id, user);
    if (refused.isEmpty()) {
        // Success has to be zero bytes; a streamed empty map would fail here.
        QVERIFY(k->sent.last().a3.isEmpty());
        return;
    }
    QDataStream in(k->sent.last().a3);
    in.setVersion(QDataStream::Qt_4_5);
    QMap<QString, QString> told;
    in >> told;
    QCOMPARE(in.status(), QDataStream::Ok);
    QVERIFY(in.atEnd());
    QCOMPARE(told, refused);
}

int TestProfilekeep::rows(int user)
{
    // Counts in the table itself, because a name stored twice would look like one entry in the map
    // that load returns.
    return tdb.scalar(QStringLiteral("SELECT count(*) FROM \"Profile_data\" WHERE id = ?"), {user}).toInt();
}

void TestProfilekeep::settingsAnnounceTheDatabase_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("database up") << true << 1 << QByteArray("Server started");
    QTest::newRow("database down") << false << 0 << QByteArray("Cannot open database gar");
}

void TestProfilekeep::settingsAnnounceTheDatabase()
{
    QFETCH(bool, reachable);
    QFETCH(int, result);
    QFETCH(QByteArray, text);
    const QString ini = dir.filePath(QStringLiteral("announce.ini"));
    // Starts each row without the caps of an earlier run, so the values checked at the end must
    // have been written by this LoadSettings.
    QFile::remove(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        if (!reachable)
            s.setValue(QStringLiteral("Base/SqlPort"), 1);
        s.sync();
    }
    // A second kernel, because the shared one has already been given other caps and its list of
    // actions should hold just this announcement.
    Kernel other;
    QCOMPARE(other.LoadSettings(ini), result);
    QCOMPARE(other.sent.size(), 1);
    QCOMPARE(other.sent.at(0).a1, QByteArray("InData"));
    QCOMPARE(other.sent.at(0).a2, text);
    QCOMPARE(other.sent.at(0).id, -1);
    // The template filled in the caps.
    QSettings s(ini, QSettings::IniFormat);
    // These are the header's defaults, and they are written even when the database could not be
    // opened.
    QCOMPARE(s.value(QStringLiteral("Main/MaxEntryBytes")).toLongLong(), qint64(16777216));
    QCOMPARE(s.value(QStringLiteral("Main/MaxProfileBytes")).toLongLong(), qint64(40000000));
    // The connection name is the same for every kernel of the process: give it back.
    QCOMPARE(kernel.LoadSettings(dir.filePath(QStringLiteral("Profilekeep.ini"))), 1);
    // Loading again announced the database once more.
    kernel.sent.clear();
}

void TestProfilekeep::about()
{
    k->command("About", QByteArray(), 9);
    QCOMPARE(k->sent.size(), 1);
    QCOMPARE(k->sent.at(0).a1, QByteArray("About"));
    // The revision is spelled out here, so changing kModuleRevision means changing this text too.
    QCOMPARE(QString::fromUtf8(k->sent.at(0).a2),
             QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.60:c044d46ab5c9\nВерсия Tessil: %1\n\n")
                 .arg(getTessilVersion()));
    QVERIFY(k->sent.at(0).a3.isEmpty());
    QCOMPARE(k->sent.at(0).colour, QColor(Qt::red));
    QCOMPARE(k->sent.at(0).id, 9);
}

void TestProfilekeep::saveThenLoad_data()
{
    // Each element is sent as one "Save_profile" command, in list order, so a later one can
    // replace what an earlier one stored.
    QTest::addColumn<QList<Profile>>("saves");
    QTest::addColumn<Profile>("expected");
    QTest::addColumn<int>("rowCount");
    // Would break or alter the SQL if names were pasted into the statement text instead of being
    // bound.
    const QString quoted = QStringLiteral("it's \"the\" grid; DROP TABLE x");
    QTest::newRow("nothing stored") << QList<Profile>{} << Profile{} << 0;
    QTest::newRow("one new entry") << QList<Profile>{{{QStringLiteral("grid"), QByteArray("\x01\x02", 2)}}}
                                   << Profile{{QStringLiteral("grid"), QByteArray("\x01\x02", 2)}} << 1;
    QTest::newRow("saved again replaces")
        << QList<Profile>{{{QStringLiteral("grid"), QByteArray("old")}}, {{QStringLiteral("grid"), QByteArray("new")}}}
        << Profile{{QStringLiteral("grid"), QByteArray("new")}} << 1;
    QTest::newRow("several at once, then one changed")
        << QList<Profile>{{{QStringLiteral("a"), QByteArray("1")}, {QStringLiteral("b"), QByteArray("2")}},
                          {{QStringLiteral("b"), QByteArray("3")}}}
        << Profile{{QStringLiteral("a"), QByteArray("1")}, {QStringLiteral("b"), QByteArray("3")}} << 2;
    QTest::newRow("quotes in the name") << QList<Profile>{{{quoted, QByteArray("q")}}} << Profile{{quoted, QByteArray("q")}}
                                        << 1;
    // The array is empty but not null, the distinction that saveThenLoad checks at its end.
    QTest::newRow("empty content") << QList<Profile>{{{QStringLiteral("empty"), QByteArray("")}}}
                                   << Profile{{QStringLiteral("empty"), QByteArray("")}} << 1;
    // The length is given because the text begins with a zero byte and would otherwise be taken as
    // empty.
    QTest::newRow("binary with zero bytes") << QList<Profile>{{{QStringLiteral("bin"), QByteArray("\0a\0\xff", 4)}}}
                                            << Profile{{QStringLiteral("bin"), QByteArray("\0a\0\xff", 4)}} << 1;
}

void TestProfilekeep::saveThenLoad()
{
    QFETCH(QList<Profile>, saves);
    QFETCH(Profile, expected);
    QFETCH(int, rowCount);
    for (const Profile& p : saves)
        save(5, p);
    const Profile got = load(5);
    // Comparing is not enough for empty content, as a null QByteArray equals an empty one; the
    // loop below tells them apart.
    QCOMPARE(got, expected);
    QCOMPARE(rows(5), rowCount);
    // Empty content comes back as an empty array, not as a missing one.
    for (auto it = got.begin(); it != got.end(); ++it)
        QVERIFY(!it.value().isNull());
}

void TestProfilekeep::namesMatchExactly_data()
{
    // If names were matched with LIKE, "a_b" would also hit "axb", and "%" would hit all four
    // stored entries.
    QTest::addColumn<QString>("saved");
    QTest::newRow("underscore") << QStringLiteral("a_b");
    QTest::newRow("percent") << QStringLiteral("%");
    QTest::newRow("percent inside") << QStringLiteral("a%");
    QTest::newRow("backslash") << QStringLiteral("a\\_b");
}

// A name with LIKE's wildcards touches no other entry.
void TestProfilekeep::namesMatchExactly()
{
    QFETCH(QString, saved);
    const Profile stored{{QStringLiteral("a_b"), QByteArray("1")},
                         {QStringLiteral("axb"), QByteArray("2")},
                         {QStringLiteral("ab"), QByteArray("3")},
                         {QStringLiteral("a\\xb"), QByteArray("4")}};
    save(3, stored);
    save(3, Profile{{saved, QByteArray("new")}});
    Profile expected = stored;
    // Follows what the save should do: "a_b" replaces an entry and leaves 4 rows, while each of
    // the other three names is new and makes 5.
    expected.insert(saved, QByteArray("new"));
    QCOMPARE(load(3), expected);
    QCOMPARE(rows(3), expected.size());
}

void TestProfilekeep::usersKeepTheirOwnProfiles()
{
    // Both users store the same entry name, so a query that forgot the user id would mix up "one"
    // and "two".
    save(1, Profile{{QStringLiteral("grid"), QByteArray("one")}});
    save(2, Profile{{QStringLiteral("grid"), QByteArray("two")}});
    save(2, Profile{{QStringLiteral("tree"), QByteArray("t")}});
    QCOMPARE(load(1), (Profile{{QStringLiteral("grid"), QByteArray("one")}}));
    QCOMPARE(load(2), (Profile{{QStringLiteral("grid"), QByteArray("two")}, {QStringLiteral("tree"), QByteArray("t")}}));
    // User 4 has saved nothing and gets an empty profile, not an error.
    QCOMPARE(load(4), Profile{});
}

void TestProfilekeep::emptyAndMalformedSaves_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty map") << profileBytes(Profile{});
    QTest::newRow("no payload") << QByteArray();
    // Announces five entries and then ends.
    QTest::newRow("count without entries") << QByteArray("\x00\x00\x00\x05", 4);
    QByteArray cut = profileBytes(Profile{{QStringLiteral("a"), QByteArray("1")}, {QStringLiteral("b"), QByteArray("22")}});
    // Leaves "a" whole and takes the last of the two content bytes of "b". The readable "a" must
    // not be stored either.
    cut.chop(1);
    QTest::newRow("second entry cut short") << cut;
}

void TestProfilekeep::emptyAndMalformedSaves()
{
    QFETCH(QByteArray, payload);
    // Sent directly because the save helper can only encode a well-formed profile. The request is
    // still answered exactly once.
    k->command("Save_profile", payload, 6);
    QCOMPARE(k->sent.size(), 1);
    QCOMPARE(k->sent.at(0).a1, QByteArray("Save_profile"));
    QCOMPARE(rows(6), 0);
}

// Entry cap 1000 bytes, profile cap 4000 bytes (the ini of initTestCase).
void TestProfilekeep::capsKeepTheProfileInOneFrame()
{
    // One byte over the entry cap.
    const QByteArray big(1001, 'x');
    const QByteArray ok(900, 'y');
    const QString tooLarge = QStringLiteral("the entry is larger than the server keeps");
    const QString full = QStringLiteral("the profile would grow past the size the server keeps");
    // "big" comes first in name order, so this also shows that a refused entry does not stop the
    // ones after it.
    save(7, Profile{{QStringLiteral("big"), big}, {QStringLiteral("e1"), ok}}, {{QStringLiteral("big"), tooLarge}});
    QCOMPARE(load(7), (Profile{{QStringLiteral("e1"), ok}}));

    // Three more of 900 fit (4 * (8 + 4 + 900) = 3648); a fifth would not.
    save(7, Profile{{QStringLiteral("e2"), ok}, {QStringLiteral("e3"), ok}, {QStringLiteral("e4"), ok}});
    QCOMPARE(rows(7), 4);
    // "e1" is tried first and fits, since its old 912 bytes are not counted: 2736 + 912 = 3648.
    // "e5" would then make 4560 and is refused.
    save(7, Profile{{QStringLiteral("e5"), ok}, {QStringLiteral("e1"), ok}}, {{QStringLiteral("e5"), full}});
    QCOMPARE(rows(7), 4);
    QVERIFY(!load(7).contains(QStringLiteral("e5")));

    // Replacing an entry counts only its new size.
    save(7, Profile{{QStringLiteral("e4"), QByteArray(1000, 'z')}});
    QCOMPARE(load(7).value(QStringLiteral("e4")), QByteArray(1000, 'z'));
    // Other users are not counted.
    save(8, Profile{{QStringLiteral("e1"), ok}});
    // User 7 is at 3748 bytes by now, so a sum over all users would have refused this entry.
    QCOMPARE(rows(8), 1);
}

void TestProfilekeep::saveBesideAnotherServersSave_data()
{
    // Each text is an SQL row without the user id, which the test puts in.
    QTest::addColumn<QStringList>("otherEntries");
    QTest::addColumn<Profile>("saved");
    QTest::addColumn<Profile>("expected");
    QTest::addColumn<QString>("refused"); // the entry the save is told was not stored
    const QByteArray ok(900, 'y');
    // The other save inserts "grid" first, so this one has to find that row and update it. A
    // lookup made too early would insert a second one.
    QTest::newRow("the same new entry is stored once")
        << QStringList{QStringLiteral("('grid', 'other')")} << Profile{{QStringLiteral("grid"), QByteArray("mine")}}
        << Profile{{QStringLiteral("grid"), QByteArray("mine")}} << QString();
    // Four of 900 bytes leave no room for a fifth under the 4000-byte cap.
    QTest::newRow("the profile cap counts the other save")
        << QStringList{QStringLiteral("('e1', repeat('y', 900)::bytea)"), QStringLiteral("('e2', repeat('y', 900)::bytea)"),
                       QStringLiteral("('e3', repeat('y', 900)::bytea)"), QStringLiteral("('e4', repeat('y', 900)::bytea)")}
        << Profile{{QStringLiteral("e5"), ok}}
        << Profile{{QStringLiteral("e1"), ok}, {QStringLiteral("e2"), ok}, {QStringLiteral("e3"), ok}, {QStringLiteral("e4"), ok}}
        << "e5";
}

// Another Profilekeep instance on the same database saves the user's profile at the same moment:
// it holds the user's profile lock with its rows not yet committed.
void TestProfilekeep::saveBesideAnotherServersSave()
{
    QFETCH(QStringList, otherEntries);
    QFETCH(Profile, saved);
    QFETCH(Profile, expected);
    QFETCH(QString, refused);
    const int user = 11;
    QStringList values;
    // mid(1) drops the opening bracket so that the user can go in front: "('grid', 'other')"
    // becomes "(11, 'grid', 'other')".
    for (const QString& entry : otherEntries)
        values << QStringLiteral("(%1, %2").arg(user).arg(entry.mid(1));
    // The lock expression has to stay the same as in saveEntry; with another key the save would
    // not wait at all.
    HeldTransaction other(tdb, {QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('public.Profile_data'), %1)").arg(user),
                                QStringLiteral("INSERT INTO \"Profile_data\" (id, var_name, var_data) VALUES %1")
                                    .arg(values.join(QStringLiteral(", ")))});
    // The save may start only once the lock is held, or the two would not overlap.
    QVERIFY(other.waitHeld());
    QMap<QString, QString> told;
    if (!refused.isEmpty())
        told.insert(refused, QStringLiteral("the profile would grow past the size the server keeps"));
    // Called while the other transaction has the lock, so saveEntry cannot get past its lock query
    // until that transaction ends.
    save(user, saved, told);
    const bool waited = other.finish();
    // Two rows named "grid" would still load as one entry, so the table is counted as well.
    QCOMPARE(rows(user), expected.size());
    QCOMPARE(load(user), expected);
    // The save waited for the other one rather than passing beside it.
    QVERIFY(waited);
}

void TestProfilekeep::failedReadAnswersAnEmptyProfile()
{
    save(2, Profile{{QStringLiteral("grid"), QByteArray("x")}});
    // With the table renamed, statements on it fail while the connection itself keeps working.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE \"Profile_data\" RENAME TO \"Profile_data_away\"")));
    // Kept and compared only after the table has its name back, as a failed check at this point
    // would leave it renamed for the tests that follow.
    const Profile got = load(2);
    // The lock query uses the table's name only as text to hash, so it still succeeds. The size
    // query in fits is the first to fail, hence this reason and not the one about storing.
    save(2, Profile{{QStringLiteral("grid"), QByteArray("y")}},
         {{QStringLiteral("grid"), QStringLiteral("the database could not be read")}});
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE \"Profile_data_away\" RENAME TO \"Profile_data\"")));
    QCOMPARE(got, Profile{});
    // The failed save left the earlier content in place.
    QCOMPARE(load(2), (Profile{{QStringLiteral("grid"), QByteArray("x")}}));
}

void TestProfilekeep::quitOnlyFromSupervisor()
{
    k->command("QuitSignal", QByteArray(), 4);
    // Zero is an ordinary sender here; only -1 stands for the supervisor.
    k->command("QuitSignal", QByteArray(), 0);
    QVERIFY(k->quits.isEmpty());
    k->command("QuitSignal", QByteArray(), -1);
    // The quit is recorded instead of carried out, so the test process lives on.
    QCOMPARE(k->quits, QList<int>{0});
    k->command("Unknown", QByteArray(), 4);
    // Covers the whole test: neither the quit signals nor the unknown command were answered.
    QVERIFY(k->sent.isEmpty());
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestProfilekeep::everyCommandIsPlaced()
{
    // Takes the command names from the source text of the dispatch, so a new branch is noticed
    // without a change here.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Profilekeep/profilekeep.cpp"));
    // The dispatch has four names today. Without a minimum, a scan that found nothing could let
    // the check below pass emptily.
    QVERIFY(taken.size() >= 4);
    QCOMPARE(WriterGuards::placementProblem(taken, Profilekeep::writingCommands(), Profilekeep::readingCommands()), QString());
}

// Supplies main with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TestProfilekeep)
#include "tst_profilekeep.moc"
