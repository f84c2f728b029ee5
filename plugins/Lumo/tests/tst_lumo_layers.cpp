// The layer catalogue of a map taken from the database: colours, visibility modes, the built-in
// descriptions and statistics rows, sign data in both forms (point outlines and graph-object
// blocks), and the blocks painted on the map's sign objects in the globe and the flat view.
#include <QBuffer>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "common/blockgraph.h"
#include "common/clientprompter.h"
#include "common/interfaces.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "plugins/Lumo/vectormap.h"
#include "testsupport/testdb.h"

using NSMap::LayerProperties;
using NSMap::TMapControl;

namespace {

// The view is centred on this point by Rig::start(), and the painted tests place their objects as
// offsets from it, so they fall inside the 400 by 300 picture.
constexpr int kLon = 375000000, kLat = 557000000;
// The expected colour wherever no layer paints. photo() starts from a transparent picture, so
// finding this colour also proves that the map drew its background there.
const QColor kSea(168, 194, 222);

// One item of a sign block: type, name, points, brush and pen colours.
struct Item
{
    // The tests use 1 for the base point, 3 for an open outline, 4 for a filled area and 5 for an
    // item that must not be painted.
    int type;
    QString name;
    QList<QPoint> points;
    QColor brush;
    QColor pen;
};

// The row names in signData_data() such as "blocks 4 and 2" or "three of type 3" speak of this
// version field, not of the types of the items inside.
struct Block
{
    int version;
    qint64 id;
    // Build it from two corner points. QRect::right() and bottom() then give back exactly the
    // second corner, while a QRect made from a width and height would end one unit earlier.
    QRect box; // minX, minY to maxX, maxY
    QList<Item> items;
};

// Writes the blocks one after another with no count in front, so the data of one block is also the
// start of any longer list beginning with that block. The "cut second block" row depends on this.
QByteArray blockBytes(const QList<Block>& blocks)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // The stream version fixes how Qt types such as strings and colours are laid out. A different
    // one could change the bytes and make the decoder's input something else than intended.
    s.setVersion(QDataStream::Qt_4_8);
    for (const Block& b : blocks) {
        BlockGraphObject g;
        g.version = b.version;
        g.id = b.id;
        g.x1 = b.box.left();
        g.y1 = b.box.top();
        g.x2 = b.box.right();
        g.y2 = b.box.bottom();
        g.count = b.items.size();
        // At least one slot is allocated, so a block without items still has a valid array
        // pointer.
        g.items = new AbsGraphObject*[qMax(1, g.count)];
        for (int i = 0; i < g.count; ++i) {
            auto* a = new AbsGraphObject;
            a->type = b.items[i].type;
            a->name = b.items[i].name;
            a->points = b.items[i].points;
            // An invalid QColor leaves the key out altogether, so QColor() in a test row means "no
            // brush given" rather than black. The pen below follows the same rule.
            if (b.items[i].brush.isValid())
                a->props.insert(QStringLiteral("Brush"), b.items[i].brush);
            if (b.items[i].pen.isValid())
                a->props.insert(QStringLiteral("Color"), b.items[i].pen);
            a->props.insert(QStringLiteral("PixelWidth"), 1);
            g.items[i] = a;
        }
        s << &g;
    }
    return out;
}

// Point form: 14 head bytes ("Velt" and a type in byte 13), a signed count, big-endian x and -y.
QByteArray pointSign(const QVector<QPoint>& pts, int declared, quint8 type = 7)
{
    // The explicit length is needed because the literal holds zero bytes. "Velt" and nine zeros
    // fill bytes 0 to 12, the type goes to 13 and the count to 14, so the points start at byte 15.
    QByteArray b("Velt\0\0\0\0\0\0\0\0\0", 13);
    b.append(char(type));
    // The count is written as declared and not taken from pts, which lets a row lie about it. One
    // signed byte holds -128 to 127: -3 becomes 0xFD.
    b.append(char(qint8(declared)));
    for (const QPoint& p : pts) {
        char w[8];
        qToBigEndian<qint32>(p.x(), w);
        // The y axis is turned over in the stored form: the point (-5, 7) is written as -5 and -7,
        // and the decoder must give back 7.
        qToBigEndian<qint32>(-p.y(), w + 4);
        b.append(w, 8);
    }
    return b;
}


