// Exchange files against the real map base: MIF/MID by template, the semantic objects of a map
// and the links between templates.

#include "mapstore/formats/formatio.h"
#include "mapstore/formats/mapformats.h"
#include "mapstore/mapdb.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace mapformats;

namespace {

QByteArray num(qint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray num(qint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray num(qint64 v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }
QByteArray num(double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }

QString s1251(MSem* s)
{
    return s ? s->get_string(cp1251()) : QStringLiteral("<none>");
}

struct Pair
{
    Pair(const QTemporaryDir& dir, const QString& stem)
        : mif(dir.filePath(stem + ".mif"))
        , mid(dir.filePath(stem + ".mid"))
    {
    }
    bool openWrite()
    {
        mif.close();
        mid.close();
        return mif.open(QIODevice::WriteOnly | QIODevice::Truncate) && mid.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }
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

private:
    MTemplate* houseTemplate();
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;
};

void TestMapformatsDb::initTestCase()
{
    SKIP_WITHOUT_TEST_DB();
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_mapvault_log_path(m_dir.filePath(QStringLiteral("mapvault_log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\") VALUES (5,'House'),(6,'Street')")));
    QVERIFY(m_db->exec(QString::fromUtf8("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                                         "(1,5,'Номер дома','text'),(2,5,'Floors','integer'),(3,5,'Area','double precision'),"
                                         "(4,5,'Entrances','smallint'),(5,5,'Living','boolean'),(6,5,'Ids','bigint'),"
                                         "(1,6,'Name','text')")));
}

void TestMapformatsDb::cleanupTestCase()
{
    set_activeDb(QString());
    m_db.reset();
}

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
    auto text = [](const QString& s) { return cp1251()->fromUnicode(s); };
    QTest::newRow("text") << 1 << 1 << text("12A") << "12A";
    QTest::newRow("delimiter") << 1 << 1 << text("1,2") << "1,2";
    QTest::newRow("quote comma") << 1 << 1 << text("a\",\"b") << "a\",\"b";
    QTest::newRow("quotes") << 1 << 1 << text("\"q\"") << "\"q\"";
    QTest::newRow("tab") << 1 << 1 << text("a\tb") << "a\tb";
    QTest::newRow("Cyrillic") << 1 << 1 << text(QString::fromUtf8("дом Щукина")) << QString::fromUtf8("дом Щукина");
    QTest::newRow("loss: line break") << 1 << 1 << text("a\nb") << "a b";
    QTest::newRow("loss: apostrophe") << 1 << 1 << text("d'Arc") << "d Arc";
    QTest::newRow("loss: not in Windows-1251") << 1 << 1 << text(QString::fromUtf8("€→")) << QString::fromUtf8("€?");
    QTest::newRow("loss: empty text") << 1 << 1 << QByteArray() << "<none>";
    QTest::newRow("int max") << 2 << 3 << num(qint32(2147483647)) << "2147483647";
    QTest::newRow("int min") << 2 << 3 << num(qint32(-2147483647 - 1)) << "-2147483648";
    QTest::newRow("double") << 3 << 12 << num(-0.125) << "-0.125";
    QTest::newRow("int16 -1") << 4 << 4 << num(qint16(-1)) << "-1";
    QTest::newRow("int16 min") << 4 << 4 << num(qint16(-32768)) << "-32768";
    QTest::newRow("bool true") << 5 << 14 << QByteArray(1, 1) << "true";
    QTest::newRow("bool false") << 5 << 14 << QByteArray(1, 0) << "false";
    QTest::newRow("loss: bigint has no reader type") << 6 << 13 << (num(qint64(1)) + num(qint64(2))) << "<none>";
}

void TestMapformatsDb::mifByTemplateRoundTrip()
{
    QFETCH(int, field);
    QFETCH(int, type);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);
    MGraphObjects gos;
    auto* o = new MGraphObject;
    o->Graph_Id = 0x7123456789ABCDEFLL;
    o->type = 2;
    o->parts = 1;
    const QVector<int> pts = {-1800000000, -900000000, 1800000000, 900000000, 0, 0};
    o->setPoints(pts.constData(), 3);
    MSemObject so;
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
    o->sem = nullptr;
    QVERIFY(p.reopenRead());
    std::unique_ptr<MGraphObjects> back(read_mifs(&p.mif, &p.mid, t.get(), nullptr));
    QVERIFY(back);
    QCOMPARE(back->count(), 2);
    MGraphObject* b = back->list->at(0);
    QCOMPARE(b->Graph_Id, o->Graph_Id);
    QCOMPARE(QVector<int>(b->points, b->points + 6), pts);
    QCOMPARE(back->list->at(1)->Graph_Id, qint64(4242));
    QVERIFY(!back->list->at(1)->sem);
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
    QCOMPARE(int(r->FindSemByNum(field)->type), type);
    QVERIFY(!b->sem);
}

void TestMapformatsDb::mifColumnsMustMatch()
{
    std::unique_ptr<MTemplate> t(houseTemplate());
    Pair p(m_dir, QStringLiteral("cols"));
    QVERIFY(p.openWrite());
    p.mif.write("Delimiter \",\"\nColumns 3\nGraph_Id Decimal(20,0)\nSem_Id_From Decimal(20,0)\n  Floors Decimal(10,0)\nData\nPoint 1 2\n");
    p.mid.write("\"77\",\"5\",\"3\"\n");
    QVERIFY(p.reopenRead());
    // Indented column names are taken trimmed; a Sem_Id-like column is not stored.
    std::unique_ptr<MGraphObjects> back(read_mifs(&p.mif, &p.mid, t.get(), nullptr));
    QVERIFY(back);
    MGraphObject* o = back->list->at(0);
    QCOMPARE(o->Graph_Id, qint64(77));
    QVERIFY(o->sem);
    QCOMPARE(o->sem->sems->size(), 1);
    QCOMPARE(s1251(o->sem->FindSemByNum(2)), QStringLiteral("3"));
    delete o->sem;
    QVERIFY(p.openWrite());
    p.mif.write("Columns 1\nNo_Such_Field Char(5)\nData\nPoint 1 2\n");
    QVERIFY(p.reopenRead());
    QVERIFY(!read_mifs(&p.mif, &p.mid, t.get(), nullptr));
    QFile log(mapvault_log_path());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("field in mif - No_Such_Field. Check it!"));
    QVERIFY(!read_mifs(nullptr, &p.mid, t.get(), nullptr));
}

