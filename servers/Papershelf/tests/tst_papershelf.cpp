// The document server's commands against a test database of its own; what it would put on the
// bus is kept in the test.

#include "servers/Papershelf/papershelf.h"
#include "testsupport/builders.h"
#include "common/tlog.h"
#include "servers/Profilekeep/tests/capturingkernel.h"
#include "testsupport/testdb.h"
#include "testsupport/writerguards.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Papershelf whose outgoing messages end up in sent and whose exit codes end up in quits, so a
// test can read both without a bus and without ending the process.
typedef Capturing<Papershelf> Kernel;

// The bytes a "GetDocument" reply must carry for this body: its length, then the content. The
// stream version has to equal the server's for the comparison to hold.
QByteArray bodyStream(const QByteArray& body)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << body;
    return bytes;
}

} // namespace

// One database, one temporary folder and one kernel serve all tests. The two users are created
// once in initTestCase; documents, entries and groups are removed by init, so each test has to add
// the rows it needs.
class TestPapershelf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void everyCommandIsPlaced();

    void databaseFromMainKey_data();
    void databaseFromMainKey();
    void documentsInfo_data();
    void documentsInfo();
    void getDocument_data();
    void getDocument();
    void bodyByIdStaysInItsFolder_data();
    void bodyByIdStaysInItsFolder();
    void docsTree();
    void failedSectionCountsZero();
    void aboutAndQuit();

private:
    // Both helpers return the new row's id, or -1 when the insert failed.
    int addDocument(const QString& name, int type, int format, const QString& definition, const QByteArray& body);
    int addEntry(const QString& name, const QString& definition, int user, int permission);

    TestDatabase tdb;
    QTemporaryDir dir;
    Kernel k;
    // Ids given by the database. The data tables write 1 for reader and 2 for other, and the test
    // bodies translate them.
    int reader = 0, other = 0;
};

void TestPapershelf::initTestCase()
{
    REQUIRE_TEST_DB(tdb);
    const QString ini = dir.filePath(QStringLiteral("Papershelf.ini"));
    {
        // The inner block ends this QSettings object before the kernel opens the same ini.
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        s.setValue(QStringLiteral("Main/DatabaseName"), tdb.name());
        s.setValue(QStringLiteral("Main/DocumentsFolder"), dir.filePath(QStringLiteral("docs")));
        s.setValue(QStringLiteral("Base/Log"), 1);
        s.setValue(QStringLiteral("Base/LogName"), dir.filePath(QStringLiteral("logs")));
        s.sync();
    }
    // The documents folder must exist before a type 2 body is read: the canonical path of a
    // missing folder is empty, and every file would be refused.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("docs/sub")));
    QCOMPARE(k.LoadSettings(ini), 1);
    reader = TestBuild::addUserStored(tdb.db(), QStringLiteral("reader"), QStringLiteral("x"));
    other = TestBuild::addUserStored(tdb.db(), QStringLiteral("other"), QStringLiteral("x"));
}

void TestPapershelf::init()
{
    // Runs before each data row as well, so rows of one table cannot see each other's documents.
    // The user table is not in the list, which keeps reader and other valid.
    for (const char* t : {"Documents", "Docs", "Docs_permission", "Groups_d", "Groups_groups_d", "Groups_docs"})
        QVERIFY(tdb.exec(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(t))));
    // Tests compare the exact number of messages and exit codes, so leftovers from an earlier test
    // would break them.
    k.sent.clear();
    k.quits.clear();
}

int TestPapershelf::addDocument(const QString& name, int type, int format, const QString& definition,
                                const QByteArray& body)
{
    // The description is derived from the name, which lets documentsInfo check it without storing
    // it separately.
    if (!tdb.exec(QStringLiteral("INSERT INTO \"Documents\"(\"Name\", \"Description\", \"Type\", \"Format\", \"Definition\", "
                                 "\"Body\") VALUES (?, ?, ?, ?, ?, ?)"),
                  {name, name + QStringLiteral(" text"), type, format, definition, body}))
        return -1;
    // Takes the highest "ID" for the row just added, which holds only while nothing else inserts
    // into this table.
    return tdb.scalar(QStringLiteral("SELECT max(\"ID\") FROM \"Documents\"")).toInt();
}