// Answers every question itself and counts the warnings.
class QuietPrompter : public ClientPrompter
{
public:
    // The one prompter serves the whole run, and catalogue() expects 0 without resetting it. A
    // test that provokes warnings has to set the counter back to 0.
    int warnings = 0;
    QString last;
    void warning(QWidget*, const QString&, const QString& text) override
    {
        ++warnings;
        last = text;
    }
};

// Declare a Rig after the TestDatabase and the QTemporaryDir: locals are destroyed in reverse
// order, so the view then goes away while its database and folder still exist.
struct Rig
{
    // The view receives the address of this counter, so it stands before v and outlives the view
    // when the Rig is destroyed.
    int bytes = 0;
    std::unique_ptr<TMapControl> v;
    void start(const QString& appDir, const TestDatabase& db, bool flat, int layersLevel = 0)
    {
        {
            // The inner block ends the QSettings object, which writes the file to disk. This must
            // happen before the view is constructed, because its constructor reads these settings.
            QSettings s(appDir + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
            db.writeBaseKeys(s);
            s.setValue(QStringLiteral("Base/LoadFromSql"), true);
            s.setValue(QStringLiteral("Base/UseCache"), false);
            s.setValue(QStringLiteral("Base/SqlDriver"), QStringLiteral("postgres"));
        }
        NSMap::setAppDir(appDir);
        v = std::make_unique<TMapControl>(&bytes, nullptr, nullptr);
        v->resize(400, 300);
        // The view mode and the layers level are set before the map directory is chosen and before
        // the first paint, so the catalogue is built with them in force.
        v->b2D = flat;
        v->layersLevel = layersLevel;
        v->SetMapDirectory();
        v->ReDraw();
        v->SetScale(2000, false);
        v->SetMapCoordinate(kLon, kLat, false);
    }
    QImage photo()
    {
        // The size equals that of the resized view, so the pixel positions that atoS() yields can
        // be used directly in this picture.
        QImage img(400, 300, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        v->GetMapPhoto2(&img, PhotoMap);
        return img;
    }
    // atoS() converts its two arguments in place from map coordinates to pixels. The parameters
    // are copies, so the caller's values stay, and after the call lon and lat hold x and y. The
    // QColor made from the pixel drops its alpha.
    QColor at(const QImage& img, int lon, int lat)
    {
        v->atoS(lon, lat);
        return QColor(img.pixel(lon, lat));
    }
};

} // namespace

class TestLumoLayers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { ClientPrompter::setActive(&prompter); }
    // Unregisters the prompter while it still exists, as it is a member of this test object.
    void cleanupTestCase() { ClientPrompter::setActive(nullptr); }
    void signData_data();
    void signData();
    void catalogue_data();
    void catalogue();
    void emptyLayerTable();
    void signsPainted_data();
    void signsPainted();
    void textureAndStatistics();

private:
    QuietPrompter prompter;
};

