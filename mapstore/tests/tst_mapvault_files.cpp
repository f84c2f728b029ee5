// The semantic base of a map directory: its files, its search, the number indexes, the link walks
// over it, and one address chain written both to the test database and to a map directory, where
// both back ends must answer alike.

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/testing/mapgen.h"
#include "testsupport/testdb.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Both base coordinates are odd, and so are all the box edges built from them, which matters for
// the rounding in centre().
constexpr int kX = 375912345;
constexpr int kY = 557512345;
// Preset into x and y before an address search. A search that returns code 0 must leave both
// outputs at this value.
constexpr int kUntouched = -1;

// Semantic values and search texts are Windows-1251 bytes, so a Cyrillic literal has to pass
// through here before it is stored, searched for or compared with a semantic's data.
QByteArray cp(const char* utf8)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(utf8));
}

// Packs ids as raw 8-byte integers in host byte order, the form of a link value (type 13).
// int64s({1, -2}) gives 16 bytes, which GetQua() counts as 2 values.
QByteArray int64s(const QList<qint64>& ids)
{
    QByteArray b;
    for (qint64 id : ids)
        b.append(reinterpret_cast<const char*>(&id), 8);
    return b;
}

// Graphic object `id` is a square of side 100 at kX + 1000 * (id - 1000), kY.
int boxX(qint64 id)
{
    // The step of 1000 against a side of 100 leaves a gap of 900 between neighbours, so no two
    // boxes touch. Object 1029 starts at 375912345 + 29000 = 375941345.
    return kX + 1000 * int(id - 1000);
}

// The caller owns the result. Every id gets the same template of values, so objects differ only in
// Graph_Id, layer and x.
MGraphObject* square(qint64 id, int layer = 10)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = 2;
    o->layer = quint16(layer);
    o->map = 1;
    o->scale = 1;
    o->parts = 1;
    const int x = boxX(id);
    const QVector<int> xy{x, kY, x + 100, kY, x + 100, kY + 100, x, kY + 100};
    // The second argument counts points, not integers: 8 coordinates make 4 points. The ring is
    // not closed by repeating the first corner.
    o->setPoints(xy.constData(), 4);
    return o;
}

// Centre of the box around all the given squares. The list is taken by value because it is sorted
// here, and it must not be empty, since first() and last() are read unchecked.
QPoint centre(QList<qint64> ids)
{
    std::sort(ids.begin(), ids.end());
    const int minX = boxX(ids.first()), maxX = boxX(ids.last()) + 100;
    // Each edge is halved before adding, so two odd edges lose one unit together. For object 1000,
    // 375912345 / 2 + 375912445 / 2 is 187956172 + 187956222 = 375912394, while halving the sum
    // would give 375912395. Expected points rely on this rounding.
    return QPoint(minX / 2 + maxX / 2, kY / 2 + (kY + 100) / 2);
}

// A null name stays a null QString and "" becomes an empty one. Rows 420 and 421 use the two cases
// to stand for nameless houses.
AddressRow row(qint64 id, int t, const char* name, qint64 upper, QList<qint64> graph = {})
{
    AddressRow r;
    r.semId = id;
    r.templateNo = t;
    r.name = name ? QString::fromUtf8(name) : QString();
    r.upper = upper;
    r.graphIds = graph;
    return r;
}

// The hand-made address chain of both back ends.
QList<AddressRow> chain()
{
    // Each row names its parent's semId in `upper`: house (10), street (9), settlement (6), region
    // (2). Expected results elsewhere depend on details here: two settlements share the prefix
    // "Лип", each has a street beginning "Садовая", and street 300 has a gap between houses 11 and
    // 15. Changing a row means rechecking the search, walk, address and polygon tests.
    return {
        row(100, 2, "Область", 0),
        row(200, 6, "Липки", 100, {1029}),
        row(201, 6, "Липецк", 100),
        row(300, 9, "Садовая ул", 200, {1020, 1021}),
        row(301, 9, "Лесная", 200, {1022}),
        row(302, 9, "Пустая", 200, {1023}),
        row(310, 9, "Садовая", 201, {1024}),
        row(400, 10, "10", 300, {1000}),
        row(401, 10, "11", 300, {1001}),
        row(402, 10, "15", 300, {1002}),
        row(403, 10, "16", 300, {1003}),
        row(410, 10, "12", 301, {1010}),
        row(411, 10, "1а", 301, {1011}),
        row(412, 10, "30", 301, {1012}),
        row(413, 10, "3", 301, {1013}),
        row(414, 10, "7", 301, {9999}), // its graphic object is missing
        row(420, 10, nullptr, 302, {1014}),
        row(421, 10, "", 302, {1015}),
        row(430, 10, "5", 310, {1016}),
    };
}

