// The change journal and change records on the real database: journal rows, object states, the
// semantic forms, state records with and without the server routine, the exact parser (a record
// that does not parse applies nothing), batching in maccept, the map dump, and the exchange of a
// generated map from one base to a second one and back.

#include "mapstore/exchange/mapexchange.h"
#include "mapstore/testing/mapgen.h"
#include "testsupport/testdb.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {

// Squares drawn near this point fall well inside the map's extent, because prepare() sets that
// extent 3000000 units to each side of it.
constexpr int kX = 375912345;
constexpr int kY = 557512345;

// Builds an axis-aligned square on layer 10, map 1, with its lowest corner at (x, y). The caller
// owns the raw pointer, so tests put it in a unique_ptr or append it to an object list.
MGraphObject* square(qint64 id, int x, int y, int d, int changeTime = 1000, int scale = 1)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->type = 2;
    o->layer = 10;
    o->map = 1;
    o->scale = quint8(scale);
    o->parts = 1;
    o->changeTime = changeTime;
    const QVector<int> xy{x, y, x + d, y, x + d, y + d, x, y + d};
    // The count is in points, not integers: 4 points read 8 values from the array. The first
    // corner is not repeated at the end.
    o->setPoints(xy.constData(), 4);
    return o;
}

// Gives the streamed form of a graphic object, which journal codes 2 and 3 carry as their body
// here. No stream version is set, unlike in journalRecord(), so the default of the linked Qt
// applies.
QByteArray graphicBytes(MGraphObject* o)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << o;
    return b;
}

// The semantic counterpart of graphicBytes(). Codes 4 and 5 use it as their body; code 4 also
// takes the variant form from to_byte_array().
QByteArray semBytes(MSemObject* o)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << o;
    return b;
}

// Packs one journal row the way accept() and maccept() read it. The fixed head takes 4+4+8+8+1+4 =
// 29 bytes, then comes the body with its own 32-bit length. The leading sync value is 1 for a
// normal record and 0 for one that maccept() passes over; a state record has -1 in this place.
QByteArray journalRecord(qint32 t, qint64 key, qint64 user, int code, int map, const QByteArray& body, qint32 sync = 1)
{
    QByteArray r;
    QDataStream s(&r, QIODevice::WriteOnly);
    // The version is pinned so that the record layout does not follow the Qt the test is built
    // with.
    s.setVersion(QDataStream::Qt_4_7);
    s << sync << t << key << user << qint8(code) << qint32(map) << body;
    return r;
}

// Body of code 6: semantic id, then its template. The 16 bytes are also half of what a link record
// needs, which recordsRefused_data() uses for a short body.
QByteArray ids2(qint64 a, qint64 b)
{
    QByteArray r;
    QDataStream s(&r, QIODevice::WriteOnly);
    s << a << b;
    return r;
}

// Body of codes 7 and 8: an object and its template, then the linked object and its template.
// House 90 linked to street 50 is (90, 9, 50, 5).
QByteArray ids4(qint64 a, qint64 b, qint64 c, qint64 d)
{
    QByteArray r;
    QDataStream s(&r, QIODevice::WriteOnly);
    s << a << b << c << d;
    return r;
}

QByteArray text1251(const QString& s)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(s);
}

// Copies the value in the machine's own byte order, which is how semantic values are held in
// memory. QDataStream would write big-endian by default, so the two must not be mixed when
// building or comparing field data.
template <typename T>
QByteArray raw(T v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), sizeof v);
}

// A street of template 5 with a value of every kind.
MSemObject* street(qint64 id, const QString& name, qint16 lanes, quint32 changeTime = 2000)
{
    auto* so = new MSemObject;
    so->Sem_Id = id;
    so->templateNo = 5;
    so->map = 1;
    so->changeTime = changeTime;
    so->addSem(1, 1, text1251(name));
    so->addSem(2, 4, raw<qint16>(lanes));
    so->addSem(3, 12, raw<double>(12.5 + double(id % 7)));
    so->addSem(4, 14, QByteArray(1, char(id % 2)));
    so->addSem(5, 13, raw<qint64>(id * 1000003LL));
    so->addSem(6, 3, raw<qint32>(qint32(-id)));
    return so;
}

// Only one text field, as template 9 has in prepare(). A change time of 2000 is the default that
// semanticStateRecords() later expects in the record.
MSemObject* house(qint64 id, const QString& number, quint32 changeTime = 2000)
{
    auto* so = new MSemObject;
    so->Sem_Id = id;
    so->templateNo = 9;
    so->map = 1;
    so->changeTime = changeTime;
    so->addSem(1, 1, text1251(number));
    return so;
}

// Reads the log afresh at each call, so a check sees what was written up to that moment. A file
// that cannot be opened gives an empty string.
QString logText(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

// Each test gets a new base A from init() and loses it in cleanup(), so tests and data rows share
// no rows. The library works on one active base held in global state; use() switches it, while the
// helpers that take a TestDatabase say which base they read.
class TestMapexchangeJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void journalRows();
    void objectState();
    void semanticForms();
    void stateRecords_data();
    void stateRecords();
    void semanticStateRecords();
    void serverReplyChecked_data();
    void serverReplyChecked();
    void recordsRefused_data();
    void recordsRefused();
    void acceptCodes();
    void macceptBatches();
    void dumpOrder();
    void exchange_data();
    void exchange();

private:
    void use(TestDatabase* db);
    void prepare(TestDatabase& db);
    QStringList snapshot(TestDatabase& db, bool withJournal);
    QMap<qint64, QByteArray> stateHashes(TestDatabase& db, const QList<qint64>& graphIds, const QList<qint64>& semIds);
    // Runs on base A whichever base is active, so checks on base B have to call its scalar()
    // directly.
    int count(const QString& sql) { return m_a->scalar(sql).toInt(); }
    std::unique_ptr<TestDatabase> m_a;
    // Set only by exchange(); in the other tests it stays null and its reset in cleanup() does
    // nothing.
    std::unique_ptr<TestDatabase> m_b;
    // Lives as long as the test object, so the logs of different test functions lie side by side
    // under different names.
    QTemporaryDir m_dir;
    QString m_log;
};

// Order matters: the base must exist before prepare() fills it, and use() comes last so that
// templates and pages are read from the filled base.
void TestMapexchangeJournal::init()
{
    SKIP_WITHOUT_TEST_DB();
    m_a.reset(new TestDatabase(QStringLiteral("base_a")));
    REQUIRE_TEST_DB(*m_a);
    m_log = m_dir.filePath(QStringLiteral("log_%1.txt").arg(QTest::currentTestFunction()));
    // The rows of a data-driven test share one function name and so one log path. Without the
    // removal, text logged by an earlier row could satisfy a check in a later one.
    QFile::remove(m_log);
    set_mapvault_log_path(m_log);
    set_Base_type(1);
    prepare(*m_a);
    use(m_a.get());
}

// The global state is cleared before the databases go, so that no cached page, template set or
// active connection name outlives the base it came from.
void TestMapexchangeJournal::cleanup()
{
    drop_page_caches();
    delete global_tmplts;
    global_tmplts = nullptr;
    set_activeDb(QString());
    m_b.reset();
    m_a.reset();
}

