// Exchange files against the real map base: MIF/MID by template, the semantic objects of a map
// and the links between templates.

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/mapdb.h"
#include "mapstore/formats/osm.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace mapformats;

namespace {

// These give the raw bytes of a number in the machine's own byte order, the layout that addSem
// values are compared in here. The argument's type picks the overload and so the length, which is
// why callers cast: num(qint16(-1)) is two bytes, num(qint32(-1)) four.
QByteArray num(qint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray num(qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray num(qint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }
QByteArray num(double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }

QString s1251(MSem* s)
{
    return s ? s->get_string(cp1251()) : QStringLiteral("<none>");
}

// Both files share a stem in the temporary folder. Each open call closes them first, so one pair
// can go from writing to reading and back within a test.
struct Pair
{
    Pair(const QTemporaryDir& dir, const QString& stem)
        : mif(dir.filePath(stem + ".mif"))
        , mid(dir.filePath(stem + ".mid"))
    {
    }
    // Truncation lets a test reuse the pair for its next case with nothing left over from the last
    // one.
    bool openWrite()
    {
        mif.close();
        mid.close();
        return mif.open(QIODevice::WriteOnly | QIODevice::Truncate) && mid.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
    // Closing flushes what was written, and opening again puts both files at their start; reading
    // before this call could miss buffered data.
    bool reopenRead()
    {
        mif.close();
        mid.close();
        return mif.open(QIODevice::ReadOnly) && mid.open(QIODevice::ReadOnly);
    }
    QFile mif;
    QFile mid;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one database. Rows and
// tables made by one slot are still there for the next, so a slot that needs a known state has to
// set it up itself.
class TestMapformatsDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mifByTemplateRoundTrip_data();
    void mifByTemplateRoundTrip();
    void mifColumnsMustMatch();
    void mapObjectsAndLinksAsMid();
    void vsfWithLinksRoundTrip();
    void vsfChecksAndQuestion();
    void templateTextIntoSecondBase();
    void templateTextFaults();
    void osmLinkTable();

private:
    // Each call returns a new object that the caller owns, so a test may rename fields in one copy
    // without touching another.
    MTemplate* houseTemplate();
    // Kept open from initTestCase to cleanupTestCase.
    std::unique_ptr<TestDatabase> m_db;
    // Holds the exchange files and the log; QTemporaryDir removes them when the test object goes.
    QTemporaryDir m_dir;
};

void TestMapformatsDb::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    // The log goes to the temporary folder because some tests read it back through
    // mapvault_log_path() to check the messages.
    set_mapvault_log_path(m_dir.filePath(QStringLiteral("mapvault_log.txt")));
    // The functions under test are given no connection and work on the active one, so this has to
    // be set before any of them is called.
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (5,'House'),(6,'Street')")));
    // Template 5 has one field for each value type that the round trip tries. Field_Id is unique
    // only within a template: number 1 occurs in both 5 and 6.
    QVERIFY(m_db->exec(QString::fromUtf8("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                                         "(1,5,'Номер дома','text'),(2,5,'Floors','integer'),(3,5,'Area','double precision'),"
                                         "(4,5,'Entrances','smallint'),(5,5,'Living','boolean'),(6,5,'Ids','bigint'),"
                                         "(1,6,'Name','text')")));
}

void TestMapformatsDb::cleanupTestCase()
{
    // The active name is cleared first, so it never names a connection whose database object is
    // already gone.
    set_activeDb(QString());
    m_db.reset();
}

// The fields come from the "Field" table of the active base. The number is set before the read
// because the template is the only thing handed to it.
MTemplate* TestMapformatsDb::houseTemplate()
{
    auto* t = new MTemplate;
    t->number = 5;
    t->name = QStringLiteral("House");
    read_template_fields_postgres(t);
    return t;
}

// Written by write_as_mifs, read by read_mifs into the same template: the same objects, Graph_Ids
// and Sem_Ids, values by type. Each loss the format forces is its own row.
void TestMapformatsDb::mifByTemplateRoundTrip_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");
    // Texts are held as Windows-1251 bytes, the encoding in which s1251 reads them back.
    auto text = [](const QString& s) { return cp1251()->fromUnicode(s); };
    QTest::newRow("text") << 1 << 1 << text("12A") << "12A";
    QTest::newRow("delimiter") << 1 << 1 << text("1,2") << "1,2";
    // The value contains the very characters that separate two quoted columns, so a reader that
    // splits on them without regard to doubled quotes would cut it in two.
    QTest::newRow("quote comma") << 1 << 1 << text("a\",\"b") << "a\",\"b";
    QTest::newRow("quotes") << 1 << 1 << text("\"q\"") << "\"q\"";
    QTest::newRow("tab") << 1 << 1 << text("a\tb") << "a\tb";
    QTest::newRow("Cyrillic") << 1 << 1 << text(QString::fromUtf8("дом Щукина")) << QString::fromUtf8("дом Щукина");
    QTest::newRow("loss: line break") << 1 << 1 << text("a\nb") << "a b";
    QTest::newRow("loss: apostrophe") << 1 << 1 << text("d'Arc") << "d Arc";
    // The arrow is lost here already, in text(): Windows-1251 has the euro sign but no arrow, so
    // the codec puts a question mark in its place.
    QTest::newRow("loss: not in Windows-1251") << 1 << 1 << text(QString::fromUtf8("€→")) << QString::fromUtf8("€?");
    QTest::newRow("loss: empty text") << 1 << 1 << QByteArray() << "<none>";
    QTest::newRow("int max") << 2 << 3 << num(qint32(2147483647)) << "2147483647";
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would have
    // a wider type.
    QTest::newRow("int min") << 2 << 3 << num(qint32(-2147483647 - 1)) << "-2147483648";
    // A power of two is exact in binary, so the text can be compared without a tolerance.
    QTest::newRow("double") << 3 << 12 << num(-0.125) << "-0.125";
    QTest::newRow("int16 -1") << 4 << 4 << num(qint16(-1)) << "-1";
    QTest::newRow("int16 min") << 4 << 4 << num(qint16(-32768)) << "-32768";
    QTest::newRow("bool true") << 5 << 14 << QByteArray(1, 1) << "true";
    QTest::newRow("bool false") << 5 << 14 << QByteArray(1, 0) << "false";
    // Two numbers are packed into one 16-byte value; neither comes back.
    QTest::newRow("loss: bigint has no reader type") << 6 << 13 << (num(qint64(1)) + num(qint64(2))) << "<none>";
}

// One object carries a semantic object and one does not, so both kinds of line stand in the same
// file pair. The semantic object holds just the value of the current row.
void TestMapformatsDb::mifByTemplateRoundTrip()
{
    QFETCH(int, field);
    QFETCH(int, type);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    MGraphObjects gos;
    auto* o = new MGraphObject;
    // Far above 2^53, so the id would lose its low digits if it passed through a double on the
    // way.
    o->Graph_Id = 0x7123456789ABCDEFLL;
    o->type = 2;
    o->parts = 1;
    // Three x, y pairs; setPoints takes the number of points, 3, not of ints, 6. The large
    // coordinates fit an int, but the distance between them, 3600000000, does not.
    const QVector<int> pts = {-1800000000, -900000000, 1800000000, 900000000, 0, 0};
    o->setPoints(pts.constData(), 3);
    MSemObject so;
    // A negative id checks that the sign survives the text form.
    so.Sem_Id = -5;
    so.templateNo = 5;
    so.addSem(quint16(field), quint8(type), value);
    o->sem = &so;
    gos.append(o);
    auto* bare = new MGraphObject; // no semantic object: its id travels quoted
    bare->Graph_Id = 4242;
    bare->type = 7;
    bare->setPoints(pts.constData(), 1);
    gos.append(bare);
    std::unique_ptr<MTemplate> t(houseTemplate());
    Pair p(m_dir, QStringLiteral("rt"));
    QVERIFY(p.openWrite());
    QVERIFY(gos.write_as_mifs(&p.mif, &p.mid, t.get(), nullptr));
    // so is a local that is destroyed before gos, so the object must not go on pointing at it.
    o->sem = nullptr;
    QVERIFY(p.reopenRead());
    std::unique_ptr<MGraphObjects> back(read_mifs(&p.mif, &p.mid, t.get(), nullptr));
    QVERIFY(back);
    QCOMPARE(back->count(), 2);
    // Objects are expected back in the order in which they were written.
    MGraphObject* b = back->list->at(0);
    QCOMPARE(b->Graph_Id, o->Graph_Id);
    QCOMPARE(QVector<int>(b->points, b->points + 6), pts);
    QCOMPARE(back->list->at(1)->Graph_Id, qint64(4242));
    QVERIFY(!back->list->at(1)->sem);
    // Until this call the semantic objects hang on the graphic ones, as mifColumnsMustMatch uses
    // them. Afterwards the caller owns the set and b->sem is null, which the last check confirms.
    std::unique_ptr<MSemObjs> sos(back->take_mif_sobjs());
    if (expected == QLatin1String("<none>")) {
        QVERIFY(!sos); // the only value is lost, so no semantic object
        return;
    }
    QVERIFY(sos);
    QCOMPARE(sos->count(), 1);
    MSemObject* r = sos->list->at(0);
    QCOMPARE(r->Sem_Id, qint64(-5));
    QCOMPARE(int(r->templateNo), 5);
    QCOMPARE(s1251(r->FindSemByNum(field)), expected);
    // The type is compared as well, since equal text could come from a value stored under another
    // type.
    QCOMPARE(int(r->FindSemByNum(field)->type), type);
    QVERIFY(!b->sem);
}

void TestMapformatsDb::mifColumnsMustMatch()
{
    std::unique_ptr<MTemplate> t(houseTemplate());
    Pair p(m_dir, QStringLiteral("cols"));
    QVERIFY(p.openWrite());
    // The header is written by hand to get what the writer would not produce: only some of the
    // template's fields, and an indented name. The numbers in the MID line are quoted, and "77"
    // must still be read as 77.
    p.mif.write("Delimiter \",\"\nColumns 3\nGraph_Id Decimal(20,0)\nSem_Id_From Decimal(20,0)\n  Floors Decimal(10,0)\nData\nPoint 1 2\n");
    p.mid.write("\"77\",\"5\",\"3\"\n");
    QVERIFY(p.reopenRead());
    // Indented column names are taken trimmed; a Sem_Id-like column is not stored.
    std::unique_ptr<MGraphObjects> back(read_mifs(&p.mif, &p.mid, t.get(), nullptr));
    QVERIFY(back);
    MGraphObject* o = back->list->at(0);
    QCOMPARE(o->Graph_Id, qint64(77));
    QVERIFY(o->sem);
    // Only Floors is stored; the 5 under Sem_Id_From is read past.
    QCOMPARE(o->sem->sems->size(), 1);
    QCOMPARE(s1251(o->sem->FindSemByNum(2)), QStringLiteral("3"));
    QVERIFY(p.openWrite());
    // A column that the template does not know makes the whole read fail, rather than being
    // skipped.
    p.mif.write("Columns 1\nNo_Such_Field Char(5)\nData\nPoint 1 2\n");
    QVERIFY(p.reopenRead());
    QVERIFY(!read_mifs(&p.mif, &p.mid, t.get(), nullptr));
    QFile log(mapvault_log_path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The message pins down the cause, as the MID file is empty here and a null result alone would
    // not tell the two apart.
    QVERIFY(log.readAll().contains("field in mif - No_Such_Field. Check it!"));
    // A missing file gives a null result too, not a crash.
    QVERIFY(!read_mifs(nullptr, &p.mid, t.get(), nullptr));
}

void TestMapformatsDb::mapObjectsAndLinksAsMid()
{
    // The table has columns for only two of the template's six fields; the other four must come
    // out as empty columns.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_5\"(\"Sem_Id\" bigint, \"Field_1\" text, \"Field_2\" integer)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_5\" VALUES (30,'c\"d',NULL),(10,'a,b',7),(20,NULL,8),(40,'other map',1)")));
    // Object 40 belongs to map 4 and must not appear in the export of map 3.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (10,3,5),(20,3,5),(30,3,5),(40,4,5)")));
    std::unique_ptr<MTemplate> t(houseTemplate());
    Pair p(m_dir, QStringLiteral("objs"));
    QVERIFY(p.openWrite());
    QVERIFY(write_map_tmplt_objs_as_mid(&p.mif, &p.mid, 3, t.get()));
    QVERIFY(p.reopenRead());
    // Lines are sorted by Sem_Id, though 30 was inserted first. A null text is written as "" and a
    // null number as nothing, and an inner quote is doubled. Every line has seven columns: the id
    // and six fields.
    QCOMPARE(QString::fromLatin1(p.mid.readAll()), QStringLiteral("10,\"a,b\",7,,,,\n20,\"\",8,,,,\n30,\"c\"\"d\",,,,,\n"));
    const QByteArray mif = p.mif.readAll();
    QVERIFY(mif.contains("Columns 7\nSem_Id Decimal(20,0)\n"));
    // There is one "none" for each MID line, which keeps the two files in step although these
    // objects have no geometry.
    QVERIFY(mif.contains("Ids Decimal(20,0)\n\nData\n\nnone\nnone\nnone\n"));
    QVERIFY(p.openWrite());
    // A map without objects of the template gives false, and not even a header is written.
    QVERIFY(!write_map_tmplt_objs_as_mid(&p.mif, &p.mid, 99, t.get()));
    QCOMPARE(p.mif.size(), qint64(0));

    // Links: header in any case, rows of the map's source objects.
    QVERIFY(p.openWrite());
    // The link table does not exist yet at this point. The call fails, but only after the header
    // is written, so the caller is left with a MIF file that is not empty.
    QVERIFY(!write_tmplts_links_as_mid(&p.mif, &p.mid, 3, 5, 6));
    QVERIFY(p.mif.size() > 0);
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_5_6\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")));
    // The link from 40 is left out because its source object is on map 4; the negative target must
    // keep its sign.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_5_6\" VALUES (10,100),(20,-200),(40,400)")));
    QVERIFY(p.openWrite());
    QVERIFY(write_tmplts_links_as_mid(&p.mif, &p.mid, 3, 5, 6));
    QVERIFY(p.reopenRead());
    QList<QList<qint64>> links = read_semsem_links_mif(&p.mid, nullptr);
    // The order of the links is not part of the check, so they are sorted before the comparison.
    std::sort(links.begin(), links.end());
    QCOMPARE(links, (QList<QList<qint64>>{{10, 100}, {20, -200}}));
    // Lines without two numbers are skipped, not read as zeros.
    QVERIFY(p.openWrite());
    // More than two columns is no better than fewer: 7,8,9 is dropped as well, while the quoted
    // "5","6" gives {5, 6}.
    p.mid.write("1,2\nx,3\n4\n\n\"5\",\"6\"\n7,8,9\n");
    QVERIFY(p.reopenRead());
    QCOMPARE(read_semsem_links_mif(&p.mid, nullptr), (QList<QList<qint64>>{{1, 2}, {5, 6}}));
}

namespace {

// Builds a field by hand for templates that are not read from the base. A linked template is given
// only together with kind 2; the tests hand the result to addField and never delete it.
MTemplateField* field(int no, const QString& name, int type, int kind = 1, int linked = 0)
{
    auto* f = new MTemplateField;
    f->fieldNo = quint16(no);
    f->name = name;
    f->valueType = quint8(type);
    f->kind = quint8(kind);
    f->linkedTemplate = quint16(linked);
    return f;
}

} // namespace

// Objects with values, map number, graphic and semantic links written for a file template and
// read back by read_vsf against the base and the old templates.
void TestMapformatsDb::vsfWithLinksRoundTrip()
{
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (6,5)")));
    // An earlier slot may have made this table already, or this slot may run alone, so it is
    // created if needed and then emptied.
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"Sem_Sem_5_6\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")));
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"Sem_Sem_5_6\"")));
    // The link 501 to 601 is stored twice on purpose; it must come back once.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_5_6\" VALUES (501,601),(501,602),(501,601),(502,603)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\"(\"Template_Id\",\"Sem_Id\",\"Graph_Id\") VALUES (5,501,9001),(5,501,9002),(5,502,-9003)")));
    std::unique_ptr<MTemplate> cur(houseTemplate());
    std::unique_ptr<MTemplate> old(houseTemplate());
    // The base has none of these three fields. They are filled not from the objects' values but
    // from the map number passed to the writer, from "Sem_Graph" and from "Sem_Sem_5_6".
    old->addField(field(20, QString::fromUtf8("Номер карты"), 3));
    old->addField(field(21, QString::fromUtf8("Графические ссылки"), 13, 4));
    old->addField(field(22, QStringLiteral("Street"), 13, 2, 6));
    // Sets the type code by field number: field 3 gets 12, field 4 gets 4. The leading 0 is
    // padding, since field numbers start at 1, and the added fields 20 to 22 keep their own types.
    for (MTemplateField* f : *old->fields)
        if (f->fieldNo <= 6)
            f->valueType = quint8(QList<int>{0, 1, 3, 12, 4, 14, 13}[f->fieldNo]);
    MSemObjs sos;
    auto* a = new MSemObject;
    a->Sem_Id = 501;
    a->templateNo = 5;
    a->addSem(1, 1, cp1251()->fromUnicode(QString::fromUtf8("Дом, \"1\"\nкорпус 2")));
    const qint16 minus = -1;
    a->addSem(4, 4, QByteArray(reinterpret_cast<const char*>(&minus), 2));
    // Two numbers in one value form a list, and both have to survive.
    a->addSem(2, 3, num(qint32(2147483647)) + num(qint32(-5)));
    a->addSem(77, 1, "no such field"); // dropped and logged once
    sos.append(a);
    auto* b = new MSemObject;
    b->Sem_Id = 502;
    b->templateNo = 5;
    b->addSem(6, 13, num(qint64(-1)) + num(qint64(9223372036854775807LL)));
    sos.append(b);
    QFile vsf(m_dir.filePath("w.vsf"));
    QVERIFY(vsf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(write_sobjs_as_vsf(&sos, &vsf, 33, cur.get(), old.get(), nullptr));
    vsf.close();
    // The writer changes what it is given: the value of the unknown field is removed from the
    // object itself, and the types in the old template are altered as checked next.
    QVERIFY(!a->FindSemByNum(77));
    for (MTemplateField* f : *old->fields)
        QVERIFY(f->valueType != 4); // int16 fields are written as int32
    QVERIFY(vsf.open(QIODevice::ReadOnly));
    MTemplates base;
    base.append(houseTemplate());
    MTemplates olds;
    // old stays with its unique_ptr, so the list gets copies of the fields. They are taken after
    // the write, when field 4 already has the type that the file was written with.
    auto* oldCopy = new MTemplate;
    oldCopy->number = 5;
    for (MTemplateField* f : *old->fields) {
        auto* c = new MTemplateField;
        c->Copy(f);
        oldCopy->addField(c);
    }
    olds.append(oldCopy);
    QTextStream stream;
    std::unique_ptr<MSemObjs> back(read_vsf(&vsf, &base, &olds, &stream, true, nullptr));
    // Shows the log and the file before the check below ends the test.
    if (!back) {
        QFile log(mapvault_log_path());
        log.open(QIODevice::ReadOnly);
        qWarning() << log.readAll();
        vsf.seek(0);
        qWarning() << vsf.readAll();
    }
    QVERIFY(back);
    QCOMPARE(back->count(), 2);
    MSemObject* ra = back->list->at(0);
    QCOMPARE(ra->Sem_Id, qint64(501));
    QCOMPARE(ra->map, 33);
    QCOMPARE(s1251(ra->FindSemByNum(1)), QString::fromUtf8("Дом, \"1\" корпус 2")); // loss: the line break
    QCOMPARE(ra->FindSemByNum(2)->data, num(qint32(2147483647)) + num(qint32(-5)));  // the whole list
    QCOMPARE(int(ra->FindSemByNum(4)->type), 3);                                       // loss: int16 as int32
    QCOMPARE(ra->FindSemByNum(4)->data, num(qint32(-1)));
    QCOMPARE(back->list->at(1)->FindSemByNum(6)->data, num(qint64(-1)) + num(qint64(9223372036854775807LL)));
    // values() promises no useful order, so the ids are sorted first; the links below are treated
    // the same way.
    QList<qint64> g = back->semGraph->values(501);
    std::sort(g.begin(), g.end());
    QCOMPARE(g, (QList<qint64>{9001, 9002}));
    QCOMPARE(back->semGraph->values(502), (QList<qint64>{-9003}));
    MSemLinks* links = back->find_sem_links(5, 6);
    QVERIFY(links);
    QList<qint64> to = links->links.values(501);
    std::sort(to.begin(), to.end());
    QCOMPARE(to, (QList<qint64>{601, 602})); // each linked object once
    QFile log(mapvault_log_path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll().count("This field will be ignored"), 1);
}