void TestLumoLayers::signData_data()
{
    QTest::addColumn<QByteArray>("sign");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<qint32>>("outline");
    QTest::addColumn<QList<qint64>>("blocks");
    // An outline starts with minX, maxX, minY, maxY, followed by the corners as x, y pairs. In the
    // default square the bounds (2000) are twice as wide as the corners (1000), unlike in decoded
    // signs, where both agree.
    const QVector<qint32> standard{-2000, 2000, -2000, 2000, -1000, -1000, 1000, -1000, 1000, 1000, -1000, 1000};
    QTest::newRow("empty: default square") << QByteArray() << 4 << standard << QList<qint64>();
    QTest::newRow("points, head type 6") << pointSign({{-5, 7}, {9, -3}, {2, 11}}, 3, 6) << 3
                                         << QVector<qint32>{-5, 9, -3, 11, -5, 7, 9, -3, 2, 11} << QList<qint64>();
    QTest::newRow("points, count 0") << pointSign({}, 0) << 4 << standard << QList<qint64>();
    // A negative count is treated like 0: the one point present is ignored and the default square
    // is used.
    QTest::newRow("points, count negative") << pointSign({{1, 1}}, -3) << 4 << standard << QList<qint64>();
    // A count above the points present takes only the whole points.
    QTest::newRow("points, count beyond the data") << pointSign({{4, 4}, {6, 8}}, 100).left(15 + 8 + 5) << 1
                                                   << QVector<qint32>{4, 4, 4, 4, 4, 4} << QList<qint64>();
    // A "BasePoint" item moves the origin of its block: the outline is the block's box minus this
    // point.
    const Item base{1, QStringLiteral("BasePoint"), {{100, 200}}, QColor(), QColor()};
    const Item square{4, QStringLiteral("sq"), {{90, 190}, {110, 190}, {110, 210}, {90, 210}}, Qt::red, Qt::red};
    // Block 12 is the last one and has its base at (100, 200). Its box from (80, 170) to (130,
    // 260) becomes -20 to 30 in x and -30 to 60 in y. The count of 4 is the number of box corners,
    // not of items.
    QTest::newRow("blocks 4 and 2 all kept, outline from the last")
        << blockBytes({{4, 11, QRect(QPoint(0, 0), QPoint(10, 10)), {square}},
                       {2, 12, QRect(QPoint(80, 170), QPoint(130, 260)), {base, square}}})
        << 4 << QVector<qint32>{-20, 30, -30, 60, -20, -30, 30, -30, 30, 60, -20, 60} << QList<qint64>{11, 12};
    // These blocks have no base point, so the box of block 21 is taken as it stands. Blocks 22 and
    // 23 are dropped and do not affect the outline either.
    QTest::newRow("three of type 3: only the first")
        << blockBytes({{3, 21, QRect(QPoint(-5, -5), QPoint(5, 5)), {square}},
                       {3, 22, QRect(QPoint(0, 0), QPoint(1, 1)), {square}},
                       {3, 23, QRect(QPoint(0, 0), QPoint(1, 1)), {square}}})
        << 4 << QVector<qint32>{-5, 5, -5, 5, -5, -5, 5, -5, 5, 5, -5, 5} << QList<qint64>{21};
    // The larger box of the second block, 0 to 2, must show in the outline, and the identifier
    // must appear once among the keys.
    QTest::newRow("one identifier twice: the later block")
        << blockBytes({{4, 31, QRect(QPoint(0, 0), QPoint(1, 1)), {square}},
                       {4, 31, QRect(QPoint(0, 0), QPoint(2, 2)), {square}}})
        << 4 << QVector<qint32>{0, 2, 0, 2, 0, 0, 2, 0, 2, 2, 0, 2} << QList<qint64>{31};
    // Damaged: the second block is cut; the first stays, nothing is read past the data.
    const QByteArray two = blockBytes({{4, 41, QRect(QPoint(-1, -1), QPoint(1, 1)), {square}},
                                       {4, 42, QRect(QPoint(0, 0), QPoint(9, 9)), {base, square}}});
    // Encoding the first block alone gives the offset where the second begins, so this block has
    // to stay identical to the first one in "two". Cutting 30 bytes further on leaves a started
    // but incomplete second block.
    const int firstLen = blockBytes({{4, 41, QRect(QPoint(-1, -1), QPoint(1, 1)), {square}}}).size();
    QTest::newRow("cut second block") << two.left(firstLen + 30) << 4
                                      << QVector<qint32>{-1, 1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1} << QList<qint64>{41};
    // The data opens with a big-endian 4 and then turns into text. The length of 11 is given
    // because of the leading zero bytes.
    QTest::newRow("garbage") << QByteArray("\x00\x00\x00\x04garbage", 11) << 4 << standard << QList<qint64>();
}

void TestLumoLayers::signData()
{
    QFETCH(QByteArray, sign);
    QFETCH(int, count);
    QFETCH(QVector<qint32>, outline);
    QFETCH(QList<qint64>, blocks);
    // The three sign types are all turned into type 7 by the decoder, whatever form the data has.
    // Each round starts from fresh properties, so no result carries over from the previous type.
    for (int type : {3, 6, 7}) {
        LayerProperties p;
        p.Type = type;
        NSMap::decodeLayerSign(sign, &p);
        QCOMPARE(p.Type, 7);
        QCOMPARE(p.signCount, count);
        QCOMPARE(p.signOutline, outline);
        QCOMPARE(p.blocks.keys(), blocks);
    }
}