// Makes a base the one the library calls work on. Page caches and templates are global and hold
// data of the previous base, so both are dropped first; otherwise a read after the switch could
// return rows of the other base.
void TestMapexchangeJournal::use(TestDatabase* db)
{
    drop_page_caches();
    delete global_tmplts;
    // The pointer is deleted again by the next use() or by cleanup(), so it must be null here and
    // not dangling.
    global_tmplts = nullptr;
    set_activeDb(db->connectionName());
}

// Templates 5 (street) and 9 (house, linking to streets), the layers and the map.
void TestMapexchangeJournal::prepare(TestDatabase& db)
{
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (5,'Street'),(9,'House')")));
    // Field numbers start again within each template, so field 1 exists for both. The types must
    // fit the kinds that street() and house() write, for example smallint for kind 4 and boolean
    // for kind 14.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                                   "(1,5,'Name','text'),(2,5,'Lanes','smallint'),(3,5,'Length','double precision'),"
                                   "(4,5,'Lit','boolean'),(5,5,'Code','bigint'),(6,5,'Rank','integer'),(1,9,'Number','text')")));
    // Streets own houses. Links between the two are then found in the table Sem_Sem_9_5, the
    // linked template first and its owner second.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (5,9)")));
    // Layers that are already present keep their own row, so the insert works whether or not the
    // new base comes with some of them.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\") VALUES "
                                   "(10,1,'Houses',2),(20,2,'Streets',1),(30,3,'Areas',2),(40,4,'Signs',3) ON CONFLICT DO NOTHING")));
    // With the constants above, X runs from 372912345 to 378912345 and Y from 554512345 to
    // 560512345.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Map\"(\"Map_Id\",\"Map_Name\",\"Min_X\",\"Min_Y\",\"Max_X\",\"Max_Y\") VALUES "
                                   "(1,'Town',%1,%2,%3,%4)")
                        .arg(kX - 3000000)
                        .arg(kY - 3000000)
                        .arg(kX + 3000000)
                        .arg(kY + 3000000)));
}

void TestMapexchangeJournal::journalRows()
{
    QVERIFY(write_trace(100, 7, 3, 4, 1, QByteArray()));
    // The explicit length of 3 is needed: a byte array built from the bare literal would stop at
    // the leading zero byte. The data must come back unaltered, including the bytes above 0x7f.
    QVERIFY(write_trace(100, 8, 3, 4, 1, QByteArray("\0\xff\x80", 3)));
    // Time 100 with key 7 is already in the journal, so the second write has to fail and leave a
    // log line, even though its body differs.
    QVERIFY(!write_trace(100, 7, 3, 4, 1, QByteArray("x")));
    QVERIFY(logText(m_log).contains(QStringLiteral("write_trace(int i_t,qint64 isf_change_id")));
    QCOMPARE(m_a->scalar(QStringLiteral("SELECT \"Data\" FROM \"LargeTables\".\"ChangesOut\" WHERE \"Time_key\"=8")).toByteArray(),
             QByteArray("\0\xff\x80", 3));
    QCOMPARE(m_a->scalar(QStringLiteral("SELECT length(\"Data\") FROM \"LargeTables\".\"ChangesOut\" WHERE \"Time_key\"=7")).toInt(), 0);
}

void TestMapexchangeJournal::objectState()
{
    // Object 1 is live and object 2 is deleted, each with its own time, so a swapped answer would
    // show.
    QVERIFY(m_a->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\",\"ChangeTime\",\"Del\") VALUES "
                                     "(1,1,5,11,false),(2,1,9,22,true)")));
    qint64 tmpl = -1;
    int t = -1;
    // The result has three values: 0 for no row, -1 for a live object and 1 for a deleted one.
    // Without a row the outputs keep what the caller put in, hence the -1 start values.
    QCOMPARE(sem_obj_is_deleted(3, &tmpl, &t), 0);
    QCOMPARE(tmpl, -1LL);
    QCOMPARE(sem_obj_is_deleted(1, &tmpl, &t), -1);
    QCOMPARE(tmpl, 5LL);
    QCOMPARE(t, 11);
    // Either output may be null when the caller needs only the state.
    QCOMPARE(sem_obj_is_deleted(2, nullptr, nullptr), 1);
    QVERIFY(write_so_changetime_pg(2, 99));
    QVERIFY(write_so_changetime_pg(77, 99)); // no row: nothing, still true
    QCOMPARE(sem_obj_is_deleted(2, nullptr, &t), 1);
    QCOMPARE(t, 99);

    // Page 200 is inserted before page 100 and the two rows disagree on both state and time. Only
    // a lookup ordered by page gives live with time 40; taking the first inserted row would give
    // deleted with time 50.
    QVERIFY(m_a->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\",\"Del\") VALUES "
                                     "(5,200,1,10,50,true),(5,100,1,10,40,false)")));
    t = -1;
    QVERIFY(!graph_obj_is_deleted(5, &t)); // first row by page
    QCOMPARE(t, 40);
    // An object with no page rows counts as not deleted, so false here does not prove that the
    // object exists.
    QVERIFY(!graph_obj_is_deleted(6, &t));
    QVERIFY(write_go_changetime_pg(5, 60));
    // The new time goes to both page rows of the object, not just to the one that
    // graph_obj_is_deleted() reads.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"ChangeTime\"=60")), 2);
}

void TestMapexchangeJournal::semanticForms()
{
    MSemObject so;
    so.Sem_Id = -5;
    // Above the signed 16-bit range: read through a qint16 it would come back as -536.
    so.templateNo = 65000;
    so.map = -2;
    so.addSem(1, 1, text1251(QStringLiteral("Тверская 'ул'")));
    // The two forms treat this value differently. The variant form gives it as unsigned, 65536 - 1
    // = 65535, while the stream form keeps the two bytes as they are.
    so.addSem(2, 4, raw<qint16>(-1));
    // A boolean byte of 2, neither 0 nor 1; the variant form must give false for it.
    so.addSem(3, 14, QByteArray(1, 2));
    so.addSem(4, 13, raw<qint64>(-9));
    so.addSem(5, 2, QByteArray("ab"));
    so.addSem(6, 15, raw<qint64>(77));

    // Variant form.
    QDataStream v(so.to_byte_array());
    // The head of the variant form is three 64-bit numbers followed by a 32-bit field count. After
    // it come pairs of field number and QVariant, in the order the fields were added.
    qint64 id, tmpl, map, field;
    qint32 n;
    v >> id >> tmpl >> map >> n;
    QCOMPARE(id, -5LL);
    QCOMPARE(tmpl, 65000LL);
    QCOMPARE(map, -2LL);
    QCOMPARE(n, 6);
    QVariant value;
    v >> field >> value;
    QCOMPARE(value.toString(), QStringLiteral("Тверская 'ул'"));
    v >> field >> value;
    QCOMPARE(value, QVariant(65535));
    v >> field >> value;
    QCOMPARE(value, QVariant(false));
    v >> field >> value;
    QCOMPARE(value, QVariant(qlonglong(-9)));

    // Stream form round trip (a byte-string value carries no bytes in it).
    const QByteArray bytes = semBytes(&so);
    MSemObject back;
    QDataStream r(bytes);
    r >> &back;
    QCOMPARE(r.status(), QDataStream::Ok);
    // Reading must use up the bytes exactly. A leftover would mean that writer and reader disagree
    // on the layout, which the parser further down refuses.
    QVERIFY(r.atEnd());
    QCOMPARE(back.Sem_Id, -5LL);
    QCOMPARE(int(back.templateNo), 65000);
    QCOMPARE(back.map, -2);
    QCOMPARE(back.sems->size(), 6);
    QCOMPARE(back.FindSemByNum(1)->data, so.FindSemByNum(1)->data);
    QCOMPARE(back.FindSemByNum(2)->data, raw<qint16>(-1));
    QCOMPARE(back.FindSemByNum(6)->data, raw<qint64>(77));
    // The field itself survives and is counted among the six; only its bytes are missing.
    QVERIFY(back.FindSemByNum(5)->data.isEmpty());
    // The parser is exact in both directions: the full body passes, while one byte more or one
    // byte less is refused.
    QVERIFY(change_body_parses(4, bytes));
    QVERIFY(!change_body_parses(4, bytes + "x"));
    QVERIFY(!change_body_parses(4, bytes.left(bytes.size() - 1)));
}