// The caller owns the result. With a null name no semantic is added at all, so the object's `sems`
// stays null, which objectsEveryCut() checks after a round trip.
MSemObject* object(qint64 id, int t, const char* name)
{
    auto* o = new MSemObject;
    o->Sem_Id = id;
    o->templateNo = quint16(t);
    o->map = 3;
    if (name)
        o->addSem(1, 1, cp(name));
    return o;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry lists of ids. The macro specialises a Qt template, so it
// has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<qint64>)

class TestMapvaultFiles : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() once before the tests, init() before each test function and
    // each data row, and cleanupTestCase() at the end. A slot ending in _data supplies the rows of
    // the test it is named after.
    void initTestCase();
    void init();
    void cleanupTestCase();
    void templateFile_data();
    void templateFile();
    void objectsEveryCut();
    void contentLimits();
    void numberIndex();
    void searchConditions_data();
    void searchConditions();
    void findById();
    void objectsByGraphId();
    void outgoingWalk();
    void incomingWalk();
    void objectInfo();
    void addressBothBackEnds_data();
    void addressBothBackEnds();
    void polygonBothBackEnds();
    void generatedTownBothBackEnds();

private:
    // The helpers stay out of the slots section, because Qt Test would run an argument-free
    // private slot as a test.
    void useFiles(const QString& dir);
    QString writeHandBase(QList<MSemObject*> objects, int templateVersion = 2);

    // Null when no test database is available. init() then skips the tests that need it.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;
    QTemporaryDir m_chainDir; // the address chain as a map directory
    // Directories made by writeHandBase(). They must outlive the base opened on them, so they are
    // deleted only in cleanupTestCase(), after that base is closed.
    QList<QTemporaryDir*> m_dirs;
};

// Writes the same squares and the same chain twice, first to a map directory and then, if there is
// one, to the test database. The file part comes first so that the file tests can run without a
// database.
void TestMapvaultFiles::initTestCase()
{
    // Comes first, so that messages logged for the damaged input fed in by the tests go to a
    // temporary directory.
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    MGraphObjects gos;
    // Makes ids 1000 to 1029, hence the 30 objects expected from the database write below. Id
    // 9999, named by house 414, stays absent on purpose of that row.
    for (qint64 id = 1000; id < 1030; ++id)
        gos.append(square(id));
    QString error;
    QVERIFY2(writeMapDirectory(m_chainDir.path(), &gos, &error), qPrintable(error));
    QVERIFY2(writeAddressSemBase(m_chainDir.path(), chain(), &error), qPrintable(error));
    // Leaving here keeps m_db null. That is accepted unless the environment demands a database, in
    // which case the whole run fails instead of quietly skipping.
    if (!TestDatabase::available()) {
        QVERIFY2(!TestDatabase::required(), "no test database, but TESSIL_TEST_REQUIRE_DB is set");
        return;
    }
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_activeDb(m_db->connectionName());
    // Base type 1 selects the test database and 0 the map directory. The setting is global, and
    // init() puts it back to 0 before each test.
    set_Base_type(1);
    drop_page_caches();
    QCOMPARE(write_graph_objs(&gos, nullptr), 30);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES (10,1,'Houses',2)")));
    QVERIFY2(writeAddresses(*m_db, chain(), &error), qPrintable(error));
}

void TestMapvaultFiles::init()
{
    // Caches, the open semantic base, the base type and the map directory are all process-wide.
    // Resetting them here keeps one test or data row from answering with what another one loaded.
    drop_address_caches();
    close_global_sem_base();
    drop_page_caches();
    set_Base_type(0);
    set_MapDir(m_chainDir.path());
    const QByteArray name(QTest::currentTestFunction());
    // The need for a database is read from the test's name. A new test that uses m_db must have
    // "BothBackEnds" in its name, or it would run with a null m_db.
    if (name.contains("BothBackEnds") && !m_db)
        SKIP_WITHOUT_TEST_DB();
}

void TestMapvaultFiles::cleanupTestCase()
{
    // The base and the caches go before the directories they were read from, and the active
    // connection name is cleared before the TestDatabase that provides it is destroyed.
    close_global_sem_base();
    drop_address_caches();
    drop_page_caches();
    set_MapDir(QString());
    set_activeDb(QString());
    qDeleteAll(m_dirs);
    m_db.reset();
}

// Switches to another map directory in the middle of a test. The old base is closed first, so
// pointers obtained from it must not be used afterwards. It opens no new base and leaves the
// address caches alone.
void TestMapvaultFiles::useFiles(const QString& dir)
{
    close_global_sem_base();
    drop_page_caches();
    set_Base_type(0);
    set_MapDir(dir);
}

// A map directory holding only a semantic base of these objects (owned here) and the address
// templates, template 50 with a disabled and an enabled incoming field from template 51.
QString TestMapvaultFiles::writeHandBase(QList<MSemObject*> objects, int templateVersion)
{
    // Not deleted at the end of the function: m_dirs keeps it, since destroying a QTemporaryDir
    // would remove the files the caller is about to read.
    auto* dir = new QTemporaryDir;
    m_dirs << dir;
    std::unique_ptr<MTemplates> ts(addressFileTemplates());
    auto* t = new MTemplate;
    t->number = 50;
    t->name = QStringLiteral("Marks");
    // Makes fields 7 and 8, "In0" with link flag 0 and "In1" with flag 1, both pointing at
    // template 51. They differ only in flag, number and name, so any difference in their results
    // comes from the flag.
    for (int k : {0, 1}) {
        auto* f = new MTemplateField;
        f->fieldNo = quint16(7 + k);
        f->kind = 3;
        f->linkedTemplate = 51;
        f->linkFlag = quint8(k); // the first disabled
        f->name = QStringLiteral("In%1").arg(k);
        t->addField(f);
    }
    ts->append(t);
    auto* notes = new MTemplate;
    notes->number = 51;
    notes->name = QStringLiteral("Notes");
    // The other end of the link: field 2 of a note holds Sem_Ids of marks. An incoming walk from a
    // mark finds the notes whose field 2 contains the mark's Sem_Id.
    auto* link = new MTemplateField;
    link->fieldNo = 2;
    link->kind = 2;
    link->valueType = 13;
    link->linkedTemplate = 50;
    notes->addField(link);
    ts->append(notes);
    QString error;
    // A failed write only warns and the path is still returned, so the failure shows up later, in
    // the caller's own checks.
    if (!writeSemBase(dir->path(), ts.get(), objects, &error, 3, templateVersion))
        qWarning() << error;
    // Objects passed in are dead once this function returns. Callers have to read them back from
    // the base rather than use their old pointers.
    qDeleteAll(objects);
    return dir->path();
}