int TestPapershelf::addEntry(const QString& name, const QString& definition, int user, int permission)
{
    if (!tdb.exec(QStringLiteral("INSERT INTO \"Docs\"(\"Name\", \"Description\", \"Definition\") VALUES (?, ?, ?)"),
                  {name, name + QStringLiteral(" entry"), definition}))
        return -1;
    const int id = tdb.scalar(QStringLiteral("SELECT max(\"Id\") FROM \"Docs\"")).toInt();
    // With a user id of 0 or less the entry gets no permission row, so nobody is granted it.
    if (user > 0)
        tdb.exec(QStringLiteral("INSERT INTO \"Docs_permission\"(\"Id_doc\", \"Permission\", \"Id_connection\") VALUES (?, ?, ?)"),
                 {id, permission, user});
    return id;
}

void TestPapershelf::databaseFromMainKey_data()
{
    // A QVariant and not a QString, so that an invalid value can mean "leave the key out of the
    // ini".
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<int>("opened");
    // "<test>" is replaced in the test body by the real name of the test database.
    QTest::newRow("the test database") << QVariant(QStringLiteral("<test>")) << 1;
    // This row and the next expect 0, so they need a server on which neither "SAFR" nor
    // "no_such_db" can be opened.
    QTest::newRow("missing: SAFR") << QVariant() << 0;
    QTest::newRow("BaseName is not used") << QVariant(QStringLiteral("no_such_db")) << 0;
}

void TestPapershelf::databaseFromMainKey()
{
    QFETCH(QVariant, name);
    QFETCH(int, opened);
    const QString ini = dir.filePath(QStringLiteral("db.ini"));
    // An ini left by the row before already holds Main/DatabaseName, and the row with the missing
    // key would then test nothing.
    QFile::remove(ini);
    {
        QSettings s(ini, QSettings::IniFormat);
        tdb.writeBaseKeys(s);
        if (name.isValid())
            s.setValue(QStringLiteral("Main/DatabaseName"), name.toString() == QLatin1String("<test>") ? tdb.name() : name);
        s.sync();
    }
    // This local kernel hides the member other, which is a user id.
    Kernel other;
    QCOMPARE(other.LoadSettings(ini), opened);
    QCOMPARE(other.databaseName, name.isValid() ? (name.toString() == QLatin1String("<test>") ? tdb.name() : name.toString())
                                                : QStringLiteral("SAFR"));
    QSettings s(ini, QSettings::IniFormat);
    // In the row that left the key out, only LoadSettings can have put it into the file, so this
    // checks that the template's defaults are written back.
    QVERIFY(s.contains(QStringLiteral("Main/DatabaseName")));
    // The connection name is the same for every kernel of the process: give it back.
    QCOMPARE(k.LoadSettings(dir.filePath(QStringLiteral("Papershelf.ini"))), 1);
}

void TestPapershelf::documentsInfo_data()
{
    QTest::addColumn<int>("user");
    QTest::addColumn<QStringList>("expected"); // "ID-less" name:type:format
    // "Big type" is stored with type 300 and comes back as 44, because the type travels as one
    // signed byte. One entry, "Shared", opens two documents, since grants go by definition and not
    // by document.
    QTest::newRow("reader: granted documents only") << 1 << QStringList{"Manual:1:2", "Big type:44:-127", "Shared A:1:0", "Shared B:2:0"};
    QTest::newRow("other: permission 0 is none") << 2 << QStringList{};
    QTest::newRow("a user of no rights") << 3 << QStringList{};
}