void TestMapformatsDb::vsfChecksAndQuestion()
{
    std::unique_ptr<MTemplate> cur(houseTemplate());
    // Field 1 now has one name in the base and another in the old template and the file, which is
    // what makes read_vsf ask.
    auto* renamed = houseTemplate();
    (*renamed->fields)[0]->name = QStringLiteral("Other name");
    MTemplates olds;
    olds.append(renamed);
    MTemplates base;
    base.append(houseTemplate());
    // A file written for the renamed template: its field 1 name differs from the base's.
    MSemObjs sos;
    // The set carries its own template, so write_unspecified_sobjs_as_vsf is given no other.
    sos.tmplt = new MTemplate;
    sos.tmplt->number = 5;
    sos.tmplt->addField(field(1, QStringLiteral("Other name"), 1));
    auto* so = new MSemObject;
    so->Sem_Id = 1;
    so->addSem(1, 1, "x");
    sos.append(so);
    QFile vsf(m_dir.filePath("q.vsf"));
    QVERIFY(vsf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(write_unspecified_sobjs_as_vsf(&sos, &vsf, nullptr));
    vsf.close();
    for (MTemplateField* f : *renamed->fields)
        f->kind = 1;
    QTextStream stream;
    QVERIFY(vsf.open(QIODevice::ReadOnly));
    QVERIFY(!read_vsf(&vsf, &base, &olds, &stream, true, nullptr)); // no handler: Cancel
    QStringList asked;
    // The handler gets the old name first and the base's name second; returning true accepts the
    // pair and lets the read go on.
    set_vsf_name_question([&](const QString& a, const QString& b) {
        asked << a + "|" + b;
        return true;
    });
    // The same open file is read again with no seek in between, so read_vsf has to start from the
    // beginning by itself.
    std::unique_ptr<MSemObjs> ok(read_vsf(&vsf, &base, &olds, &stream, true, nullptr));
    // The handler is kept outside this function and refers to the local list, so it must be
    // removed before the list goes.
    set_vsf_name_question(nullptr);
    QVERIFY(ok);
    QCOMPARE(asked, (QStringList{QString::fromUtf8("Other name|Номер дома")}));
    QCOMPARE(s1251(ok->list->at(0)->FindSemByNum(1)), QStringLiteral("x"));
    // Without `old` the file's own block decides, with no question.
    std::unique_ptr<MSemObjs> plain(read_vsf(&vsf, &base, nullptr, nullptr, true, nullptr));
    QVERIFY(plain);
    // A template the base lacks.
    MTemplates none;
    QVERIFY(!read_vsf(&vsf, &none, nullptr, nullptr, false, nullptr));
    // Name clash in the writer's check: false, file untouched.
    std::unique_ptr<MTemplate> oldClash(houseTemplate());
    (*oldClash->fields)[1]->name = QStringLiteral("Storeys");
    MSemObjs two;
    auto* s2 = new MSemObject;
    s2->Sem_Id = 2;
    s2->templateNo = 5;
    // The value sits in field 2, the one whose name differs: Floors in the current template,
    // Storeys in the old one.
    s2->addSem(2, 3, num(qint32(3)));
    two.append(s2);
    QFile w(m_dir.filePath("clash.vsf"));
    QVERIFY(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(!write_sobjs_as_vsf(&two, &w, 1, cur.get(), oldClash.get(), nullptr));
    QCOMPARE(w.size(), qint64(0));
}

void TestMapformatsDb::templateTextIntoSecondBase()
{
    // Values unlike the defaults, so that a column lost on the way would show. 4000000000 is above
    // the 32-bit signed limit and checks the width of the date column.
    QVERIFY(m_db->exec(QStringLiteral("UPDATE \"Template\" SET \"Entry_Flag\"=true, \"Key\"=-1, \"DateTime\"=4000000000 WHERE \"Template_Id\"=5")));
    QVERIFY(m_db->exec(QString::fromUtf8("UPDATE \"Template\" SET \"Template_Name\"='Улица\tс табуляцией' WHERE \"Template_Id\"=6")));
    // Removes what earlier slots left, so the file holds exactly the one link that is inserted
    // next.
    QVERIFY(m_db->exec(QStringLiteral("DELETE FROM \"Template_Template\"")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\") "
                                      "VALUES (6,5,false,3)")));
    QFile txt(m_dir.filePath("t.txt"));
    QVERIFY(txt.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(write_tmplts_to_txt(&txt), 1);
    txt.close();
    TestDatabase second(QStringLiteral("second"));
    QVERIFY(second.isOpen());
    // The second base already has template 5 under another name, so the import has to update it,
    // not just insert.
    QVERIFY(second.exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (5,'old name')")));
    // The link 6 to 5 is in the file with order 3 and must replace the 9 here; the link 7 to 5 is
    // not in the file and must stay.
    QVERIFY(second.exec(QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\",\"Order_In_Find\") VALUES (6,5,9),(7,5,1)")));
    // From here the import writes to the second base, while the checks name their database
    // explicitly.
    set_activeDb(second.connectionName());
    QVERIFY(txt.open(QIODevice::ReadOnly));
    QCOMPARE(import_tmplts_from_txt(&txt), 1);
    QCOMPARE(import_tmplts_from_txt(&txt), 1); // twice: updates, no duplicates
    set_activeDb(m_db->connectionName());
    // Folds the table into one ordered string so that two bases compare in a single step.
    // concat_ws skips nulls, so a null column leaves no empty place between the bars.
    const QString tq = QStringLiteral("SELECT string_agg(concat_ws('|',\"Template_Id\",\"Template_Name\",\"Entry_Flag\",\"DateTime\",\"Key\"),';' "
                                      "ORDER BY \"Template_Id\") FROM \"Template\"");
    QString expected = m_db->scalar(tq).toString();
    expected.replace('\t', ' '); // loss: a tab in a text becomes a blank
    QCOMPARE(second.scalar(tq).toString(), expected);
    const QString fq = QStringLiteral("SELECT string_agg(concat_ws('|',\"Template_Id\",\"Field_Id\",\"Field_Name\",\"Field_Type\",\"Field_Role\",\"Visible\"),';' "
                                      "ORDER BY \"Template_Id\",\"Field_Id\") FROM \"Field\"");
    QCOMPARE(second.scalar(fq).toString(), m_db->scalar(fq).toString());
    QCOMPARE(second.scalar(QStringLiteral("SELECT string_agg(concat_ws('|',\"Template_Owner_Id\",\"Template_Id\",\"Visible_In_Find\",\"Order_In_Find\"),';' "
                                          "ORDER BY \"Template_Owner_Id\") FROM \"Template_Template\""))
                 .toString(),
             QStringLiteral("6|5|f|3;7|5|t|1"));
}

void TestMapformatsDb::templateTextFaults()
{
    TestDatabase third(QStringLiteral("third"));
    QVERIFY(third.isOpen());
    set_activeDb(third.connectionName());
    // The file is closed when the lambda returns, so its text is on disk before the caller opens
    // it by name. Each call overwrites the same file.
    auto write = [&](const QByteArray& text) {
        QFile f(m_dir.filePath("f.txt"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return f.fileName();
    };
    // templates is the number of rows in "Template" after the case. All cases run on one base, so
    // it adds up: the last case expects 1 because the case before it stored a template.
    struct Case
    {
        QByteArray text;
        int result;
        int templates;
    };
    // In the second and third cases the template line itself is good, yet the count stays 0: a
    // fault further down keeps the earlier lines from being applied too.
    const QList<Case> cases = {
        {"Date : x\nTime : y\n", 0, 0},                                                  // no "Templates"
        {"Templates\n1\tA\tfalse\t0\t0\nTemplates Links\n", 0, 0},                        // ends before "Fields"
        {"Templates\n1\tA\tfalse\t0\t0\nTemplates Links\nFields\n1\t1\tF\tint; DROP TABLE \"Map\"\tinfo\ttrue\n", 0, 0},
        {"Templates\n1\tA\tfalse\t0\t0\nTemplates Links\nFields\n1\t1\tF\ttext\tinfo\ttrue\n\n", 1, 1}, // the short layout
        {"Templates\nx\tA\tfalse\t0\t0\nTemplates Links\nFields\n", 0, 1},               // a bad line: nothing more applied
    };
    for (const Case& c : cases) {
        QFile f(write(c.text));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(import_tmplts_from_txt(&f), c.result);
        QCOMPARE(third.scalar(QStringLiteral("SELECT count(*) FROM \"Template\"")).toInt(), c.templates);
    }
    // The third case has a DROP TABLE inside a field type; the table still being there shows that
    // this text was not run.
    QVERIFY(table_exists(QStringLiteral("Map")));
    // The older layout inserts only and logs what fails.
    QFile f(write("Templates\n2\tB\ttrue\n2\tdup\tfalse\nTemplates Links\n2\t1\nFields\n1\t2\tG\ttext\tinfo\tfalse\n"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The repeated id 2 does not make the call fail. The first line wins, so the name stays B, and
    // the field after it is still read.
    QCOMPARE(read_tmplts_txt(&f), 1);
    QCOMPARE(third.scalar(QStringLiteral("SELECT \"Template_Name\" FROM \"Template\" WHERE \"Template_Id\"=2")).toString(), QStringLiteral("B"));
    QCOMPARE(third.scalar(QStringLiteral("SELECT count(*) FROM \"Field\" WHERE \"Template_Id\"=2")).toInt(), 1);
    QVERIFY(!read_tmplts_txt(nullptr));
    set_activeDb(m_db->connectionName());
}

void TestMapformatsDb::osmLinkTable()
{
    // Starts without the table, so that the first check reports it missing with -1 and the next
    // call has to create it.
    QVERIFY(m_db->exec(QStringLiteral("DROP TABLE IF EXISTS \"OSM\"")));
    QCOMPARE(osm_table_is_correct(), -1);
    QCOMPARE(check_repair_osm_table(), 1);
    // The second call finds the table in order and returns the same 1, so it can be repeated
    // freely.
    QCOMPARE(check_repair_osm_table(), 1);
    // A live object, a deleted one, and the links of both.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Obj_Page\"(\"Graph_Id\",\"Page_Id\",\"Map_Id\",\"NL\",\"ChangeTime\",\"Del\") VALUES "
                                      "(700,1,1,1,0,false),(701,1,1,1,0,true),(702,1,1,1,0,false)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"OSM\" VALUES ('w',1,700),('w',2,701)")));
    MGraphObjects gos;
    // gos holds the objects; the pointer is returned only so that the checks can name each one.
    // Their Graph_Ids, 11 to 14, stand until a stored object is found.
    auto add = [&](char kind, int id, qint64 graph) {
        auto* o = new MGraphObject;
        o->osmKind = kind;
        o->osmId = id;
        o->Graph_Id = graph;
        gos.append(o);
        return o;
    };
    MGraphObject* live = add('w', 1, 11);
    MGraphObject* dead = add('w', 2, 12);
    MGraphObject* fresh = add('w', 3, 13);
    MGraphObject* none = add('0', 1, 14); // no identity: never looked up
    std::unique_ptr<MGraphObjects> implanted(check_osm_implanted(&gos, nullptr));
    QVERIFY(implanted);
    QCOMPARE(implanted->count(), 1);
    // Only the live object takes over the stored id, 11 becoming 700. The dead one has a link, but
    // to the deleted 701, so it counts as new and keeps 12.
    QCOMPARE(live->Graph_Id, qint64(700));
    QVERIFY(live->implanted && !dead->implanted && !fresh->implanted && !none->implanted);
    QCOMPARE(dead->Graph_Id, qint64(12));
    std::unique_ptr<MGraphObjects> rest(gos.get_osm_not_implanted(&gos));
    // Everything not found remains: dead, fresh and none.
    QCOMPARE(rest->count(), 3);
    implanted->list->clear(); // the objects belong to gos
    rest->list->clear();
    // The caller stored the new objects and marks them; links are upserted, so the one that
    // pointed at a deleted object now points at the new one.
    dead->Graph_Id = 702;
    dead->implanted = true;
    fresh->implanted = true;
    none->implanted = true;
    write_osm_implanted(&gos, nullptr);
    // Link 2 has moved from 701 to 702 and link 3 is new with 13. The object of kind '0' gets no
    // row although it was marked as implanted.
    QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(concat_ws('|',osm_type,osm_id,velt_graph_id),';' ORDER BY osm_id) FROM \"OSM\"")).toString(),
             QStringLiteral("w|1|700;w|2|702;w|3|13"));
    QVERIFY(!check_osm_implanted(nullptr, nullptr));
    // The data-file walk reads the table and writes nothing.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"LargeTables\".\"HugeData\" VALUES (78,'a.pdf','',1)")));
    // This only names a path, so the file would come into being only if the function opened it for
    // writing.
    QFile untouched(m_dir.filePath("untouched"));
    QCOMPARE(write_data_files({1, 2}, &untouched, nullptr), 0);
    QVERIFY(!untouched.exists());
}

// The Q_OBJECT class is declared in this .cpp, so the moc output is included below for its slots
// to be found.
QTEST_MAIN(TestMapformatsDb)
#include "tst_mapformats_db.moc"