void TestMapvaultFiles::templateFile_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("disabledFlag"); // what a field written with flag 0 reads back as
    QTest::newRow("version 2 keeps the flag") << 2 << 0;
    // A version 1 file does not preserve a flag of 0: the field comes back with flag 1, that is,
    // enabled.
    QTest::newRow("version 1 follows every incoming link") << 1 << 1;
}

// Round trip of the template file in both versions, followed by damaged copies that must be
// refused.
void TestMapvaultFiles::templateFile()
{
    QFETCH(int, version);
    QFETCH(int, disabledFlag);
    std::unique_ptr<MTemplates> ts(addressFileTemplates());
    auto* t = new MTemplate;
    t->number = 50;
    t->name = QString::fromUtf8("Метки");
    auto* f = new MTemplateField;
    f->fieldNo = 7;
    f->kind = 3;
    f->linkedTemplate = 10;
    f->linkFlag = 0;
    f->name = QString::fromUtf8("Входящие");
    t->addField(f);
    ts->append(t);
    const QByteArray bytes = semfile::writeTemplates(*ts, version);
    MTemplates back;
    int readVersion = 0;
    QVERIFY(semfile::readTemplates(bytes, &back, &readVersion));
    QCOMPARE(readVersion, version);
    // The five address templates plus template 50 added above.
    QCOMPARE(back.list->size(), 6);
    MTemplate* street = back.FindTemplateByNum(9);
    QVERIFY(street && street->fileName);
    QCOMPARE(*street->fileName, QStringLiteral("Street"));
    MTemplateField* houses = street->FindTmpltFldByName(QString::fromUtf8("Дома"));
    QVERIFY(houses);
    QCOMPARE(int(houses->kind), 3);
    QCOMPARE(int(houses->linkedTemplate), 10);
    QCOMPARE(int(houses->linkFlag), 1);
    // The house's side of the same relation: field 2 of template 10 links up to the street, while
    // "Дома" on template 9 lists the houses that do so.
    QCOMPARE(int(back.FindTemplateByNum(10)->FindLinkByTmpltNum(9)->fieldNo), 2);
    MTemplateField* in = back.FindTemplateByNum(50)->FindTmpltFldByNum(7);
    QCOMPARE(in->name, QString::fromUtf8("Входящие"));
    QCOMPARE(int(in->linkFlag), disabledFlag);
    // Every cut and a trailing byte are refused without reading past the bytes.
    for (int n = 0; n < bytes.size(); ++n) {
        MTemplates cut;
        QVERIFY(!semfile::readTemplates(bytes.left(n), &cut));
    }
    MTemplates longer;
    QVERIFY(!semfile::readTemplates(bytes + 'x', &longer));
    QByteArray wrongVersion = bytes;
    // Byte 4 holds the version. Versions 1 and 2 are read, so 3 is the first unknown one.
    wrongVersion[4] = 3;
    QVERIFY(!semfile::readTemplates(wrongVersion, &longer));
}

// Writes one object with many kinds of value and one with none, reads them back, then tries each
// shorter length of the same bytes.
void TestMapvaultFiles::objectsEveryCut()
{
    std::unique_ptr<MSemObject> o(object(77, 10, "12а"));
    // Values at the edges of the field types: a negative user, and 4000000000, which exceeds
    // 2147483647 and would turn negative in a signed 32-bit field.
    o->user = -5;
    o->changeTime = 4000000000u;
    o->addSem(5, 13, int64s({1, -2}));
    o->addSem(6, 12, QByteArray(8, '\x01'));
    MSem* docs = o->addSem(9, 15, QByteArray("x"));
    docs->docs = new QList<M_Doc*>;
    auto* d = new M_Doc;
    d->id = 42;
    d->dataOid = 4000000000LL;
    d->fileName = QString::fromUtf8("план.pdf");
    d->comment = QStringLiteral("c");
    docs->docs->append(d);
    std::unique_ptr<MSemObject> empty(object(78, 9, nullptr));
    // The objects follow each other with nothing in between, so the reader depends on the count
    // passed to it, here 2.
    const QByteArray bytes = semfile::writeObject(o.get()) + semfile::writeObject(empty.get());
    QList<MSemObject*> back;
    QVERIFY(semfile::readObjects(bytes.constData(), bytes.size(), 2, &back));
    QCOMPARE(back.size(), 2);
    MSemObject* a = back[0];
    QCOMPARE(a->Sem_Id, qint64(77));
    QCOMPARE(int(a->templateNo), 10);
    QCOMPARE(a->map, 3);
    QCOMPARE(a->user, qint64(-5));
    QCOMPARE(a->changeTime, 4000000000u);
    QCOMPARE(a->FindSemByNum(1)->data, cp("12а"));
    QCOMPARE(a->FindSemByNum(5)->GetQua(), 2);
    QVERIFY(a->FindSemByNum(9)->docs);
    QCOMPARE(a->FindSemByNum(9)->docs->at(0)->fileName, QString::fromUtf8("план.pdf"));
    QCOMPARE(a->FindSemByNum(9)->docs->at(0)->dataOid, 4000000000LL);
    QVERIFY(!back[1]->sems);
    qDeleteAll(back);
    for (int n = 0; n < bytes.size(); ++n) {
        QList<MSemObject*> cut;
        const QByteArray part = bytes.left(n); // its own buffer: a read past it is caught by the sanitizers
        QVERIFY(!semfile::readObjects(part.constData(), part.size(), 2, &cut));
        // A failed read can still leave complete objects in the list. A cut in the second object
        // may leave the first, and the caller has to delete it.
        QVERIFY(cut.size() <= 1);
        qDeleteAll(cut);
    }
    QList<MSemObject*> fewer;
    QVERIFY(!semfile::readObjects(bytes.constData(), bytes.size(), 1, &fewer)); // bytes left over
    qDeleteAll(fewer);
    // A value longer than 65535 bytes is cut (and logged) when set.
    MSemObject big;
    // 65535 is the largest length a 16-bit field can hold, so 70000 bytes lose their last 4465.
    big.addSem(1, 2, QByteArray(70000, 'a'));
    QCOMPARE(int(big.FindSemByNum(1)->length()), 65535);
}

