// Whereabouts on both back ends: one scene of layered objects with their semantic objects, written
// to the test database and to a map directory with its semantic base.

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/testing/mapgen.h"
#include "mapstore/whereabouts.h"
#include "testsupport/testdb.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <memory>

namespace {

// Coordinates are in units of 1e-7 degree, so the pair is 39.5912345 and 55.7512345.
constexpr int kX = 395912345;
constexpr int kY = 557512345;

// The code under test decodes the file base's names with this same codec, so Cyrillic text comes
// back unchanged.
QByteArray cp(const QString& s)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(s);
}

QByteArray int64s(const QList<qint64>& ids)
{
    // Links are raw 8-byte integers in the machine's byte order, end to end: one id makes 8 bytes,
    // an empty list none.
    QByteArray b;
    for (qint64 id : ids)
        b.append(reinterpret_cast<const char*>(&id), 8);
    return b;
}

// xy is a flat run of x, y pairs, so its length must be even: the street's 4 numbers give 2
// points.
MGraphObject* shape(qint64 id, int layer, int type, QVector<int> xy)
{
    auto* o = new MGraphObject;
    o->Graph_Id = id;
    o->layer = quint16(layer);
    o->type = quint8(type);
    o->map = 1;
    o->scale = 1;
    o->parts = 1;
    o->setPoints(xy.constData(), xy.size() / 2);
    return o;
}

MGraphObject* squareAt(qint64 id, int layer, int x, int y, int side)
{
    return shape(id, layer, 2, {x, y, x + side, y, x + side, y + side, x, y + side});
}

// One semantic object, written to both back ends from the same list so that they hold the same
// data.
struct SemRow
{
    qint64 semId;
    int templateNo;
    QString name;
    qint64 upper; // the object it links to (field 2), 0 none
    QList<qint64> graphIds;
};

// The scene around (kX, kY); metres are about 0.0066 m per unit of x here, 0.011 m of y.
QList<SemRow> sceneRows()
{
    const auto u = [](const char* s) { return QString::fromUtf8(s); };
    // Links run from house to street to settlement: 5300 to 5200 to 5100. The settlement has no
    // graphic object, so only such links can reach it.
    return {
        {5100, 6, u("Липки"), 0, {}},
        {5200, 9, u("Вишневая"), 5100, {3003}},
        {5300, 10, u("5"), 5200, {3001}},
        {5301, 10, u("7"), 5200, {3002}},
        {5302, 10, u(""), 5200, {3006}},
        {5400, 12, u("Центральный"), 0, {3004}},
        {5500, 13, u("Знак"), 0, {3005}},
        {5600, 11, u("Скрытый"), 0, {3007}},
        {5700, 13, u("Без слоя"), 0, {3008}},
    };
}

MGraphObjects* sceneObjects()
{
    // The tests ask at (kX + 50, kY + 50), the middle of house 5. The street is 550 units of y
    // away, about 6 m, and the sign 199950 units of x, about 1300 m. A radius of 200 m reaches the
    // street but not the sign.
    auto* gos = new MGraphObjects;
    gos->append(squareAt(3001, 10, kX, kY, 100));            // house 5, holds the point
    gos->append(squareAt(3002, 10, kX + 400, kY, 100));      // house 7
    gos->append(squareAt(3006, 10, kX - 300, kY, 100));      // a house without a name, nearer than 7
    gos->append(shape(3003, 20, 1, {kX - 2000, kY - 500, kX + 2000, kY - 500})); // street
    gos->append(squareAt(3004, 30, kX - 5000, kY - 5000, 10000)); // district around everything
    gos->append(shape(3005, 40, 3, {kX + 200000, kY}));     // a sign far off
    gos->append(squareAt(3007, 40, kX - 100, kY - 100, 400));  // template 11: passed over
    gos->append(squareAt(3008, 50, kX - 50, kY - 50, 300));  // a layer the catalogue lacks
    return gos;
}

} // namespace