// Each row names a storage situation for one object. The kind steers both the set-up and the
// expected result in stateRecords().
void TestMapexchangeJournal::stateRecords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("present") << "present";
    QTest::newRow("deleted") << "deleted";
    QTest::newRow("absent") << "absent";
    QTest::newRow("two pages") << "two pages";
    QTest::newRow("flag 0x02 before a copy") << "dropped";
    QTest::newRow("flag 0x02 only") << "dropped only";
}

// Builds the same state record twice, first with the server routines present and then by the
// library alone, and requires equal bytes, hash and time. After that the record is taken apart to
// check its content.
void TestMapexchangeJournal::stateRecords()
{
    QFETCH(QString, kind);
    MGraphObjects gos;
    gos.append(square(1, kX, kY, 100, 1111));
    gos.append(square(2, kX + 300, kY, 100, 1112));
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    QVERIFY(m_a->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=42 WHERE \"Graph_Id\"=1")));
    QVERIFY(m_a->exec(QStringLiteral("INSERT INTO \"Links_GObj\" VALUES (1,900),(1,901)")));
    // Taken before the set-up changes anything, so that a second page can be placed ahead of it
    // and the original row can still be removed by id.
    const qint64 firstPage = m_a->scalar(QStringLiteral("SELECT \"Page_Id\" FROM \"Obj_Page\" WHERE \"Graph_Id\"=1")).toLongLong();
    qint64 id = 1;
    if (kind == QLatin1String("deleted")) {
        QVERIFY(erase_with_time(&gos, nullptr, nullptr, 1500));
    } else if (kind == QLatin1String("absent")) {
        // No row was written for this id, so neither way has anything to report.
        id = 77;
    } else if (kind != QLatin1String("present")) {
        // A second page of another level holding object 1 (first by page id), dropped or whole.
        std::unique_ptr<MGraphObject> copy(square(1, kX, kY, 100, 1111, 3));
        mapcodec::PageWriter w;
        const bool dropped = kind.startsWith(QLatin1String("dropped"));
        QVERIFY(w.add(copy->layer, 1, 1111, 1, 0, nullptr, 0, copy->points, copy->pointCount));
        // Marks the object's record as dropped inside the page while its Obj_Page row stays.
        // Readers must then skip the record and go on to the next page that holds the object.
        if (dropped)
            w.cat[19] = char(w.cat[19] | 0x02); // the record's flag byte
        const qint64 second = make_page_id(1, 1, 0, 0);
        // The added page must sort first. Otherwise the original page would be read first and
        // neither the choice between copies nor the skipping of a dropped record would be tested.
        QVERIFY(second < firstPage);
        QVERIFY(m_a->exec(QStringLiteral("INSERT INTO \"GraphPage\" VALUES (?,?,?)"), {second, w.cat, w.pnt}));
        // The user has to be given here, because the earlier update to 42 ran before this row
        // existed.
        QVERIFY(m_a->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\",\"User\") "
                                         "VALUES (1,?,1,10,1111,42)"),
                          {second}));
        // Without the original row, the dropped record is the only trace left of the object, so no
        // state can be built from it.
        if (kind == QLatin1String("dropped only"))
            QVERIFY(m_a->exec(QStringLiteral("DELETE FROM \"Obj_Page\" WHERE \"Graph_Id\"=1 AND \"Page_Id\"=?"), {firstPage}));
    }
    QByteArray withRecord, withHash;
    int withTime = -7;
    const int withResult = get_obj_byte_array_for_new_sync('g', id, &withRecord, &withHash, &withTime);
    // With both routines gone, the next call has to build the record in the library.
    QVERIFY(m_a->exec(QStringLiteral("DROP FUNCTION spi_get_gobj_byte_array(bigint)")));
    QVERIFY(m_a->exec(QStringLiteral("DROP FUNCTION spi_get_gobjs_in_bytearray(text)")));
    // Pages read by the first call must not serve the second, or the library would not read the
    // base itself.
    drop_page_caches();
    QByteArray libRecord, libHash;
    int libTime = -7;
    const int libResult = get_obj_byte_array_for_new_sync('g', id, &libRecord, &libHash, &libTime);
    if (kind == QLatin1String("absent") || kind == QLatin1String("dropped only")) {
        // No state record either way: the routine answers empty (0), the library finds nothing (-1).
        QCOMPARE(libResult, -1);
        QVERIFY(withResult == 0 || withResult == -1);
        return;
    }
    QCOMPARE(withResult, 1);
    QCOMPARE(libResult, 1);
    QCOMPARE(withRecord.toHex(), libRecord.toHex());
    QCOMPARE(withHash, libHash);
    QCOMPARE(withTime, libTime);
    ChangeRecord r;
    QVERIFY(parse_change_record(libRecord, &r));
    QCOMPARE(r.objectId, id);
    if (kind == QLatin1String("deleted")) {
        // Code 12 is the state of a deleted graphic object. It has no body, so the hash is taken
        // over id and time instead, 8 + 4 = 12 bytes, and still changes when the deletion time
        // does.
        QCOMPARE(int(r.operation), 12);
        QCOMPARE(r.changeTime, 1500);
        QVERIFY(r.body.isEmpty());
        QByteArray twelve;
        QDataStream s(&twelve, QIODevice::WriteOnly);
        s << id << qint32(1500);
        QCOMPARE(libHash, QCryptographicHash::hash(twelve, QCryptographicHash::Md5));
        return;
    }
    // Code 13 is the state of a present graphic object, and its hash covers the whole body. A
    // changed user or group therefore changes the hash just as a moved point does.
    QCOMPARE(int(r.operation), 13);
    QCOMPARE(libHash, QCryptographicHash::hash(r.body, QCryptographicHash::Md5));
    QDataStream b(r.body);
    qint64 user;
    MGraphObject o;
    QList<qint64> groups;
    // The body holds the user, the object and then its groups, in this order.
    b >> user >> &o >> groups;
    QCOMPARE(user, 42LL);
    QCOMPARE(o.Graph_Id, 1LL);
    QCOMPARE(o.changeTime, 1111);
    QCOMPARE(groups, QList<qint64>({900, 901}));
    // Tells which page the object was taken from. With two whole copies the lower page id wins and
    // its scale is 1; a dropped record is passed over, so the scale is that of the original page.
    QCOMPARE(int(o.scale), kind == QLatin1String("two pages") ? 1 : int(get_Scale(firstPage)));
    // Built twice: the same bytes.
    QByteArray again, againHash;
    QCOMPARE(get_obj_byte_array_for_new_sync('g', id, &again, &againHash, &libTime), 1);
    QCOMPARE(again, libRecord);
}