void TestPapershelf::documentsInfo()
{
    QFETCH(int, user);
    QFETCH(QStringList, expected);
    addDocument(QStringLiteral("Manual"), 1, 2, QStringLiteral("man"), "m");
    addDocument(QStringLiteral("Secret"), 1, 0, QStringLiteral("sec"), "s");
    addDocument(QStringLiteral("Big type"), 300, -127, QStringLiteral("big"), "b");
    addDocument(QStringLiteral("Shared A"), 1, 0, QStringLiteral("shared"), "a");
    addDocument(QStringLiteral("Shared B"), 2, 0, QStringLiteral("shared"), "b.pdf");
    addEntry(QStringLiteral("Man"), QStringLiteral("man"), reader, 1);
    addEntry(QStringLiteral("Big"), QStringLiteral("big"), reader, 1);
    addEntry(QStringLiteral("Shared"), QStringLiteral("shared"), reader, 1);
    // "Secret" has two entries and stays hidden from both users: "Permission" 0 grants nothing to
    // other, and 2 grants nothing to reader, because only the value 1 counts.
    addEntry(QStringLiteral("Sec"), QStringLiteral("sec"), other, 0);
    addEntry(QStringLiteral("Sec2"), QStringLiteral("sec"), reader, 2);
    // 999999 stands for a user without any permission row.
    const int userId = user == 1 ? reader : user == 2 ? other : 999999;
    k.command("GetDocumentsInfo", QByteArray(), userId);
    QCOMPARE(k.sent.size(), 1);
    QCOMPARE(k.sent.at(0).a1, QByteArray("DocumentsInfo"));
    QCOMPARE(k.sent.at(0).a2, QByteArray("DocumentsInfo"));
    QCOMPARE(k.sent.at(0).colour, QColor(Qt::blue));
    QCOMPARE(k.sent.at(0).id, userId);
    QDataStream in(k.sent.at(0).a3);
    in.setVersion(QDataStream::Qt_4_5);
    // Starts at -1 so that a list that was never read is not mistaken for an empty one.
    qint32 n = -1;
    in >> n;
    QStringList got;
    for (int i = 0; i < n; ++i) {
        // Types and order here mirror the record on the wire; one wrong width would shift all the
        // fields after it.
        qint32 id;
        QString name, description;
        qint8 type, format;
        in >> id >> name >> description >> type >> format;
        QCOMPARE(description, name + QStringLiteral(" text"));
        QVERIFY(id > 0);
        // qint8 is promoted to int in arg, so type and format are printed as numbers and not as
        // characters.
        got.append(QStringLiteral("%1:%2:%3").arg(name).arg(type).arg(format));
    }
    // atEnd shows that the records account for every byte: an extra field per record would leave
    // some over.
    QVERIFY(in.status() == QDataStream::Ok && in.atEnd());
    // The list query has no ORDER BY, so both sides are sorted and only the content is compared.
    got.sort();
    expected.sort();
    QCOMPARE(got, expected);
}

void TestPapershelf::getDocument_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("user");
    QTest::addColumn<QByteArray>("body"); // "-" for no answer
    // The length 12 (6 + 1 + 5) is given because a QByteArray built from a plain literal would
    // stop at the zero byte.
    QTest::newRow("granted") << QByteArray("man") << 1 << QByteArray("manual\0bytes", 12);
    QTest::newRow("text up to the first zero byte") << QByteArray("man\0junk", 8) << 1 << QByteArray("manual\0bytes", 12);
    QTest::newRow("not granted") << QByteArray("sec") << 1 << QByteArray("-");
    QTest::newRow("granted to another") << QByteArray("man") << 2 << QByteArray("-");
    QTest::newRow("no such definition") << QByteArray("none") << 1 << QByteArray("-");
    // The payload is a null array. It matches only because textUpToZero turns it into an empty
    // text that is not null.
    QTest::newRow("empty payload: empty definition") << QByteArray() << 1 << QByteArray("empty def");
    QTest::newRow("quotes matched literally") << QByteArray("o'k\"; --") << 1 << QByteArray("quoted");
    // The reader does hold an entry "m%", but no document has that definition. Were it treated as
    // a pattern, it would find "man".
    QTest::newRow("wildcards matched literally") << QByteArray("m%") << 1 << QByteArray("-");
    // "First" and "Second" share the definition; "First" is inserted earlier and is the one
    // expected.
    QTest::newRow("shared: the first row") << QByteArray("shared") << 1 << QByteArray("first");
    QTest::newRow("type 2: the stored name as it is") << QByteArray("file") << 1 << QByteArray("sub/a.txt");
}