void TestMapvaultFiles::contentLimits()
{
    QList<MSemObject*> objects;
    // Ids run downwards from 100 to 94. With three objects a page the pages hold 100-98, 97-95 and
    // 94, so the limits must be the true minimum and maximum of a page, not its first and last
    // object.
    for (int i = 0; i < 7; ++i)
        objects << object(100 - i, 10, "n");
    QVector<qint64> pageOf;
    const QByteArray content = semfile::writeContent(objects, 3, &pageOf);
    qDeleteAll(objects);
    // One page number for each object, in the order in which the objects were passed.
    QCOMPARE(pageOf, (QVector<qint64>{0, 0, 0, 1, 1, 1, 2}));
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QVector<semfile::PageLimit> limits;
    QVERIFY(semfile::readPageLimits(&buffer, &limits));
    QCOMPARE(limits.size(), 3);
    QCOMPARE(limits[0].minId, qint64(98));
    QCOMPARE(limits[0].maxId, qint64(100));
    QCOMPARE(limits[2].count, 1);
    // A cut file keeps the pages before the cut and says it is damaged.
    for (int n = 0; n < content.size(); ++n) {
        QBuffer cut;
        cut.setData(content.left(n));
        cut.open(QIODevice::ReadOnly);
        QVector<semfile::PageLimit> part;
        const bool whole = semfile::readPageLimits(&cut, &part);
        // Nothing in the file tells the number of pages in advance, so a cut exactly between pages
        // looks like a shorter whole file. Three such lengths exist: right after the file header,
        // and right before the header of the second and of the third page. A page's offset points
        // past its header, hence the subtraction.
        QVERIFY(!whole || n == semfile::kFileHeaderSize || n == limits[1].offset - semfile::kPageHeaderSize
                || n == limits[2].offset - semfile::kPageHeaderSize);
        for (const semfile::PageLimit& l : part)
            QVERIFY(l.offset + l.length <= n);
    }
}

// Each entry pairs a number with a value, and lookup() returns all values stored under a number.
void TestMapvaultFiles::numberIndex()
{
    QVector<QPair<qint64, qint64>> entries;
    for (qint64 i = 0; i < 10; ++i)
        entries.append({i * 10, i});
    entries.append({40, 100}); // a second value of 40, across a block border
    // The smallest number is added last, so the writer has to order the entries itself for the
    // lookup of -5 to succeed.
    entries.append({-5, 7});
    QByteArray index, limits;
    semfile::writeIndex(entries, 4, &index, &limits);
    QTemporaryDir dir;
    const QString ip = dir.filePath(QStringLiteral("i")), lp = dir.filePath(QStringLiteral("l"));
    // Reports a short write as failure. Opening with WriteOnly truncates, so the same path can be
    // rewritten with good and damaged bytes in turn.
    auto put = [](const QString& p, const QByteArray& b) {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
    };
    QVERIFY(put(ip, index) && put(lp, limits));
    MNumsIndexPages nums(ip, lp);
    QCOMPARE(nums.lookup(40), (QList<qint64>{4, 100}));
    QCOMPARE(nums.lookup(-5), QList<qint64>{7});
    QCOMPARE(nums.lookup(90), QList<qint64>{9});
    // 41 falls between stored numbers and 1000 lies above them all; both give an empty list.
    QVERIFY(nums.lookup(41).isEmpty());
    QVERIFY(nums.lookup(1000).isEmpty());
    // Limits that point past the index, and a cut index, are refused (and logged).
    QVERIFY(put(ip, index.left(index.size() - 1)));
    MNumsIndexPages cut(ip, lp);
    QVERIFY(cut.lookup(40).isEmpty());
    // The whole index is put back first, so that the next refusal can come only from the limits.
    QVERIFY(put(ip, index));
    QByteArray far = limits;
    // The index has 12 entries, so a block said to start at entry 200 lies wholly outside it.
    far[semfile::kLimitsHeaderSize + 16] = char(200); // first entry of block 0
    QVERIFY(put(lp, far));
    MNumsIndexPages past(ip, lp);
    QVERIFY(past.lookup(0).isEmpty());
    for (int n = 0; n < limits.size(); ++n) {
        QVector<semfile::IndexBlock> blocks;
        QVERIFY(!semfile::readLimits(limits.left(n), &blocks));
    }
}