void TestMapexchangeJournal::semanticStateRecords()
{
    MSemObjs sos;
    sos.append(street(50, QStringLiteral("Main"), 2));
    sos.append(house(90, QStringLiteral("1a")));
    QCOMPARE(write_sem_objs(&sos, nullptr, false), 2);
    QVERIFY(m_a->exec(QStringLiteral("UPDATE \"Sem_Map\" SET \"User\"=8 WHERE \"Sem_Id\"=90")));
    // The first two arguments are the owner template and the linked template, but each pair names
    // the house first and the street second.
    write_semsem_links(5, 9, {{90, 50}}, true, nullptr);
    // The graphic ids are given in descending order on purpose; the record is expected to list
    // them as 1001, 1002. A fixed order keeps the hash independent of how the links were inserted.
    write_graph_sem_links({{9, 1002, 90}, {9, 1001, 90}}, nullptr);

    QByteArray rec, hash;
    int t = 0;
    QCOMPARE(get_obj_byte_array_for_new_sync('s', 90, &rec, &hash, &t), 1);
    ChangeRecord r;
    QVERIFY(parse_change_record(rec, &r));
    QCOMPARE(int(r.operation), 15);
    QCOMPARE(t, 2000);
    QDataStream b(r.body);
    qint64 user;
    qint32 ct;
    MSemObject so;
    QList<qint64> links, graphs;
    // The body of code 15 has the user, the change time, the object, the semantic links and the
    // graphic links. The semantic links are one flat list of template and id, so a single link to
    // street 50 reads as 5, 50.
    b >> user >> ct >> &so >> links >> graphs;
    QCOMPARE(user, 8LL);
    QCOMPARE(ct, 2000);
    QCOMPARE(links, QList<qint64>({5, 50}));
    QCOMPARE(graphs, QList<qint64>({1001, 1002}));
    QCOMPARE(hash, QCryptographicHash::hash(r.body, QCryptographicHash::Md5));

    // A street without links: two empty lists at the end.
    QByteArray plain;
    QCOMPARE(get_obj_byte_array_for_new_sync('s', 50, &plain, &hash, &t), 1);
    QVERIFY(parse_change_record(plain, &r));
    // An empty list is written as its 32-bit count alone, so two of them make eight zero bytes.
    QVERIFY(r.body.endsWith(QByteArray(8, '\0')));

    QVERIFY(erase_sem_objs_with_time(&sos, nullptr, 3000));
    QByteArray del, delHash;
    QCOMPARE(get_obj_byte_array_for_new_sync('s', 90, &del, &delHash, &t), 1);
    QVERIFY(parse_change_record(del, &r));
    QCOMPARE(int(r.operation), 14);
    QCOMPARE(r.changeTime, 3000);
    // A deleted semantic object, code 14, keeps an eight-byte body, whereas code 12 for a graphic
    // object has none.
    QCOMPARE(r.body.size(), 8);
    QVERIFY(logText(m_log).contains(QStringLiteral("byte array Num of operation = 14")));
    QByteArray none, noneHash;
    // The failures have their own codes: -2 for a semantic object that is not there and -3 for an
    // unknown kind letter.
    QCOMPARE(get_obj_byte_array_for_new_sync('s', 12345, &none, &noneHash, &t), -2);
    QCOMPARE(get_obj_byte_array_for_new_sync('x', 1, &none, &noneHash, &t), -3);
    QByteArray body;
    // The lower-level call numbers its results differently: an unknown kind is -1 and a missing
    // object is 0.
    QCOMPARE(get_obj_byte_array('x', 1, &body, &t), -1);
    QCOMPARE(get_obj_byte_array('g', 12345, &body, &t), 0);
}

// Replies are hex so that single bytes can be cut off. An empty reply is a valid answer meaning no
// object (0), a deleted object needs just five bytes, and a present one needs a longer head with
// two lengths in it.
void TestMapexchangeJournal::serverReplyChecked_data()
{
    QTest::addColumn<QString>("reply"); // hex
    QTest::addColumn<int>("result");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("four bytes") << "01000000" << -1;
    QTest::newRow("deleted, five bytes") << "01e8030000" << 1;
    QTest::newRow("present, short head") << "00e803000000" << -1;
    // Read as a signed 32-bit number, ffffffff is -1. Adding such a length to a position would
    // move it backwards, so it has to be refused before use.
    QTest::newRow("negative length") << ("00e8030000ffffffff00000000" + QString(32, QLatin1Char('0'))) << -1;
    // With the low byte first, the lengths are 0x14 = 20 and 0x08 = 8. Together they ask for 28
    // bytes while only 16 follow, so the reply must be refused without reading beyond its end.
    QTest::newRow("lengths past the end") << ("00e80300001400000008000000" + QString(32, QLatin1Char('0'))) << -1;
}

void TestMapexchangeJournal::serverReplyChecked()
{
    QFETCH(QString, reply);
    QFETCH(int, result);
    // Puts a routine with a constant answer in place of the real one. Name, argument name and
    // return type stay the same, because PostgreSQL does not let OR REPLACE change them.
    QVERIFY(m_a->exec(QStringLiteral("CREATE OR REPLACE FUNCTION spi_get_gobj_byte_array(gid bigint) RETURNS bytea LANGUAGE sql "
                                     "AS $$ SELECT '\\x%1'::bytea $$")
                          .arg(reply)));
    QByteArray rec, hash("unchanged");
    int t = 0;
    QCOMPARE(get_obj_byte_array_for_new_sync_by_dll(5, &rec, &hash, &t), result);
    // For no object as well as for a bad reply, the caller's hash must stay as it was, so a
    // half-read reply cannot pass for a result.
    if (result < 1)
        QCOMPARE(hash, QByteArray("unchanged"));
    // Only a malformed reply is logged; a missing object (0) is a normal answer.
    if (result < 0)
        QVERIFY(logText(m_log).contains(QStringLiteral("get_obj_byte_array_for_new_sync_by_dll")));
}