void TestPapershelf::getDocument()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, user);
    QFETCH(QByteArray, body);
    addDocument(QStringLiteral("Manual"), 1, 0, QStringLiteral("man"), QByteArray("manual\0bytes", 12));
    addDocument(QStringLiteral("Secret"), 1, 0, QStringLiteral("sec"), "secret");
    // QString("") is empty but not null. QString() would be stored as NULL, which an SQL
    // comparison with an empty text does not match.
    addDocument(QStringLiteral("Empty"), 1, 0, QString(""), "empty def");
    addDocument(QStringLiteral("Quoted"), 1, 0, QStringLiteral("o'k\"; --"), "quoted");
    addDocument(QStringLiteral("First"), 1, 0, QStringLiteral("shared"), "first");
    addDocument(QStringLiteral("Second"), 1, 0, QStringLiteral("shared"), "second");
    addDocument(QStringLiteral("File"), 2, 0, QStringLiteral("file"), "sub/a.txt");
    for (const QString& d : {QStringLiteral("man"), QString(""), QStringLiteral("o'k\"; --"), QStringLiteral("shared"),
                             QStringLiteral("file"), QStringLiteral("m%")})
        addEntry(d, d, reader, 1);
    // The entry exists but has permission 0, so the "not granted" row tests the permission value
    // and not a missing entry.
    addEntry(QStringLiteral("sec"), QStringLiteral("sec"), reader, 0);
    k.command("GetDocument", payload, user == 1 ? reader : other);
    // For a refused or unknown document the server sends nothing, not even an empty body, so the
    // absence of messages is the result.
    if (body == "-") {
        QCOMPARE(k.sent.size(), 0);
        return;
    }
    QCOMPARE(k.sent.size(), 1);
    QCOMPARE(k.sent.at(0).a1, QByteArray("GetDocument"));
    QCOMPARE(k.sent.at(0).a2, QByteArray("GetDocument"));
    QCOMPARE(k.sent.at(0).a3, bodyStream(body));
}

void TestPapershelf::bodyByIdStaysInItsFolder_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("stored"); // "<docs>" and "<outside>" stand for the two folders
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("type 1: the body") << 1 << QStringLiteral("inline body") << QByteArray("inline body");
    QTest::newRow("type 2: relative") << 2 << QStringLiteral("sub/a.txt") << QByteArray("A file");
    QTest::newRow("type 2: absolute inside") << 2 << QStringLiteral("<docs>/sub/a.txt") << QByteArray("A file");
    // QStringLiteral keeps the whole literal, zero byte included, so the stored body really
    // contains "\0.exe" after the name.
    QTest::newRow("type 2: zero byte ends the name") << 2 << QStringLiteral("sub/a.txt\0.exe") << QByteArray("A file");
    QTest::newRow("type 2: missing") << 2 << QStringLiteral("sub/none.txt") << QByteArray();
    QTest::newRow("type 2: climbing out") << 2 << QStringLiteral("../outside/secret.txt") << QByteArray();
    QTest::newRow("type 2: absolute outside") << 2 << QStringLiteral("<outside>/secret.txt") << QByteArray();
    // The link itself lies inside the folder; it is refused because its canonical path ends at
    // outside/secret.txt.
    QTest::newRow("type 2: a link inside to outside") << 2 << QStringLiteral("link.txt") << QByteArray();
    // "." resolves to the folder's own path, which lacks the trailing slash the prefix test asks
    // for.
    QTest::newRow("type 2: the folder itself") << 2 << QStringLiteral(".") << QByteArray();
    QTest::newRow("type 2: empty name") << 2 << QString() << QByteArray();
    QTest::newRow("type 3: nothing") << 3 << QStringLiteral("x") << QByteArray();
}