void TestLumoLayers::catalogue_data()
{
    QTest::addColumn<int>("layersLevel");
    QTest::addColumn<QStringList>("editorList"); // number=visibility entries of LayersEditor.ini
    QTest::addColumn<QList<int>>("shown");       // layers 100, 101, 102 (Visible column true, true, false)
    // At level 0 the editor's file has no say: 100 stays visible although its entry is false.
    QTest::newRow("level 0: the table") << 0 << QStringList{QStringLiteral("100=false")} << QList<int>{1, 1, 0};
    // The comparison is by exact text, so "True" and "1" both count as hidden.
    QTest::newRow("level 1: only exact true")
        << 1 << QStringList{QStringLiteral("100=True"), QStringLiteral("101=true"), QStringLiteral("102=1")}
        << QList<int>{0, 1, 0};
    // At level 1 the Visible column is ignored: 102 is shown although its row says false. For 100
    // the last entry, false, decides.
    QTest::newRow("level 1: later entry wins")
        << 1 << QStringList{QStringLiteral("102=true"), QStringLiteral("100=true"), QStringLiteral("100=false")}
        << QList<int>{0, 0, 1};
    // Without a file nothing is listed as true, so even 100 and 101, visible in the table, are
    // hidden.
    QTest::newRow("level 1: no file") << 1 << QStringList() << QList<int>{0, 0, 0};
    QTest::newRow("level 2: none") << 2 << QStringList{QStringLiteral("100=true")} << QList<int>{0, 0, 0};
}

void TestLumoLayers::catalogue()
{
    QFETCH(int, layersLevel);
    QFETCH(QStringList, editorList);
    QFETCH(QList<int>, shown);
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    // Rows: (number, order, type, pen, brush, visible, sign).
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Order\", \"Type\", \"Pen_Color\", \"Brush_Color\", "
                                   "\"Visible\", \"Kind\", \"Brush_Type\", \"Width\", \"Min_Size\", \"Max_Size\", "
                                   "\"Min_Scale\", \"Max_Scale\", \"Transparent\") VALUES "
                                   "(101, 2, 4, ?, ?, true, 300, 271, 7, 8, 9, 10, 11, true), "
                                   "(100, 1, 2, ?, ?, true, 0, 1, 1, 0, 0, 1, 1800000000, false), "
                                   "(102, 3, 3, 0, 0, false, 0, 1, 1, 0, 0, 1, 1800000000, false)"),
                    {qint32(0x80000000u), qint32(0x11223344), qint32(0x11223344), qint32(0x11223300)}));
    QTemporaryDir app;
    // An empty list writes nothing at all, which makes the "no file" row. Otherwise the entries
    // form a QSettings array, and the file is complete when s goes out of scope, before the view
    // starts.
    if (!editorList.isEmpty()) {
        QSettings s(app.path() + QStringLiteral("/Settings/LayersEditor.ini"), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Client_s_Visibility"));
        s.beginWriteArray(QStringLiteral("Quant"));
        for (int i = 0; i < editorList.size(); ++i) {
            s.setArrayIndex(i);
            const QStringList kv = editorList[i].split(QLatin1Char('='));
            s.setValue(QStringLiteral("layer_s_num"), kv[0]);
            s.setValue(QStringLiteral("layer_s_visibility"), kv[1]);
        }
        s.endArray();
    }
    Rig r;
    r.start(app.path(), db, true, layersLevel);
    // The picture itself is not used here. A paint is taken because the catalogue is examined as
    // it stands after the map has been drawn.
    r.photo();
    NSMap::MAPControl* mc = r.v->mapControl;
    // Three built-in descriptions, then the table in its order.
    QVERIFY(mc->layerProps.size() >= 6);
    QCOMPARE(mc->layerProps[0]->Number, -1);
    QCOMPARE(mc->layerProps[1]->Number, -2);
    // The rows were inserted as 101, 100, 102, so finding 100 first shows that the Order column
    // decides and not the order of insertion.
    QCOMPARE(mc->layerProps[3]->Number, 100);
    QCOMPARE(mc->layerProps[4]->Number, 101);
    QCOMPARE(mc->layerProps[5]->Number, 102);
    const LayerProperties* a = mc->layerProps[3];
    const LayerProperties* b = mc->layerProps[4];
    const LayerProperties* c = mc->layerProps[5];
    // The columns hold red, green, blue and alpha from the highest byte down. For a brush the
    // alpha byte moves to the top: 0x11223344 becomes 0x44112233, as layer 101 shows below, and
    // 0x11223300 gets 0xff instead of 0.
    QCOMPARE(a->Brush_Color, 0xff112233u); // alpha byte 0 is opaque
    // A pen is only shifted right by eight bits, which drops its alpha byte: 0x11223344 becomes
    // 0x00112233.
    QCOMPARE(a->Pen_Color, 0x00112233u);
    QCOMPARE(b->Brush_Color, 0x44112233u);
    QCOMPARE(b->Pen_Color, 0xff800000u); // the shift carries the sign
    // Only the low byte of the column is kept, so 300 arrives as 44. The brush type below wraps
    // the same way, from 271 to 15.
    QCOMPARE(int(b->Kind), 300 & 0xff);
    QCOMPARE(int(b->Brush_Type), 271 - 256);
    QCOMPARE(b->Width, 7);
    QCOMPARE(b->Min_Size, 8);
    QCOMPARE(b->Max_Size, 9);
    QCOMPARE(b->Min_Scale, 10);
    QCOMPARE(b->Max_Scale, 11);
    QVERIFY(b->Transparent);
    // The table gives this layer type 3. Its missing sign still goes through the decoder's rule
    // and ends as type 7.
    QCOMPARE(c->Type, 7); // a sign layer without data: default square
    QCOMPARE(c->signCount, 4);
    QCOMPARE(QList<int>({a->Visible, b->Visible, c->Visible}), shown);
    QCOMPARE(mc->hatsScales, QList<int>({1, 2, 3, 4, 5, 6, 7}));
    // The temporary folder has no "MapCache", so no level folder may appear. emptyLayerTable()
    // checks the opposite case.
    for (int level = 1; level <= 7; ++level)
        QVERIFY(QFileInfo(app.path() + QStringLiteral("/MapCache/%1").arg(level)).isDir() == false);
    // Statistics: the level row, then one row a table row; the first table layer is row 1.
    QStandardItemModel* m = NSMap::viewGlobals().statModel;
    QVERIFY(m);
    QCOMPARE(m->rowCount(), 4);
    QCOMPARE(m->item(0, 0)->text(), QStringLiteral("Map level"));
    QCOMPARE(m->item(1, 0)->text(), QStringLiteral("l_100"));
    QCOMPARE(m->item(3, 0)->text(), QStringLiteral("l_102"));
    QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name param"));
    QCOMPARE(prompter.warnings, 0);
    // The application folder is global and points into a temporary directory that is removed when
    // this function returns.
    NSMap::setAppDir(QString());
}