void TestMapexchangeJournal::recordsRefused_data()
{
    QTest::addColumn<QByteArray>("record");
    MGraphObject o;
    std::unique_ptr<MGraphObject> sq(square(1, kX, kY, 100));
    const QByteArray good = journalRecord(10, 1, 0, 3, 1, graphicBytes(sq.get()));
    // Ten bytes hold the sync value, the time and two of the eight key bytes.
    QTest::newRow("cut header") << good.left(10);
    // The body's length prefix stays as written, so it promises three bytes more than the record
    // has.
    QTest::newRow("cut body") << good.left(good.size() - 3);
    QTest::newRow("trailing bytes") << good + "zz";
    // Here the outer record is consistent, since the length prefix counts the extra byte. Only a
    // parse of the body itself, up to its end, can find it.
    QTest::newRow("body with trailing bytes") << journalRecord(10, 1, 0, 3, 1, graphicBytes(sq.get()) + "z");
    // A link needs four ids, 32 bytes, and this body has two.
    QTest::newRow("links body short") << journalRecord(10, 1, 0, 7, 1, ids2(1, 2));
    QTest::newRow("code 4 neither form") << journalRecord(10, 1, 0, 4, 1, QByteArray("\x01\x02\x03", 3));
    QByteArray hugeList;
    QDataStream s(&hugeList, QIODevice::WriteOnly);
    // The list claims 2147483647 entries and nothing follows. The count has to be held against the
    // remaining bytes before a reader makes room for that many entries.
    s << qint64(1) << qint64(5) << quint32(0x7fffffff);
    QTest::newRow("list count past the end") << journalRecord(10, 1, 0, 9, 1, hugeList);
    QByteArray state;
    QDataStream st(&state, QIODevice::WriteOnly);
    st.setVersion(QDataStream::Qt_4_7);
    // The state head is complete and correct; the fault is the extra body, which a deletion of a
    // graphic object may not have.
    st << qint32(-1) << qint64(1) << qint8(12) << qint32(5) << QByteArray("x");
    QTest::newRow("code 12 with a body") << state;
}

void TestMapexchangeJournal::recordsRefused()
{
    QFETCH(QByteArray, record);
    // A refused record leaves no mark in the base: neither a journal row nor an object. A journal
    // row alone would already do harm, since a corrected record with the same key would then be
    // skipped as known.
    QVERIFY(!accept(record));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")), 0);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Obj_Page\"")), 0);
    QVERIFY(logText(m_log).contains(QStringLiteral("does not parse")));
    // maccept stops at it: the record after it is not applied.
    std::unique_ptr<MGraphObject> sq(square(2, kX, kY, 100));
    // This record is valid and has its own key and object, so its absence afterwards shows that
    // the list was abandoned at the bad one.
    QByteArray next = journalRecord(11, 2, 0, 3, 1, graphicBytes(sq.get()));
    QList<QByteArray*> list{&record, &next};
    QVERIFY(!maccept(&list));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Obj_Page\"")), 0);
}

void TestMapexchangeJournal::acceptCodes()
{
    // Code 0: nothing applied, journalled once; a second time is skipped.
    const QByteArray zero = journalRecord(5, 1, 3, 0, 1, QByteArray());
    QVERIFY(accept(zero));
    QVERIFY(accept(zero));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")), 1);
    // Code 4 of an older dump's variant form: read as such, values kept; change time 0 takes the header's.
    std::unique_ptr<MSemObject> st(street(50, QStringLiteral("Арбат"), -1, 0));
    // The variant form carries lanes -1 as 65535, as semanticForms() shows. Reading it back must
    // give the two bytes of -1 again and not refuse the number as too large for a smallint.
    QVERIFY(accept(journalRecord(777, 2, 3, 4, 1, st->to_byte_array())));
    std::unique_ptr<MSemObject> back(find_whole_so_by_id_only(50));
    QVERIFY(back);
    QCOMPARE(back->FindSemByNum(1)->data, text1251(QStringLiteral("Арбат")));
    QCOMPARE(back->FindSemByNum(2)->data, raw<qint16>(-1));
    // The object was sent with change time 0, so the 777 can only come from the record's header.
    QCOMPARE(int(back->changeTime), 777);
    // Code 7 twice adds one row; code 8 removes it.
    std::unique_ptr<MSemObject> h(house(90, QStringLiteral("7")));
    QVERIFY(accept(journalRecord(778, 3, 3, 4, 1, semBytes(h.get()))));
    QVERIFY(accept(journalRecord(779, 4, 3, 7, 1, ids4(90, 9, 50, 5))));
    // The key is new, so the record is not skipped as known; the link itself must be recognised as
    // present. The record is still journalled and counts in the total at the end.
    QVERIFY(accept(journalRecord(780, 5, 3, 7, 1, ids4(90, 9, 50, 5))));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\"")), 1);
    QVERIFY(accept(journalRecord(781, 6, 3, 8, 1, ids4(90, 9, 50, 5))));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\"")), 0);
    // Code 10 moves the object to another map.
    QByteArray ten;
    QDataStream s(&ten, QIODevice::WriteOnly);
    // The body of code 10 is the object's id and the new map number, the latter only 32 bits wide.
    s << qint64(90) << qint32(4);
    QVERIFY(accept(journalRecord(782, 7, 3, 10, 1, ten)));
    QCOMPARE(count(QStringLiteral("SELECT \"Map_Id\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=90")), 4);
    // Code 11 with three link values: one link; the odd value is ignored.
    QByteArray eleven;
    QDataStream e(&eleven, QIODevice::WriteOnly);
    // Code 11 carries a whole object with its links: semantic links as pairs of template and id,
    // then graphic ids. In 5, 50, 5 the last value has no partner, so only the link to street 50
    // is made.
    e << h.get() << QList<qint64>{5, 50, 5} << QList<qint64>{1001};
    QVERIFY(accept(journalRecord(783, 8, 3, 11, 1, eleven)));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Sem_9_5\"")), 1);
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Graph\" WHERE \"Sem_Id\"=90")), 1);
    // Code 6 erases; a state record 14 with the same time changes nothing, another time moves it.
    QVERIFY(accept(journalRecord(784, 9, 3, 6, 1, ids2(90, 9))));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Sem_Map\" WHERE \"Sem_Id\"=90 AND \"Del\"")), 1);
    const int stored = count(QStringLiteral("SELECT \"ChangeTime\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=90"));
    QByteArray rec, hash;
    int t = 0;
    // The state is read from the same base, so accepting it brings the time that is already stored
    // and has to be a no-op.
    QCOMPARE(get_obj_byte_array_for_new_sync('s', 90, &rec, &hash, &t), 1);
    QVERIFY(accept(rec));
    QCOMPARE(count(QStringLiteral("SELECT \"ChangeTime\" FROM \"Sem_Map\" WHERE \"Sem_Id\"=90")), stored);
    // The nine rows are code 0 once and the eight records with keys 2 to 9. The repeated code 0
    // and the state record add none.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")), 9); // state records not journalled
}