void TestMapvaultFiles::searchConditions_data()
{
    QTest::addColumn<int>("templateNo");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("field");
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<QList<qint64>>("found");
    using L = QList<qint64>;
    // Kind 0 means no condition in this table, only the template filter. Results are expected in
    // ascending Sem_Id order in every row.
    QTest::newRow("whole template") << 10 << 0 << 0 << L{} << L{400, 401, 402, 403, 410, 411, 412, 413, 414, 420, 421, 430};
    QTest::newRow("link equals") << 10 << 3 << 2 << L{301} << L{410, 411, 412, 413, 414};
    // Template 0 searches all templates. Field 5 holds the graphic ids, and the hits are a
    // settlement and two houses: 1029 belongs to 200, 1000 to 400 and 1016 to 430.
    QTest::newRow("any of several") << 0 << 3 << 5 << L{1000, 1016, 1029} << L{200, 400, 430};
    // Both bounds are included: houses 410 and 413 hold exactly 1010 and 1013.
    QTest::newRow("between") << 0 << 2 << 5 << L{1010, 1013} << L{410, 411, 412, 413};
    QTest::newRow("nothing") << 9 << 3 << 2 << L{12345} << L{};
}

void TestMapvaultFiles::searchConditions()
{
    QFETCH(int, templateNo);
    QFETCH(int, kind);
    QFETCH(int, field);
    QFETCH(QList<qint64>, values);
    QFETCH(QList<qint64>, found);
    MSemBase* base = open_global_sem_base();
    auto* request = new MSearchConditions;
    request->templateNo = templateNo;
    if (kind) {
        auto* c = new MSearchCondition;
        c->kind = kind;
        c->field = quint16(field);
        // The two kinds take their values differently. Kind 3 wants one semantic with all the ids
        // packed together, kind 2 one semantic for each bound, lower bound first.
        if (kind == 3) {
            auto* v = new MSem;
            v->type = 13;
            v->setData(int64s(values));
            c->addValue(v);
        } else {
            for (qint64 bound : values) {
                auto* v = new MSem;
                v->type = 13;
                v->setData(int64s({bound}));
                c->addValue(v);
            }
        }
        request->append(c);
    }
    base->setSearch(request);
    MFind find;
    find.base = base;
    QCOMPARE(find.Find(), !found.isEmpty());
    QList<qint64> ids;
    // A search without hits may leave no result or no list, so both are tested before the loop.
    if (find.result && find.result->list)
        for (MSemObject* o : *find.result->list)
            ids << o->Sem_Id;
    QCOMPARE(ids, found);
    // Takes the request off the shared base again. The MFind below has no base set and must simply
    // find nothing.
    base->setSearch(nullptr);
    MFind none;
    QVERIFY(!none.Find());
}

void TestMapvaultFiles::findById()
{
    MSemBase* base = open_global_sem_base();
    QVERIFY(base->templates && base->limits);
    QCOMPARE(base->dir, m_chainDir.path() + QStringLiteral("/Sem/"));
    MFind find;
    find.base = base;
    // Find(id) adds its hit to the same result on each call. After two hits and the miss on 999
    // the count is 2, in the order of the calls.
    QVERIFY(find.Find(413));
    QVERIFY(find.Find(addressRootId()));
    QVERIFY(!find.Find(999));
    QCOMPARE(find.result->count(), 2);
    QCOMPARE(find.result->list->at(0)->FindSemByNum(1)->data, QByteArray("3"));
    QCOMPARE(int(find.result->list->at(1)->templateNo), 1);
    // The base follows the map directory.
    useFiles(QStringLiteral("/nonexistent"));
    MFind lost;
    lost.base = GetGlobalSemBase();
    QVERIFY(!lost.Find(413));
    QVERIFY(!GetObjByGraphId(1000));
}

void TestMapvaultFiles::objectsByGraphId()
{
    // init() has closed the base, and GetObjByGraphId() does not open one by itself.
    QVERIFY(!GetObjByGraphId(1000)); // no base open yet
    open_global_sem_base();
    std::unique_ptr<MSemObject> house(GetObjByGraphId(1002));
    QVERIFY(house);
    QCOMPARE(house->Sem_Id, qint64(402));
    // Street 300 lists graphic ids 1020 and 1021. Asking for the second shows that each id of a
    // multiple link is searchable.
    std::unique_ptr<MSemObject> street(GetObjByGraphId(1021));
    QVERIFY(street);
    QCOMPARE(street->Sem_Id, qint64(300));
    // Graphic object 1005 exists, but no semantic object names it.
    QVERIFY(!GetObjByGraphId(1005));
    // Unknown ids are skipped while order and repeats are kept, so 1003, 4444, 1000, 1003 gives
    // three objects: 1003, 1000, 1003.
    std::unique_ptr<MGraphObjects> gos(GetObjsByGraphId({1003, 4444, 1000, 1003}));
    QVERIFY(gos);
    QCOMPARE(gos->count(), 3);
    QCOMPARE(gos->list->at(0)->Graph_Id, qint64(1003));
    QCOMPARE(gos->list->at(1)->Graph_Id, qint64(1000));
    QCOMPARE(gos->list->at(1)->pointCount, quint16(4));
    QCOMPARE(gos->list->at(1)->points[0], boxX(1000));
    // When nothing is found the result is a null pointer, not an empty list, so callers must test
    // it before use.
    QVERIFY(!GetObjsByGraphId({4444}));
    QVERIFY(!GetObjsByGraphId({}));
}