void TestLumoLayers::emptyLayerTable()
{
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    QTemporaryDir app;
    // Created before the view starts, as this folder's presence is what allows the level folders
    // inside it.
    QVERIFY(QDir(app.path()).mkdir(QStringLiteral("MapCache")));
    prompter.warnings = 0;
    Rig r;
    r.start(app.path(), db, false);
    // The map is drawn from the client's running event loop, which goes on without the map: the
    // loop ends with the test's code, not with one the failed catalogue asked for.
    QEventLoop client;
    // Both paints run inside client.exec(). The further 50 ms let a quit request queued by the
    // failed load take effect. Such a quit would end the loop with its own code, such as 0, and
    // not with 7.
    QTimer::singleShot(0, &client, [&] {
        r.photo();
        r.photo();
        QTimer::singleShot(50, &client, [&] { client.exit(7); });
    });
    QCOMPARE(client.exec(), 7);
    // Said once, not at every paint; the cache folders are made where "MapCache" exists.
    QCOMPARE(prompter.warnings, 1);
    QVERIFY(prompter.last.startsWith(QStringLiteral("Map not loaded: ")));
    QVERIFY(r.v->mapControl->layerProps.isEmpty());
    for (int level = 1; level <= 7; ++level)
        QVERIFY(QFileInfo(app.path() + QStringLiteral("/MapCache/%1").arg(level)).isDir());
    // A reload reads the table again.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Type\") VALUES (5, 2)")));
    // The failed load is remembered between paints, so a new row alone is not enough: ReloadMap()
    // has to clear that state. The count staying at 1 shows that the second load succeeded.
    r.v->ReloadMap();
    r.photo();
    QCOMPARE(prompter.warnings, 1);
    QVERIFY(r.v->mapControl->findProps(5));
    prompter.warnings = 0;
    NSMap::setAppDir(QString());
}

void TestLumoLayers::signsPainted_data()
{
    QTest::addColumn<bool>("flat");
    QTest::newRow("globe") << false;
    QTest::newRow("flat") << true;
}