void TestPapershelf::bodyByIdStaysInItsFolder()
{
    QFETCH(int, type);
    QFETCH(QString, stored);
    QFETCH(QByteArray, expected);
    const QString docs = dir.filePath(QStringLiteral("docs"));
    const QString outside = dir.filePath(QStringLiteral("outside"));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("outside")));
    // The outside file really exists, so an empty result in the climbing, absolute and link rows
    // comes from the folder rule and not from a missing file.
    for (const auto& f : {qMakePair(docs + QStringLiteral("/sub/a.txt"), QByteArray("A file")),
                          qMakePair(outside + QStringLiteral("/secret.txt"), QByteArray("secret"))}) {
        QFile file(f.first);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(f.second);
    }
    // QFile::link does not replace an existing name, and the link of the row before is still
    // there.
    QFile::remove(docs + QStringLiteral("/link.txt"));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), docs + QStringLiteral("/link.txt")));
    stored.replace(QStringLiteral("<docs>"), docs).replace(QStringLiteral("<outside>"), outside);
    const int id = addDocument(QStringLiteral("Doc"), type, 0, QStringLiteral("d"), stored.toUtf8());
    QVERIFY(id > 0);
    QCOMPARE(k.GetDocument(unsigned(id)), expected);
    // The table holds just the one document, so this higher id has no row and must give an empty
    // body.
    QCOMPARE(k.GetDocument(unsigned(id) + 1000), QByteArray());
}

void TestPapershelf::docsTree()
{
    const int man = addEntry(QStringLiteral("Manual"), QStringLiteral("man"), reader, 1);
    const int abc = addEntry(QStringLiteral("Alpha"), QStringLiteral("abc"), reader, 1);
    addEntry(QStringLiteral("Hidden"), QStringLiteral("hid"), reader, 0);
    // "Bare" has neither description nor definition. Both are NULL and must arrive as null arrays,
    // which are written differently from empty ones.
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Docs\"(\"Name\") VALUES ('Bare')")));
    const int bare = tdb.scalar(QStringLiteral("SELECT max(\"Id\") FROM \"Docs\"")).toInt();
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Docs_permission\"(\"Id_doc\", \"Permission\", \"Id_connection\") VALUES (?, 1, ?)"),
                     {bare, reader}));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups_d\"(\"Id\", \"Name\", \"Description\") VALUES (10, 'Rules', 'All rules'), (11, 'Sub', NULL)")));
    // The values are owner 10 and group 11; the reply carries them the other way round, as 11, 10.
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups_groups_d\" VALUES (10, 11)")));
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups_docs\" VALUES (11, ?), (10, ?)"), {man, abc}));

    // Builds the whole reply for a user with or without grants. Only the first section differs:
    // groups and links are the same for both.
    const auto expected = [&](bool permitted) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        if (permitted) {
            // "Manual" was added first but comes last, because entries are sorted by name: Alpha,
            // Bare, Manual. "Hidden" has permission 0 and is not counted.
            out << qint32(3) << qint32(abc) << QByteArray("Alpha") << QByteArray("Alpha entry") << QByteArray("abc")
                << qint32(bare) << QByteArray("Bare") << QByteArray() << QByteArray() << qint32(man) << QByteArray("Manual")
                << QByteArray("Manual entry") << QByteArray("man");
        } else {
            out << qint32(0);
        }
        out << qint32(2) << qint32(10) << QByteArray("Rules") << QByteArray("All rules") << qint32(11) << QByteArray("Sub")
            << QByteArray();
        out << qint32(1) << qint32(11) << qint32(10);
        // Rows are expected in the order they were inserted: (11, man), then (10, abc).
        out << qint32(2) << qint32(11) << qint32(man) << qint32(10) << qint32(abc);
        return bytes;
    };
    k.command("Get_docs_tree", QByteArray(), reader);
    k.command("Get_docs_tree", QByteArray(), other);
    QCOMPARE(k.sent.size(), 2);
    QCOMPARE(k.sent.at(0).a1, QByteArray("Get_docs_tree"));
    QCOMPARE(k.sent.at(0).id, reader);
    QCOMPARE(k.sent.at(0).a3, expected(true));
    QCOMPARE(k.sent.at(1).id, other);
    QCOMPARE(k.sent.at(1).a3, expected(false));
}