void TestMapvaultFiles::outgoingWalk()
{
    // 900 links to nothing first, then to two streets; 901 to an unknown Sem_Id.
    MSemObject* a = object(900, 10, "A");
    a->addSem(2, 13, QByteArray());
    a->addSem(1, 1, QByteArray()); // not a link field: not counted
    a->addSem(2, 13, int64s({301, 300}));
    MSemObject* b = object(901, 10, "B");
    b->addSem(2, 13, int64s({555}));
    // writeHandBase() deletes the objects, so `a` and `b` are not to be used below; 900 and 901
    // are read back with Find().
    useFiles(writeHandBase({a, b, object(300, 9, "S"), object(301, 9, "L")}));
    open_global_sem_base();
    std::unique_ptr<MSemObject> first(GetObjByGraphId(0));
    QVERIFY(!first);
    MFind find;
    find.base = GlobalSemBase;
    QVERIFY(find.Find(900) && find.Find(901));
    MSemObject* so = find.result->list->at(0);
    MTemplateField f;
    // The index counts the object's link values. For 900, index 0 is the empty link and index 1
    // the one to two streets, with the name field between them passed over.
    std::unique_ptr<MSemObjs> empty(FindAllOutcomingObjs(so, 0, &f));
    QVERIFY(empty); // an empty link does not end the walk
    // Two kinds of "nothing" have to be told apart: a non-null result without a list means this
    // link leads nowhere, while a null result means the walk is over.
    QVERIFY(!empty->list);
    QCOMPARE(f.name, QString::fromUtf8("Улица"));
    std::unique_ptr<MSemObjs> two(FindAllOutcomingObjs(so, 1, &f));
    QVERIFY(two);
    QCOMPARE(two->count(), 2);
    // The order is that of the link value (301, 300), not of the Sem_Ids.
    QCOMPARE(two->list->at(0)->Sem_Id, qint64(301));
    QCOMPARE(two->list->at(1)->Sem_Id, qint64(300));
    QVERIFY(!FindAllOutcomingObjs(so, 2, &f));
    QVERIFY(!FindAllOutcomingObjs(so, -1, &f));
    // The link of 901 names 555, which is not in the base. It counts as an empty link, not as the
    // end.
    std::unique_ptr<MSemObjs> lost(FindAllOutcomingObjs(find.result->list->at(1), 0, &f));
    QVERIFY(lost && !lost->list);
    MSemObject unknown;
    unknown.templateNo = 77;
    unknown.addSem(2, 13, int64s({300}));
    // Without a known template the fields cannot be recognised as links, so the walk ends at once
    // although Sem_Id 300 exists.
    QVERIFY(!FindAllOutcomingObjs(&unknown, 0, &f));
}

void TestMapvaultFiles::incomingWalk()
{
    for (int version : {2, 1}) {
        MSemObject* mark = object(50, 50, "M");
        MSemObject* note = object(61, 51, "N");
        note->addSem(2, 13, int64s({50}));
        // Links to 49 instead of 50. It must not show up in the walk from mark 50.
        MSemObject* other = object(62, 51, "O");
        other->addSem(2, 13, int64s({49}));
        useFiles(writeHandBase({mark, note, other}, version));
        // The walk needs only Sem_Id and templateNo from its starting object, so a bare one on the
        // stack will do.
        MSemObject so;
        so.Sem_Id = 50;
        so.templateNo = 50;
        // Version 2 keeps the first field disabled: an empty result, and the walk goes on.
        MTemplateField f;
        std::unique_ptr<MSemObjs> first(FindAllIncomingObjs(&so, 0, &f));
        QVERIFY(first);
        QCOMPARE(f.name, QStringLiteral("In0"));
        // Version 1 reads the flag of "In0" back as 1, so note 61 is found there; version 2 keeps
        // it disabled and finds nobody.
        QCOMPARE(first->count(), version == 1 ? 1 : 0);
        std::unique_ptr<MSemObjs> second(FindAllIncomingObjs(&so, 1, &f));
        QVERIFY(second);
        QCOMPARE(second->count(), 1);
        QCOMPARE(second->list->at(0)->Sem_Id, qint64(61));
        QCOMPARE(f.name, QStringLiteral("In1"));
        QVERIFY(!FindAllIncomingObjs(&so, 2, &f));
    }
    // The chain: the houses of a street, and an incoming walk by field name.
    useFiles(m_chainDir.path());
    MSemObject street;
    street.Sem_Id = 301;
    street.templateNo = 9;
    MTemplateField f;
    std::unique_ptr<MSemObjs> houses(FindAllIncomingObjs(&street, 0, &f));
    QVERIFY(houses);
    QCOMPARE(f.name, QString::fromUtf8("Дома"));
    // Houses 410 to 414. The last one counts too, although its graphic object is missing, as the
    // walk goes over semantic links only.
    QCOMPARE(houses->count(), 5);
    QCOMPARE(houses->list->at(1)->FindSemByNum(1)->data, cp("1а"));
    MSemObject root;
    root.Sem_Id = addressRootId();
    root.templateNo = 1;
    // Rows 200 and 201 have the region as their `upper`, yet the root lists both of them through
    // its own field.
    std::unique_ptr<MSemObjs> settlements(find_incoming_by_name(&root, QString::fromUtf8("Населенные пункты")));
    QVERIFY(settlements);
    QCOMPARE(settlements->count(), 2);
    QVERIFY(!find_incoming_by_name(&root, QStringLiteral("none")));
}