void TestLumoLayers::signsPainted()
{
    QFETCH(bool, flat);
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    // The sign: a red filled square (item type 4) and a green open outline (type 3) around the
    // anchor, a blue type-5 item (skipped) to the east; in a block with its base point.
    const QPoint base(5000000, 3000000);
    const int h = 4000; // two pixels at scale 2,000 in the flat view, 16 in the globe view
    const QList<QPoint> square{base + QPoint(-h, -h), base + QPoint(h, -h), base + QPoint(h, h), base + QPoint(-h, h)};
    // The first corner is repeated at the end because an open outline is not closed by the
    // painter.
    const QList<QPoint> ring{base + QPoint(-4 * h, -4 * h), base + QPoint(4 * h, -4 * h), base + QPoint(4 * h, 4 * h),
                             base + QPoint(-4 * h, 4 * h), base + QPoint(-4 * h, -4 * h)};
    QList<QPoint> east;
    for (const QPoint& p : square)
        east << p + QPoint(12 * h, 0);
    const QByteArray sign = blockBytes(
        {{4, 7, QRect(base - QPoint(4 * h, 4 * h), base + QPoint(4 * h, 4 * h)),
          {{1, QStringLiteral("BasePoint"), {base}, QColor(), QColor()},
           {4, QStringLiteral("square"), square, QColor(220, 0, 0), QColor(220, 0, 0)},
           {3, QStringLiteral("ring"), ring, QColor(), QColor(0, 200, 0)},
           {5, QStringLiteral("skipped"), east, QColor(0, 0, 220), QColor(0, 0, 220)}}}});
    // A sign layer of blocks; a layer whose only block item is the base point; a plain area.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Order\", \"Type\", \"Visible\", \"Sign\") "
                                   "VALUES (30, 1, 7, true, ?), (31, 2, 6, true, ?)"),
                    {sign, blockBytes({{4, 8, QRect(QPoint(-h, -h), QPoint(h, h)),
                                        {{1, QStringLiteral("BasePoint"), {QPoint(0, 0)}, QColor(200, 0, 200),
                                          QColor(200, 0, 200)}}}})}));
    lumotest::MapDirWriter w;
    const QPoint at(kLon, kLat), lonely(kLon - 200000, kLat + 100000);
    // The same two objects go into all seven levels, so the result does not depend on which level
    // the scale selects.
    for (int L = 1; L <= 7; ++L) {
        lumotest::MapObject o;
        o.layer = 30;
        o.id = 1;
        o.points = {at};
        w.addObject(L, o);
        o.layer = 31;
        o.id = 2;
        o.points = {lonely};
        w.addObject(L, o);
    }
    // The pages are fetched after the objects have been added. Each becomes one row: the key is
    // the page number, and the pair holds the Cat and Pnt data.
    for (int L = 1; L <= 7; ++L) {
        const auto pages = w.pages(L);
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            QVERIFY(db.exec(QStringLiteral("INSERT INTO \"GraphPage\" (\"Page_Id\", \"Cat\", \"Pnt\") VALUES (?, ?, ?)"),
                            {it.key(), it.value().first, it.value().second}));
    }
    QTemporaryDir app;
    Rig r;
    r.start(app.path(), db, flat);
    const QImage img = r.photo();
    // With this factor one h spans 2 pixels flat and 16 in the globe. The probe at 2h is then 4 or
    // 32 pixels out, beyond the square's edge at 2 or 16 and short of the ring at 8 or 64.
    const int s = flat ? 1 : 8; // the globe view magnifies signs at this scale
    QCOMPARE(r.at(img, at.x(), at.y()), QColor(220, 0, 0));
    QCOMPARE(r.at(img, at.x() + 2 * s * h, at.y()), kSea); // between the square and the ring
    QCOMPARE(r.at(img, at.x() + 12 * s * h, at.y()), kSea); // the type-5 item is not painted
    // Layer 31 holds nothing but a base point with purple brush and pen. The point serves as an
    // anchor and must leave no mark.
    QCOMPARE(r.at(img, lonely.x(), lonely.y()), kSea);
    // The ring is an open outline in its pen colour: look along its west side.
    int x = at.x() - 4 * s * h, y = at.y();
    r.v->atoS(x, y);
    // The outline is thin and its position is rounded to whole pixels, so two columns on either
    // side are accepted as well.
    bool green = false;
    for (int dx = -2; dx <= 2; ++dx)
        green = green || QColor(img.pixel(x + dx, y)) == QColor(0, 200, 0);
    QVERIFY(green);
    NSMap::setAppDir(QString());
}