// Qt Test calls initTestCase() once, init() before each test function and data row, and
// cleanupTestCase() at the end. The scene is written once; init() only clears what the library has
// cached.
class TestMapvaultWhereabouts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void whereabouts_data();
    void whereabouts();
    void nothingAround();
    void byGraphIds();
    void byGraphId();

private:
    // Null when no test database is available; init() then skips the test.
    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_logDir;
    QTemporaryDir m_dir;
    // The library reads this list through a raw pointer, so it must live until cleanupTestCase()
    // clears that pointer.
    QStringList m_tables;
};

void TestMapvaultWhereabouts::initTestCase()
{
    if (!TestDatabase::available()) {
        QVERIFY2(!TestDatabase::required(), "no test database, but TESSIL_TEST_REQUIRE_DB is set");
        return;
    }
    m_db.reset(new TestDatabase);
    REQUIRE_TEST_DB(*m_db);
    set_mapvault_log_path(m_logDir.filePath(QStringLiteral("mapvault_log.txt")));
    set_activeDb(m_db->connectionName());
    set_Base_type(1);
    drop_page_caches();
    std::unique_ptr<MGraphObjects> gos(sceneObjects());
    QCOMPARE(write_graph_objs(gos.get(), nullptr), 8);
    QString error;
    QVERIFY2(writeMapDirectory(m_dir.path(), gos.get(), &error), qPrintable(error));
    // Layer 50, used by object 3008, gets no row. Layer 30 is invisible, which hides the district
    // unless maxNames is negative.
    QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Layer\"(\"Number\",\"Order\",\"Name\",\"Type\",\"Visible\") VALUES "
                                      "(10,1,'Houses',2,true),(20,2,'Streets',1,true),(30,3,'Areas',2,false),(40,4,'Signs',3,true)")));
    // The same catalogue in the directory: layer 30 invisible.
    QFile lf(m_dir.filePath(QStringLiteral("Layers.vsp")));
    QVERIFY(lf.open(QIODevice::ReadOnly));
    QVector<mapcodec::LayerFileEntry> layers;
    QVERIFY(mapcodec::readLayersFile(lf.readAll(), &layers));
    lf.close();
    // Visibility sits inside the encoded attributes, so they are decoded, changed and encoded
    // again.
    for (mapcodec::LayerFileEntry& e : layers)
        if (e.number == 30) {
            mapcodec::LayerAttributes a = mapcodec::decodeLayerAttributes(e.attributes);
            a.visible = false;
            e.attributes = mapcodec::encodeLayerAttributes(a);
        }
    // WriteOnly truncates the file, so the new catalogue replaces the old one whole.
    QVERIFY(lf.open(QIODevice::WriteOnly));
    lf.write(mapcodec::writeLayersFile(layers));
    lf.close();

    // The semantic objects in the base...
    QStringList ddl{
        QStringLiteral("INSERT INTO \"Template\"(\"Template_Id\",\"Template_Name\",\"Entry_Flag\") VALUES (6,'Settlement',true),"
                       "(9,'Street',false),(10,'House',false),(11,'Hidden',false),(12,'District',false),(13,'Sign',false)"),
        QStringLiteral("INSERT INTO \"Template_Template\"(\"Template_Owner_Id\",\"Template_Id\") VALUES (6,9),(9,10)"),
        QStringLiteral("INSERT INTO \"Field\"(\"Field_Id\",\"Template_Id\",\"Field_Name\",\"Field_Type\") VALUES "
                       "(1,6,'Name','text'),(1,9,'Name','text'),(1,10,'Number','text'),(1,11,'Name','text'),(1,12,'Name','text'),(1,13,'Name','text')"),
        QStringLiteral("CREATE TABLE \"Sem_Sem_9_6\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)"),
        QStringLiteral("CREATE TABLE \"Sem_Sem_10_9\"(\"Sem_Id_From\" bigint NOT NULL, \"Sem_Id_To\" bigint NOT NULL)"),
    };
    // The name goes to Field_1, which matches Field_Id 1 in the rows above.
    for (int t : {6, 9, 10, 11, 12, 13})
        ddl << QStringLiteral("CREATE TABLE \"Data_%1\"(\"Sem_Id\" bigint PRIMARY KEY, \"Field_1\" text)").arg(t);
    for (const QString& s : ddl)
        QVERIFY2(m_db->exec(s), qPrintable(m_db->error()));
    for (const SemRow& r : sceneRows()) {
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Data_%1\" VALUES (?, ?)").arg(r.templateNo), {r.semId, r.name}));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Map\"(\"Sem_Id\",\"Map_Id\",\"Template\") VALUES (?,1,?)"), {r.semId, r.templateNo}));
        // Link tables are named lower template first: house 5300 goes into Sem_Sem_10_9 as (5300,
        // 5200), street 5200 into Sem_Sem_9_6 as (5200, 5100).
        if (r.upper)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Sem_%1_%2\" VALUES (?, ?)").arg(r.templateNo).arg(r.templateNo == 10 ? 9 : 6),
                               {r.semId, r.upper}));
        for (qint64 g : r.graphIds)
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO \"Sem_Graph\" VALUES (?, ?, ?)"), {r.templateNo, r.semId, g}));
    }
    // ...and in the directory's semantic base.
    std::unique_ptr<MTemplates> ts(addressFileTemplates());
    for (int t : {11, 12, 13}) {
        auto* tm = new MTemplate;
        tm->number = quint16(t);
        tm->name = QStringLiteral("T%1").arg(t);
        auto* f = new MTemplateField;
        f->fieldNo = 1;
        f->kind = 1;
        f->name = QStringLiteral("Name");
        tm->addField(f);
        ts->append(tm);
    }
    QList<MSemObject*> objects;
    for (const SemRow& r : sceneRows()) {
        auto* o = new MSemObject;
        o->Sem_Id = r.semId;
        o->templateNo = quint16(r.templateNo);
        // The same facts as numbered fields: 1 the name, 2 the upper object, 5 the graphic
        // objects. House 5300 gets 5200 in field 2 and 3001 in field 5.
        o->addSem(1, 1, cp(r.name));
        if (r.upper)
            o->addSem(2, 13, int64s({r.upper}));
        if (!r.graphIds.isEmpty())
            o->addSem(5, 13, int64s(r.graphIds));
        objects << o;
    }
    QVERIFY2(writeSemBase(m_dir.path(), ts.get(), objects, &error), qPrintable(error));
    qDeleteAll(objects);
    // Read last, so that the list includes the Data and Sem_Sem tables created above.
    QSqlQuery q(currentDatabase());
    QVERIFY(q.exec(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = 'public'")));
    while (q.next())
        m_tables << q.value(0).toString();
}

void TestMapvaultWhereabouts::init()
{
    if (!m_db)
        SKIP_WITHOUT_TEST_DB();
    // GetWhereabouts() loads Layers and opens the semantic base only when they are unset. Without
    // this reset, what one data row loaded would serve the next, even on the other back end.
    close_global_sem_base();
    drop_page_caches();
    delete Layers;
    Layers = nullptr;
    delete global_tmplts;
    global_tmplts = nullptr;
    set_MapDir(m_dir.path());
    p_strl_global_exist_tbls = &m_tables;
}

void TestMapvaultWhereabouts::cleanupTestCase()
{
    // The pointer is cleared while m_tables still exists, and the active connection is unset
    // before its database object goes.
    p_strl_global_exist_tbls = nullptr;
    close_global_sem_base();
    delete Layers;
    Layers = nullptr;
    set_MapDir(QString());
    set_activeDb(QString());
    m_db.reset();
}

void TestMapvaultWhereabouts::whereabouts_data()
{
    QTest::addColumn<int>("backEnd");
    QTest::addColumn<int>("metres");
    QTest::addColumn<int>("maxNames");
    QTest::addColumn<QString>("names"); // joined by "|"

    // Both back ends alike: one name per layer from the top (the sign is too far; template 11
    // is passed over), a house with its street, then the object of a layer the catalogue lacks.
    for (int b : {1, 0}) {
        const char* name = b ? "base" : "files";
        // A maxNames of 0 means visible layers and no cap. Layer 40 gives nothing, layer 20 gives
        // the street, and layer 10 gives house 5 with its street, so the street's name comes
        // twice.
        QTest::addRow("%s, visible layers", name) << b << 200 << 0 << QString::fromUtf8("Вишневая|5|Вишневая|Без слоя");
        QTest::addRow("%s, every layer", name) << b << 200 << -1 << QString::fromUtf8("Центральный|Вишневая|5|Вишневая|Без слоя");
        QTest::addRow("%s, one name", name) << b << 200 << 1 << QString::fromUtf8("Вишневая");
        // The house adds two names at once, which fills the cap of 3 before the object of layer 50
        // is reached.
        QTest::addRow("%s, three names", name) << b << 200 << 3 << QString::fromUtf8("Вишневая|5|Вишневая");
        // At 1 m the street object drops out, yet its name still comes through the link of house
        // 5. The district's edges are over 30 m away, but it counts because the point lies inside
        // it.
        QTest::addRow("%s, near", name) << b << 1 << -1 << QString::fromUtf8("Центральный|5|Вишневая");
    }
}

void TestMapvaultWhereabouts::whereabouts()
{
    QFETCH(int, backEnd);
    QFETCH(int, metres);
    QFETCH(int, maxNames);
    QFETCH(QString, names);
    set_Base_type(backEnd);
    QCOMPARE(GetWhereabouts(kX + 50, kY + 50, metres, maxNames).join(QLatin1Char('|')), names);
}

void TestMapvaultWhereabouts::nothingAround()
{
    for (int backEnd : {0, 1}) {
        set_Base_type(backEnd);
        // Ten degrees of x away from the scene.
        QVERIFY(GetWhereabouts(kX + 100000000, kY, 50, 0).isEmpty());
    }
}

void TestMapvaultWhereabouts::byGraphIds()
{
    set_Base_type(1);
    // tids starts with 13, so sign 3005 gives no text, and tids ends with three entries while gids
    // and sids have two.
    QList<qint64> gids, sids, tids{13};
    const QStringList texts = get_whereabouts_by_go_ids({3001, 3004, 3002, 3005}, &gids, &sids, &tids);
    // One text per template: the second house gives none; template 13 was there before.
    QCOMPARE(texts, (QStringList{QString::fromUtf8("Вишневая,5(House)"), QString::fromUtf8("Центральный(District)")}));
    QCOMPARE(gids, (QList<qint64>{3001, 3004}));
    QCOMPARE(sids, (QList<qint64>{5300, 5400}));
    QCOMPARE(tids, (QList<qint64>{13, 10, 12}));
    QVERIFY(get_whereabouts_by_go_ids({}, &gids, &sids, &tids).isEmpty());
}

void TestMapvaultWhereabouts::byGraphId()
{
    set_Base_type(1);
    QList<qint64> sids, tids;
    // Object 3002 belongs to house 5301, whose chain 6, 9, 10 leads through street 5200 to
    // settlement 5100. All three results run from the top down.
    QCOMPARE(get_whereabouts_by_go_id(3002, m_tables, &sids, &tids),
             (QStringList{QString::fromUtf8("Липки"), QString::fromUtf8("Вишневая"), QStringLiteral("7")}));
    QCOMPARE(sids, (QList<qint64>{5100, 5200, 5301}));
    QCOMPARE(tids, (QList<qint64>{6, 9, 10}));
    // A chain whose link table is not in the list gives nothing.
    QStringList without = m_tables;
    without.removeAll(QStringLiteral("Sem_Sem_10_9"));
    QList<qint64> none;
    QVERIFY(get_whereabouts_by_go_id(3002, without, &none, &none).isEmpty());
    // One list stands for both outputs, so a single check shows that neither was appended to.
    QVERIFY(none.isEmpty());
    // No Sem_Graph row has this id, so the lookup ends before a chain is tried.
    QVERIFY(get_whereabouts_by_go_id(424242, m_tables, &none, &none).isEmpty());
}

QTEST_GUILESS_MAIN(TestMapvaultWhereabouts)
#include "tst_mapvault_whereabouts.moc"