void TestMapformatsDb::mapObjectsAndLinksAsMid()
{
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Data_5\"(\"Sem_Id\" bigint, \"Field_1\" text, \"Field_2\" integer)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_5\" VALUES (30,'c\"d',NULL),(10,'a,b',7),(20,NULL,8),(40,'other map',1)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (10,3,5),(20,3,5),(30,3,5),(40,4,5)")));
    std::unique_ptr<MTemplate> t(houseTemplate());
    Pair p(m_dir, QStringLiteral("objs"));
    QVERIFY(p.openWrite());
    QVERIFY(write_map_tmplt_objs_as_mid(&p.mif, &p.mid, 3, t.get()));
    QVERIFY(p.reopenRead());
    QCOMPARE(QString::fromLatin1(p.mid.readAll()), QStringLiteral("10,\"a,b\",7,,,,\n20,\"\",8,,,,\n30,\"c\"\"d\",,,,,\n"));
    const QByteArray mif = p.mif.readAll();
    QVERIFY(mif.contains("Columns 7\nSem_Id Decimal(20,0)\n"));
    QVERIFY(mif.contains("Ids Decimal(20,0)\n\nData\n\nnone\nnone\nnone\n"));
    QVERIFY(p.openWrite());
    QVERIFY(!write_map_tmplt_objs_as_mid(&p.mif, &p.mid, 99, t.get()));
    QCOMPARE(p.mif.size(), qint64(0));

    // Links: header in any case, rows of the map's source objects.
    QVERIFY(p.openWrite());
    QVERIFY(!write_tmplts_links_as_mid(&p.mif, &p.mid, 3, 5, 6));
    QVERIFY(p.mif.size() > 0);
    QVERIFY(m_db->exec(QStringLiteral("CREATE TABLE \"Sem_Sem_5_6\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)")));
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_5_6\" VALUES (10,100),(20,-200),(40,400)")));
    QVERIFY(p.openWrite());
    QVERIFY(write_tmplts_links_as_mid(&p.mif, &p.mid, 3, 5, 6));
    QVERIFY(p.reopenRead());
    QList<QList<qint64>> links = read_semsem_links_mif(&p.mid, nullptr);
    std::sort(links.begin(), links.end());
    QCOMPARE(links, (QList<QList<qint64>>{{10, 100}, {20, -200}}));
    // Lines without two numbers are skipped, not read as zeros.
    QVERIFY(p.openWrite());
    p.mid.write("1,2\nx,3\n4\n\n\"5\",\"6\"\n7,8,9\n");
    QVERIFY(p.reopenRead());
    QCOMPARE(read_semsem_links_mif(&p.mid, nullptr), (QList<QList<qint64>>{{1, 2}, {5, 6}}));
}

QTEST_MAIN(TestMapformatsDb)
#include "tst_mapformats_db.moc"