void TestMapexchangeJournal::macceptBatches()
{
    // Objects a and a2 are two versions of object 1, the later one moved by 50, so the first
    // coordinate tells which version ended up in the base.
    std::unique_ptr<MGraphObject> a(square(1, kX, kY, 100, 1000)), a2(square(1, kX + 50, kY, 100, 1001)),
        b(square(2, kX + 300, kY, 100, 1000));
    QByteArray r1 = journalRecord(10, 1, 0, 3, 1, graphicBytes(a.get()));
    QByteArray r2 = journalRecord(11, 2, 0, 3, 1, graphicBytes(b.get()));
    QByteArray r3 = journalRecord(12, 3, 0, 3, 1, graphicBytes(a2.get())); // a later version of 1
    QByteArray zero = journalRecord(13, 4, 0, 0, 1, QByteArray(), 0);   // sync 0: skipped
    // A state record between them: 2 deleted elsewhere at time 500, applied after 1 and 2 are written.
    QByteArray state;
    QDataStream st(&state, QIODevice::WriteOnly);
    st.setVersion(QDataStream::Qt_4_7);
    // No body is written at all, not even a length; a deletion state may end right after its time.
    st << qint32(-1) << qint64(2) << qint8(12) << qint32(500);
    // The order is the point of the test. The state record needs object 2 written before it is
    // applied, and the later version must replace the first. The second r1 must be skipped as
    // known, or object 1 would go back to kX.
    QList<QByteArray*> list{&r1, &r2, &state, &r3, &r1, &zero};
    QVERIFY(maccept(&list));
    std::unique_ptr<MGraphObjects> one(get_ObjsByGraphId({1}));
    QVERIFY(one);
    QCOMPARE(one->list->first()->points[0], kX + 50);
    // Time 500 is lower than the object's own 1000, and the deletion is applied all the same.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"Obj_Page\" WHERE \"Graph_Id\"=2 AND \"Del\" AND \"ChangeTime\"=500")), 1);
    // Only r1, r2 and r3 are journalled. The state record, the repeated r1 and the record with
    // sync 0 leave no row.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")), 3);
    QVERIFY(logText(m_log).contains(QStringLiteral("maccept started")));
    QList<QByteArray*> empty;
    QVERIFY(maccept(&empty));
}

void TestMapexchangeJournal::dumpOrder()
{
    MSemObjs sos;
    sos.append(street(50, QStringLiteral("Main"), 2));
    sos.append(house(90, QStringLiteral("1")));
    sos.append(house(91, QStringLiteral("2")));
    QCOMPARE(write_sem_objs(&sos, nullptr, false), 3);
    write_semsem_links(5, 9, {{90, 50}, {91, 50}}, true, nullptr);
    write_graph_sem_links({{9, 1, 90}, {9, 2, 90}}, nullptr);
    MGraphObjects gos;
    gos.append(square(1, kX, kY, 100));
    gos.append(square(2, kX + 300, kY, 100, 1000, 2));
    QCOMPARE(write_graph_objs(&gos, nullptr), 2);
    // The dump has to create the journal table itself, together with its three indexes, when there
    // is none.
    QVERIFY(m_a->exec(QStringLiteral("DROP TABLE \"LargeTables\".\"ChangesOut\"")));
    QVERIFY(dump_map_to_log(1, nullptr));
    QSqlQuery q(m_a->db());
    QVERIFY(q.exec(QStringLiteral("SELECT \"Operation\" FROM \"LargeTables\".\"ChangesOut\" ORDER BY \"Id\"")));
    QList<int> codes;
    while (q.next())
        codes << q.value(0).toInt();
    // Objects come before the links that refer to them, so a replay in this order finds both ends.
    // Three semantic objects give 4, two house links give 7, the two graphic ids of house 90 go
    // into a single 9, and the two squares give 3.
    QCOMPARE(codes, QList<int>({4, 4, 4, 7, 7, 9, 3, 3}));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname='LargeTables' AND tablename='ChangesOut'")), 3);
    QVERIFY(dump_map_to_log(1, nullptr));
    // A second dump adds to the first instead of replacing it, and the keys go on without repeats:
    // 2 * 8 = 16.
    QCOMPARE(count(QStringLiteral("SELECT count(DISTINCT \"Time_key\") FROM \"LargeTables\".\"ChangesOut\"")), 16);
    // A failing journal write undoes the dump.
    QVERIFY(m_a->exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                     "IF NEW.\"Operation\" = 3 THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$")));
    QVERIFY(m_a->exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"LargeTables\".\"ChangesOut\" FOR EACH ROW "
                                     "EXECUTE FUNCTION refuse()")));
    QVERIFY(!dump_map_to_log(1, nullptr));
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")), 16);
    // The indexes must be there after the failure too, so whatever the dump does to them has to be
    // undone along with the rows.
    QCOMPARE(count(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname='LargeTables' AND tablename='ChangesOut'")), 3);
}

// Every exchanged table as text, sorted; objects per Graph_Id with their page.
QStringList TestMapexchangeJournal::snapshot(TestDatabase& db, bool withJournal)
{
    QStringList out;
    QSqlQuery q(db.db());
    // The fixed tables come first; the rest are looked up by name, since value and link tables
    // depend on the templates. The underscore is escaped in the patterns because LIKE would
    // otherwise let it match any character.
    QStringList tables{QStringLiteral("Obj_Page"), QStringLiteral("Sem_Map"), QStringLiteral("Sem_Graph"), QStringLiteral("Links_GObj")};
    q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema='public' AND "
                          "(table_name LIKE 'Data\\_%' OR table_name LIKE 'Sem\\_Sem\\_%') ORDER BY 1"));
    while (q.next())
        tables << q.value(0).toString();
    // The inner quotes close the schema name and open the table name, so the quoting in the query
    // below yields a schema-qualified name.
    if (withJournal)
        tables << QStringLiteral("LargeTables\".\"ChangesOut");
    for (const QString& t : tables) {
        QSqlQuery r(db.db());
        // The user of a deleted object does not travel: no state record of a deletion carries one.
        QString cols = QStringLiteral("x::text");
        // The row's Id is left out of the compared columns, so the comparison rests on what a
        // journal record carries and not on local numbering.
        if (t.contains(QLatin1String("ChangesOut")))
            cols = QStringLiteral("(x.\"Time_unix\",x.\"Time_key\",x.\"User\",x.\"Operation\",x.\"MapNum\",x.\"Data\")::text");
        else if (t == QLatin1String("Obj_Page"))
            cols = QStringLiteral("(x.\"Graph_Id\",x.\"Page_Id\",x.\"Map_Id\",x.\"NL\",x.\"ChangeTime\",CASE WHEN x.\"Del\" THEN NULL "
                                  "ELSE x.\"User\" END,x.\"Del\")::text");
        else if (t == QLatin1String("Sem_Map"))
            cols = QStringLiteral("(x.\"Sem_Id\",x.\"Map_Id\",CASE WHEN x.\"Del\" THEN NULL ELSE x.\"User\" END,x.\"ChangeTime\",x.\"Del\","
                                  "x.\"Template\")::text");
        // Sorting by the row's text makes the result independent of insertion order, which differs
        // between a base that was edited and one that was filled from a journal.
        r.exec(QStringLiteral("SELECT %1 FROM \"%2\" x ORDER BY 1").arg(cols, t));
        QStringList rows;
        while (r.next())
            rows << r.value(0).toString();
        out << t + QStringLiteral(": ") + rows.join(QLatin1Char('|'));
    }
    // Pages are compared by the objects decoded from them and not by their raw bytes, so two bases
    // may pack the same objects differently and still count as equal.
    QSqlQuery p(db.db());
    p.exec(QStringLiteral("SELECT \"Page_Id\",\"Cat\",\"Pnt\" FROM \"GraphPage\""));
    QMap<qint64, QString> objects;
    while (p.next()) {
        MGraphPage page(p.value(0).toLongLong());
        page.cat = p.value(1).toByteArray();
        page.pnt = p.value(2).toByteArray();
        page.FillList(nullptr, nullptr);
        if (page.objects && page.objects->list)
            for (MGraphObject* o : *page.objects->list)
                objects[o->Graph_Id] += QString::number(page.page_id) + QLatin1Char(':') + QString::fromLatin1(graphicBytes(o).toHex()) + QLatin1Char(' ');
    }
    // The map is ordered by id, so the lines come out in the same order for both bases.
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        out << QString::number(it.key()) + QStringLiteral(" on ") + it.value();
    return out;
}