void TestMapvaultFiles::objectInfo()
{
    open_global_sem_base();
    std::unique_ptr<MSemObject> house(GetObjByGraphId(1010));
    QVERIFY(house);
    // The text begins with the object's own name and adds the objects it links to, one step up
    // only: the house shows its street but not the settlement.
    QCOMPARE(house->get_Info(), QString::fromUtf8("House: 12|| Улица: Лесная"));
    std::unique_ptr<MSemObject> city(GetObjByGraphId(1029));
    QCOMPARE(city->get_Info(), QString::fromUtf8("Settlement: Липки|| Область: Область|| Корень: Root"));
    MSemObject nameless;
    nameless.templateNo = 10;
    QCOMPARE(nameless.get_Info(), QString());
    MSemObject unknown;
    unknown.templateNo = 77;
    unknown.addSem(1, 1, QByteArray("u"));
    // For an unknown template its number takes the place of the caption.
    QCOMPARE(unknown.get_Info(), QStringLiteral("77: u"));
    set_Base_type(1);
    // The same object gives an empty text once the base type is 1: this method works for map
    // directories only.
    QCOMPARE(house->get_Info(), QString());
}

void TestMapvaultFiles::addressBothBackEnds_data()
{
    QTest::addColumn<QByteArray>("settlement");
    QTest::addColumn<QByteArray>("street");
    QTest::addColumn<QByteArray>("house");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<qint64>>("graph"); // whose box centre is the point; empty: untouched

    using L = QList<qint64>;
    // The codes, as these rows show: 1 a house, 2 a point between two houses, 3 the street, 0
    // nothing found. Here 12 is missing among 10, 11, 15 and 16; the distances are 2, 1, 3 and 4,
    // so houses 10 and 11 give the point.
    QTest::newRow("two nearest numbers") << cp("Липки") << cp("Садовая") << QByteArray("12") << false << 2 << L{1000, 1001};
    QTest::newRow("exact street and house") << cp("Липки") << cp("Садовая ул") << QByteArray("15") << true << 1 << L{1002};
    // House "1а" is taken for 1; "12" also begins with 1 but is another number.
    QTest::newRow("prefix is not a longer number") << cp("Липки") << cp("Лесная") << QByteArray("1") << false << 1 << L{1011};
    // Nearest to 99 are 30 (69 away) and 12 (87 away), so the two neighbours may both lie on the
    // same side.
    QTest::newRow("far number") << cp("Липки") << cp("Лесная") << QByteArray("99") << false << 2 << L{1010, 1012};
    QTest::newRow("empty house gives street") << cp("Липки") << cp("Лесная") << QByteArray() << false << 3 << L{1022};
    QTest::newRow("empty house, exact street") << cp("Липки") << cp("Лесная") << QByteArray() << true << 3 << L{1022};
    // House 7 exists in the chain, but its graphic object 9999 does not. The street stands in for
    // it here, while the exact search in the next row gives nothing.
    QTest::newRow("house without objects gives street") << cp("Липки") << cp("Лесная") << QByteArray("7") << false << 3 << L{1022};
    QTest::newRow("house without objects, exact") << cp("Липки") << cp("Лесная") << QByteArray("7") << true << 0 << L{};
    QTest::newRow("nameless houses give street") << cp("Липки") << cp("Пустая") << QByteArray("4") << false << 3 << L{1023};
    QTest::newRow("street too unlike") << cp("Липки") << cp("Заречная") << QByteArray("1") << false << 0 << L{};
    QTest::newRow("unknown exact street") << cp("Липки") << cp("Заречная") << QByteArray("1") << true << 0 << L{};
    // "Липе" fits "Липецк" and not "Липки", so the search goes to street 310 of the second
    // settlement.
    QTest::newRow("settlement prefix") << cp("Липе") << cp("Садовая") << QByteArray("5") << false << 1 << L{1016};
    QTest::newRow("empty settlement") << QByteArray() << cp("Садовая") << QByteArray("5") << false << 0 << L{};
    QTest::newRow("unknown settlement") << cp("Москва") << cp("Садовая") << QByteArray("5") << false << 0 << L{};
}

void TestMapvaultFiles::addressBothBackEnds()
{
    QFETCH(QByteArray, settlement);
    QFETCH(QByteArray, street);
    QFETCH(QByteArray, house);
    QFETCH(bool, exact);
    QFETCH(int, code);
    QFETCH(QList<qint64>, graph);
    // centre() cannot take an empty list, so rows that expect nothing use the sentinel instead.
    const QPoint expected = graph.isEmpty() ? QPoint(kUntouched, kUntouched) : centre(graph);
    for (int backEnd : {1, 0}) {
        // Dropped for each back end, so that the second answer is not taken from what the first
        // one cached.
        drop_address_caches();
        set_Base_type(backEnd);
        int x = kUntouched, y = kUntouched;
        QCOMPARE(getAddressPointByTexts(settlement.data(), settlement.size(), street.data(), street.size(), house.data(),
                                        house.size(), &x, &y, exact),
                 code);
        QCOMPARE(QPoint(x, y), expected);
    }
}