void TestLumoLayers::textureAndStatistics()
{
    TestDatabase db;
    REQUIRE_TEST_DB(db);
    // An area filled with the texture picture (brush type 15) and a plain one.
    QVERIFY(db.exec(QStringLiteral("INSERT INTO \"Layer\" (\"Number\", \"Order\", \"Type\", \"Visible\", \"Brush_Type\", "
                                   "\"Brush_Color\") VALUES (40, 1, 2, true, 15, 0), (41, 2, 2, true, 1, ?)"),
                    {qint32(0x20c02000)}));
    lumotest::MapDirWriter w;
    // At 2000 units a pixel, each area is 60000 units or 30 pixels wide and high. Sampling 3
    // pixels around its centre stays well away from the edges.
    const int d = 30000;
    for (int L = 1; L <= 7; ++L) {
        lumotest::MapObject o;
        o.layer = 40;
        o.id = 1;
        o.points = {{kLon - 3 * d, kLat - d}, {kLon - d, kLat - d}, {kLon - d, kLat + d}, {kLon - 3 * d, kLat + d}};
        w.addObject(L, o);
        o.layer = 41;
        o.id = 2;
        o.points = {{kLon + d, kLat - d}, {kLon + 3 * d, kLat - d}, {kLon + 3 * d, kLat + d}, {kLon + d, kLat + d}};
        w.addObject(L, o);
    }
    for (int L = 1; L <= 7; ++L) {
        const auto pages = w.pages(L);
        for (auto it = pages.cbegin(); it != pages.cend(); ++it)
            QVERIFY(db.exec(QStringLiteral("INSERT INTO \"GraphPage\" (\"Page_Id\", \"Cat\", \"Pnt\") VALUES (?, ?, ?)"),
                            {it.key(), it.value().first, it.value().second}));
    }
    QTemporaryDir app;
    Rig r;
    r.start(app.path(), db, true);
    QStandardItemModel* m = NSMap::viewGlobals().statModel;
    QWidget* window = NSMap::viewGlobals().wStatistic;
    QVERIFY(m && window);
    window->hide();
    QImage img = r.photo();
    // The texture repeats from the picture's origin.
    const QImage texture(QStringLiteral(":/LayerBrush/Texture1"));
    QVERIFY(!texture.isNull());
    int x0 = kLon - 2 * d, y0 = kLat;
    r.v->atoS(x0, y0);
    // Collects the colours met, because comparing against a patch of a single colour would prove
    // nothing about the alignment of the texture. The 7 by 7 sample must contain two.
    QSet<QRgb> seen;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const int x = x0 + dx, y = y0 + dy;
            QCOMPARE(QColor(img.pixel(x, y)), QColor(texture.pixel(x % texture.width(), y % texture.height())));
            seen.insert(img.pixel(x, y));
        }
    QCOMPARE(seen.size(), 2);
    // The brush value 0x20c02000 has alpha byte 0, which is read as opaque, so the pure colour is
    // expected with no background showing through.
    QCOMPARE(r.at(img, kLon + 2 * d, kLat), QColor(0x20, 0xc0, 0x20));

    // Hidden, the statistics window is not written; shown, it gets the level and the timings.
    QCOMPARE(m->rowCount(), 3);
    // The marker in the value column shows whether a paint has written there. It is no number, so
    // it would also fail the toInt() check further down.
    for (int row = 0; row < 3; ++row)
        m->setItem(row, 1, new QStandardItem(QStringLiteral("x")));
    r.photo();
    QCOMPARE(m->item(0, 1)->text(), QStringLiteral("x"));
    window->show();
    r.photo();
    QCOMPARE(m->item(0, 1)->text(), QString::number(r.v->scaleLevel));
    for (int row = 1; row < 3; ++row) {
        bool number = false;
        QVERIFY(m->item(row, 1)->text().toInt(&number) >= 0 && number);
    }
    // The window belongs to the shared view globals and would otherwise stay open after this test.
    window->hide();
    NSMap::setAppDir(QString());
}

QTEST_MAIN(TestLumoLayers)
#include "tst_lumo_layers.moc"