// Has a side effect: the given base becomes the active one and stays so. A caller that goes on
// with the other base must call use() again.
QMap<qint64, QByteArray> TestMapexchangeJournal::stateHashes(TestDatabase& db, const QList<qint64>& graphIds, const QList<qint64>& semIds)
{
    use(&db);
    QMap<qint64, QByteArray> out;
    for (qint64 id : graphIds) {
        QByteArray rec, hash;
        int t = 0;
        // Objects without a state record are left out of the map, so an object missing in one base
        // shows as a missing key when the maps are compared.
        if (get_obj_byte_array_for_new_sync('g', id, &rec, &hash, &t) == 1)
            out.insert(id, hash);
    }
    for (qint64 id : semIds) {
        QByteArray rec, hash;
        int t = 0;
        // Semantic ids are stored negated, so that a graphic and a semantic object with the same
        // number do not overwrite each other.
        if (get_obj_byte_array_for_new_sync('s', id, &rec, &hash, &t) == 1)
            out.insert(-id, hash);
    }
    return out;
}

void TestMapexchangeJournal::exchange_data()
{
    QTest::addColumn<bool>("routines");
    QTest::newRow("with the server routines") << true;
    QTest::newRow("without them") << false;
}

// Fills base A, dumps and edits it, replays its journal and state records into an empty base B,
// and compares the two. Then both journals are replayed where they are already known, which must
// change nothing.
void TestMapexchangeJournal::exchange()
{
    QFETCH(bool, routines);
    m_b.reset(new TestDatabase(QStringLiteral("base_b")));
    REQUIRE_TEST_DB(*m_b);
    prepare(*m_b);
    if (!routines)
        for (TestDatabase* db : {m_a.get(), m_b.get()}) {
            QVERIFY(db->exec(QStringLiteral("DROP FUNCTION spi_get_gobj_byte_array(bigint)")));
            QVERIFY(db->exec(QStringLiteral("DROP FUNCTION spi_get_gobjs_in_bytearray(text)")));
        }

    // Base A: a generated town on map 1, streets and houses with links, groups and users.
    TownOptions opt;
    opt.objects = 240;
    opt.spread = 1500000;
    std::unique_ptr<MGraphObjects> town(generateTown(opt));
    QList<qint64> houses;
    for (MGraphObject* o : *town->list) {
        o->map = 1;
        // Later steps pick houses by position up to houses[31], so the town must bring at least 32
        // objects on layer 10.
        if (o->layer == 10)
            houses << o->Graph_Id;
    }
    QString error;
    QVERIFY2(copyTownToBase(*m_a, town.get(), &error), qPrintable(error));
    use(m_a.get());
    MSemObjs sos;
    for (int i = 0; i < 5; ++i)
        sos.append(street(100 + i, QStringLiteral("Улица %1, \"дом\"").arg(i), qint16(i - 1)));
    for (int i = 0; i < 12; ++i)
        sos.append(house(200 + i, QString::number(i + 1)));
    QCOMPARE(write_sem_objs(&sos, nullptr, false), 17);
    QList<QList<long long>> pairs, triples;
    for (int i = 0; i < 12; ++i) {
        // Twelve houses are spread over five streets: i = 7 links house 207 to street 100 + 2 =
        // 102.
        pairs << QList<long long>{200 + i, 100 + i % 5};
        triples << QList<long long>{9, houses[i], 200 + i};
    }
    // House 200 gets a second graphic object, so one house carries a list of more than one id.
    triples << QList<long long>{9, houses[12], 200};
    write_semsem_links(5, 9, pairs, true, nullptr);
    write_graph_sem_links(triples, nullptr);
    for (int i = 0; i < 6; ++i)
        write_graph_group(houses[i], 7000 + i % 2);
    // The first house already has group 7000 from the loop, so this gives one object with two
    // groups.
    QVERIFY(m_a->exec(QStringLiteral("INSERT INTO \"Links_GObj\" VALUES (%1,7005)").arg(houses[0])));
    // Users are set directly in the tables and include 0. They reach the other base through the
    // state records, whose bodies carry the user and, for graphic objects, the groups.
    QVERIFY(m_a->exec(QStringLiteral("UPDATE \"Sem_Map\" SET \"User\"=\"Sem_Id\" % 3")));
    QVERIFY(m_a->exec(QStringLiteral("UPDATE \"Obj_Page\" SET \"User\"=\"Graph_Id\" % 5")));

    // The dump, then edits as the editing tool makes them: each change applied, then journalled.
    QVERIFY(dump_map_to_log(1, nullptr));
    // Time and key are raised before use, so the first edit is journalled with time 1700000001 and
    // key 2. An object changed just before a journal() call therefore takes t + 1 as its change
    // time to match its own record.
    qint32 t = 1700000000;
    qint64 key = 1;
    auto journal = [&](int code, const QByteArray& body) { QVERIFY(write_trace(++t, ++key, 5, code, 1, body)); };
    {
        std::unique_ptr<MGraphObjects> moved(get_ObjsByGraphId({houses[20]}));
        QVERIFY(moved);
        MGraphObject* o = moved->list->first();
        // Coordinates are stored as x, y pairs, so the even positions move the object along X
        // only.
        for (int k = 0; k < o->pointCount; ++k)
            o->points[2 * k] += 100;
        o->changeTime = t + 1;
        // The stored version is erased before the moved one is written. The object list stays
        // usable after erase(), which the write and the journal record below rely on.
        erase(moved.get(), nullptr, nullptr);
        QCOMPARE(write_graph_objs(moved.get(), nullptr), 1);
        journal(3, graphicBytes(o));
    }
    {
        std::unique_ptr<MGraphObjects> gone(get_ObjsByGraphId({houses[21]}));
        QVERIFY(erase(gone.get(), nullptr, nullptr));
        // A code 2 record carries the whole erased object, not only its id, so it has to be taken
        // from the list that was read before the erase.
        journal(2, graphicBytes(gone->list->first()));
    }
    {
        std::unique_ptr<MSemObject> so(street(101, QStringLiteral("Новая"), 4, quint32(t + 1)));
        QVERIFY(update_sem_obj(so.get()));
        journal(5, semBytes(so.get()));
    }
    {
        std::unique_ptr<MSemObjs> one(new MSemObjs);
        one->append(house(211, QStringLiteral("12")));
        QVERIFY(erase_sem_objs(one.get(), nullptr));
        journal(6, ids2(211, 9));
    }
    // House 205 already belongs to street 100, so this gives it a second street. The removal below
    // takes away the only street of house 201.
    write_semsem_links(5, 9, {{205, 104}}, true, nullptr);
    journal(7, ids4(205, 9, 104, 5));
    erase_semsem_links(5, 9, {{201, 101}}, nullptr);
    journal(8, ids4(201, 9, 101, 5));
    {
        // Replaces the graphic links of house 202 as a whole: houses[2] goes and the two new ones
        // come. The record likewise holds the complete new list.
        QVERIFY(rewrite_semgraph_links(202, 9, {houses[30], houses[31]}));
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        s << qint64(202) << qint64(9) << QList<qint64>{houses[30], houses[31]};
        journal(9, b);
    }
    {
        std::unique_ptr<MSemObjs> fresh(new MSemObjs);
        fresh->append(house(300, QStringLiteral("new"), quint32(t + 1)));
        // House 300 is not in the base yet; erasing it still has to succeed, as the editing
        // sequence is erase first and write afterwards.
        QVERIFY(erase_sem_objs(fresh.get(), nullptr));
        QCOMPARE(write_sem_objs(fresh.get(), nullptr, true), 1);
        journal(4, semBytes(fresh->list->first()));
    }

    // Every journal row of A, as journal records.
    QList<QByteArray> records;
    {
        QSqlQuery q(m_a->db());
        QVERIFY(q.exec(QStringLiteral("SELECT \"Time_unix\",\"Time_key\",\"User\",\"Operation\",\"MapNum\",\"Data\" "
                                      "FROM \"LargeTables\".\"ChangesOut\" ORDER BY \"Id\"")));
        while (q.next())
            records << journalRecord(q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toInt(),
                                     q.value(4).toInt(), q.value(5).toByteArray());
    }
    // Guards against a journal that is empty or cut short, with which the comparisons below would
    // prove little.
    QVERIFY(records.size() > 250);
    // Then the state records of every object of A.
    QList<qint64> graphIds, semIds;
    {
        QSqlQuery q(m_a->db());
        // An object can have a row for each page that holds it, hence DISTINCT. Deleted objects
        // are included, as their state has to travel too.
        q.exec(QStringLiteral("SELECT DISTINCT \"Graph_Id\" FROM \"Obj_Page\" ORDER BY 1"));
        while (q.next())
            graphIds << q.value(0).toLongLong();
        q.exec(QStringLiteral("SELECT DISTINCT \"Sem_Id\" FROM \"Sem_Map\" ORDER BY 1"));
        while (q.next())
            semIds << q.value(0).toLongLong();
    }
    QList<QByteArray> states;
    for (qint64 id : graphIds) {
        QByteArray rec, hash;
        int ct = 0;
        QCOMPARE(get_obj_byte_array_for_new_sync('g', id, &rec, &hash, &ct), 1);
        states << rec;
    }
    for (qint64 id : semIds) {
        QByteArray rec, hash;
        int ct = 0;
        QCOMPARE(get_obj_byte_array_for_new_sync('s', id, &rec, &hash, &ct), 1);
        states << rec;
    }
    // Taken after the last edit and before B becomes active. The journal is left out because its
    // rows are counted separately further down.
    const QStringList a = snapshot(*m_a, false);
    const QMap<qint64, QByteArray> aHashes = stateHashes(*m_a, graphIds, semIds);

    // Into B.
    use(m_b.get());
    QList<QByteArray*> list;
    // The list holds pointers into records, so records must not be changed while list is in use;
    // it is used again for the second replay.
    for (QByteArray& r : records)
        list << &r;
    QVERIFY(maccept(&list));
    QList<QByteArray*> stateList;
    for (QByteArray& r : states)
        stateList << &r;
    // The states go in after the journal. They bring what the journal records lack, such as users
    // and groups, and leave no journal rows of their own.
    QVERIFY(maccept(&stateList));
    const QStringList b = snapshot(*m_b, false);
    // On a difference both snapshots are saved to the temporary directory with one table row per
    // line, so they can be compared with a diff tool. The check below still fails the test.
    if (a != b) {
        QFile fa(QDir::temp().filePath(QStringLiteral("exchange_a.txt"))), fb(QDir::temp().filePath(QStringLiteral("exchange_b.txt")));
        fa.open(QIODevice::WriteOnly);
        fb.open(QIODevice::WriteOnly);
        fa.write(a.join(QLatin1Char('\n')).replace(QLatin1Char('|'), QLatin1Char('\n')).toUtf8());
        fb.write(b.join(QLatin1Char('\n')).replace(QLatin1Char('|'), QLatin1Char('\n')).toUtf8());
    }
    // value() gives an empty string past the end, so snapshots of different length fail at the
    // first surplus line instead of reading out of range.
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        QCOMPARE(b.value(i), a.value(i));
    QCOMPARE(stateHashes(*m_b, graphIds, semIds), aHashes);
    // Each record has left exactly one row in B, and the state records have added none.
    QCOMPARE(m_b->scalar(QStringLiteral("SELECT count(*) FROM \"LargeTables\".\"ChangesOut\"")).toInt(), records.size());

    // The same list again changes nothing.
    const QStringList bWhole = snapshot(*m_b, true);
    use(m_b.get());
    QVERIFY(maccept(&list));
    QCOMPARE(snapshot(*m_b, true), bWhole);

    // B's journal back to A changes nothing either.
    QList<QByteArray> back;
    {
        QSqlQuery q(m_b->db());
        QVERIFY(q.exec(QStringLiteral("SELECT \"Time_unix\",\"Time_key\",\"User\",\"Operation\",\"MapNum\",\"Data\" "
                                      "FROM \"LargeTables\".\"ChangesOut\" ORDER BY \"Id\"")));
        // The rows return with the time and key they had in A, which lets A recognise them as
        // already known.
        while (q.next())
            back << journalRecord(q.value(0).toInt(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toInt(),
                                  q.value(4).toInt(), q.value(5).toByteArray());
    }
    // Both snapshots of A include its journal, so neither an object nor a journal row may change
    // when its own records come back.
    const QStringList aWhole = snapshot(*m_a, true);
    use(m_a.get());
    QList<QByteArray*> backList;
    for (QByteArray& r : back)
        backList << &r;
    QVERIFY(maccept(&backList));
    QCOMPARE(snapshot(*m_a, true), aWhole);
    // The log covers the whole test on both bases, so an operation that logged a failure without
    // returning false would be noticed here.
    QVERIFY(!logText(m_log).contains(QStringLiteral("has failed")));
}

QTEST_MAIN(TestMapexchangeJournal)
#include "tst_mapexchange_journal.moc"