void TestPapershelf::failedSectionCountsZero()
{
    QVERIFY(tdb.exec(QStringLiteral("INSERT INTO \"Groups_docs\" VALUES (1, 2)")));
    // With the table renamed away, the second of the four queries fails while the others still
    // work.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE \"Groups_d\" RENAME TO \"Groups_d_away\"")));
    k.command("Get_docs_tree", QByteArray(), reader);
    // The name is restored before anything is compared: a failing QCOMPARE leaves the function at
    // once, and init would then fail for later tests on the missing table.
    QVERIFY(tdb.exec(QStringLiteral("ALTER TABLE \"Groups_d_away\" RENAME TO \"Groups_d\"")));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    // Entries 0, groups 0 (the failed section), group links 0, then one document link: count 1
    // with the values 1 and 2. Without the zero for the failed section the reply would be four
    // bytes shorter.
    out << qint32(0) << qint32(0) << qint32(0) << qint32(1) << qint32(1) << qint32(2);
    QCOMPARE(k.sent.size(), 1);
    QCOMPARE(k.sent.at(0).a3, bytes);
}

void TestPapershelf::aboutAndQuit()
{
    k.command("About", QByteArray(), 4);
    k.command("Get_docs_tree", QByteArray(), 4);
    QCOMPARE(k.sent.size(), 2);
    // The text repeats "5.4." and kModuleRevision literally, so a change to either has to be made
    // here too.
    QCOMPARE(QString::fromUtf8(k.sent.at(0).a2),
             QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: 5.4.17:7fdd998a866e\nВерсия Tessil: %1\n\n")
                 .arg(getTessilVersion()));
    QCOMPARE(k.sent.at(0).colour, QColor(Qt::red));
    // An ordinary user's QuitSignal must leave quits empty; the same command from -1 then yields
    // exactly one exit code, 0.
    k.command("QuitSignal", QByteArray(), 4);
    QVERIFY(k.quits.isEmpty());
    k.command("QuitSignal", QByteArray(), -1);
    QCOMPARE(k.quits, QList<int>{0});
}

// Every name the dispatch compares with is placed as a writer or a reader, so a branch added to it
// must be placed.
void TestPapershelf::everyCommandIsPlaced()
{
    // The names are taken from the server's source text, so moving or renaming that file means
    // changing this path.
    const QList<QByteArray> taken = WriterGuards::dispatchedNames(QStringLiteral(TESSIL_SOURCE_DIR "/servers/Papershelf/papershelf.cpp"));
    // Guards the check itself: if the scan found no names, the comparison below would have nothing
    // to object to.
    QVERIFY(taken.size() >= 5);
    // An empty text means that no misplaced name was found; otherwise the text appears in the
    // failure message.
    QCOMPARE(WriterGuards::placementProblem(taken, Papershelf::writingCommands(), Papershelf::readingCommands()), QString());
}

QTEST_MAIN(TestPapershelf)
#include "tst_papershelf.moc"