void TestMapvaultFiles::polygonBothBackEnds()
{
    // Around houses 1000-1003 (Sadovaya) and 1010-1013 (Lesnaya).
    QVector<int> pts{boxX(1000) - 10, kY - 10, boxX(1013) + 10, kY - 10, boxX(1013) + 10, kY + 200, boxX(1000) - 10, kY + 200};
    QStringList files;
    std::unique_ptr<MTemplates> ts(addressFileTemplates());
    QVERIFY(GetSemObjsInfoFromPolygon(pts.data(), 4, ts->FindTemplateByNum(10), &files));
    // Four houses on each of the two streets. Boxes 1004 to 1009 also lie inside, but no semantic
    // object refers to them.
    QCOMPARE(files.size(), 8);
    QCOMPARE(files.first(), QString::fromUtf8("House: 10|| Улица: Садовая ул"));
    QStringList none;
    // The cast picks the overload taking a template pointer; the call further down uses the one
    // taking a template number.
    QVERIFY(!GetSemObjsInfoFromPolygon(pts.data(), 4, static_cast<MTemplate*>(nullptr), &none));
    set_Base_type(1);
    drop_page_caches();
    QStringList base;
    QVERIFY(GetSemObjsInfoFromPolygon(pts.data(), 4, 10, &base));
    QCOMPARE(base.size(), files.size());
    // The same houses, named alike: each line begins with the house's number.
    for (int i = 0; i < files.size(); ++i)
        QCOMPARE(files[i].section(QStringLiteral("||"), 0, 0).section(QLatin1Char(':'), 1).trimmed(),
                 base[i].section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 1).trimmed());
}

void TestMapvaultFiles::generatedTownBothBackEnds()
{
    // A generated town with its addresses: every house found by Graph_Id alike in both.
    TownOptions opt;
    opt.objects = 600;
    opt.spread = 200000;
    opt.centreX = kX + 50000000; // apart from the hand-made chain
    std::unique_ptr<MGraphObjects> town(generateTown(opt));
    for (MGraphObject* o : *town->list)
        o->Graph_Id += 100000;
    const QList<AddressRow> rows = townAddresses(town.get(), 200);
    QTemporaryDir dir;
    QString error;
    QVERIFY2(writeMapDirectory(dir.path(), town.get(), &error), qPrintable(error));
    QVERIFY2(writeAddressSemBase(dir.path(), rows, &error), qPrintable(error));
    QVERIFY2(copyTownToBase(*m_db, town.get(), &error), qPrintable(error));
    QVERIFY2(writeAddresses(*m_db, rows, &error), qPrintable(error));
    useFiles(dir.path());
    open_global_sem_base();
    QList<qint64> ids;
    for (const AddressRow& r : rows)
        ids << r.graphIds;
    // Guards the comparison below: without graphic ids both back ends would agree on nothing.
    QCOMPARE(ids.size(), 200);
    std::unique_ptr<MGraphObjects> files(GetObjsByGraphId(ids));
    // The base type must change between the two reads: the first ran on the files that useFiles()
    // selected, the second runs on the database.
    set_Base_type(1);
    std::unique_ptr<MGraphObjects> base(get_ObjsByGraphId(ids));
    QVERIFY(files && base);
    QCOMPARE(files->count(), base->count());
    // Maps keyed by Graph_Id make the comparison independent of the order in which each back end
    // returns objects. The counts are compared separately, since a map would hide a repeated id.
    QMap<qint64, QVector<int>> a, b;
    for (MGraphObject* o : *files->list)
        a.insert(o->Graph_Id, QVector<int>(o->points, o->points + 2 * o->pointCount));
    for (MGraphObject* o : *base->list)
        b.insert(o->Graph_Id, QVector<int>(o->points, o->points + 2 * o->pointCount));
    QCOMPARE(a, b);
    // The semantic object of each house, alike.
    for (int i = 0; i < rows.size(); i += 17) {
        // Streets and other rows may have no graphic object, and first() needs a list that is not
        // empty.
        if (rows[i].graphIds.isEmpty())
            continue;
        set_Base_type(0);
        std::unique_ptr<MSemObject> f(GetObjByGraphId(rows[i].graphIds.first()));
        set_Base_type(1);
        std::unique_ptr<MSemObject> d(get_SObjByGraphId(rows[i].graphIds.first()));
        QVERIFY(f && d);
        QCOMPARE(f->Sem_Id, d->Sem_Id);
        QCOMPARE(f->FindSemByNum(1)->data, d->FindSemByNum(1)->data);
    }
    // Address search of every tenth house, alike.
    for (int i = 0; i < rows.size(); i += 10) {
        // The step of ten runs over all rows; those that are not houses are passed over.
        if (rows[i].templateNo != 10)
            continue;
        const QByteArray city = QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8("Город 1"));
        QString streetName;
        // A house row knows its street only by Sem_Id, so the name is looked up among the rows.
        for (const AddressRow& r : rows)
            if (r.semId == rows[i].upper)
                streetName = r.name;
        const QByteArray street = QTextCodec::codecForName("Windows-1251")->fromUnicode(streetName);
        // Works for house names within Latin-1; QString::toLatin1() does not keep other
        // characters.
        const QByteArray house = rows[i].name.toLatin1();
        QPoint points[2];
        int codes[2];
        for (int backEnd : {0, 1}) {
            drop_address_caches();
            set_Base_type(backEnd);
            int x = kUntouched, y = kUntouched;
            // The casts only satisfy the function's char* parameters.
            codes[backEnd] = getAddressPointByTexts(const_cast<char*>(city.constData()), city.size(),
                                                    const_cast<char*>(street.constData()), street.size(),
                                                    const_cast<char*>(house.constData()), house.size(), &x, &y, true);
            points[backEnd] = QPoint(x, y);
        }
        QCOMPARE(codes[0], codes[1]);
        // Equal codes alone would also pass if both searches failed, so an exact house hit is
        // demanded.
        QCOMPARE(codes[0], 1);
        QCOMPARE(points[0], points[1]);
    }
}

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestMapvaultFiles)
#include "tst_mapvault_files.moc"
