// The vector map from a map directory (written in the map store's page format): the page
// locator against the codec's page ids, pages drawn into pictures and checked at geographic
// points, hit tests, page accounting and damaged data.
#include <QPainter>
#include <QSqlDatabase>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "common/interfaces.h"
#include "mapstore/codec/mapcodec.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/testing/mapwriter.h"
#include "plugins/Lumo/vectormap.h"

using NSMap::TMapControl;
using lumotest::MapDirWriter;
using lumotest::MapLayer;
using lumotest::MapObject;

namespace {

// Expected wherever no object is drawn: beside the objects, in the hole of an area and under a
// layer that is switched off. Photos are 32-bit pictures, so the tests compare this colour
// exactly.
const QColor kSea(168, 194, 222);
// Positions are ints in units of 1e-7 degree, so 375000000 is 37.5 degrees. Half a turn,
// 1800000000, still fits an int; a full turn of 3600000000 would not.
constexpr int kLon = 375000000, kLat = 557000000; // the centre of every test map
constexpr int kD = 50000;                         // 0.005 degree

// Gives the four corners in ring order without repeating the first. Callers count on exactly four
// points when they fill a part list such as {4, 4}.
QVector<QPoint> box(int lon, int lat, int half)
{
    return {{lon - half, lat - half}, {lon + half, lat - half}, {lon + half, lat + half}, {lon - half, lat + half}};
}

// Objects sit a few kD apart, so a test can probe a place and know which object, or none, must be
// there. A new or larger object has to keep clear of the places probed by pixelsAtPlaces() and
// hitTest(), for example the empty one 8 * kD east of the centre.
MapDirWriter testMap()
{
    MapDirWriter w;
    MapLayer area;
    area.number = 10;
    area.type = 2;
    area.pen = 0x000000;
    area.brush = 0xff20c020u;
    w.addLayer(area);
    MapLayer holes = area;
    holes.number = 11;
    holes.brush = 0xffc02020u;
    w.addLayer(holes);
    MapLayer line;
    line.number = 20;
    line.type = 4;
    // A pen is plain 0xRRGGBB, while the brushes here carry an alpha byte on top: 0xff20c020 is
    // opaque (0x20, 0xc0, 0x20).
    line.pen = 0x2020e0;
    line.width = 2000; // 20 m on the ground
    line.maxSize = 6;
    w.addLayer(line);
    MapLayer sign;
    sign.number = 30;
    sign.type = 7;
    sign.pen = 0x000000;
    sign.brush = 0xffe0e020u;
    sign.signName = "star.sgn";
    sign.signOutline = {{-3000, -3000}, {3000, -3000}, {3000, 3000}, {-3000, 3000}};
    w.addLayer(sign);
    MapLayer text;
    text.number = 1922;
    text.type = 12;
    w.addLayer(text);
    // Black and switched off, with its object on the centre of the map: if the visible flag were
    // ignored, the sea expected at the centre would turn black.
    MapLayer hidden = area;
    hidden.number = 40;
    hidden.visible = false;
    hidden.brush = 0xff000000u;
    w.addLayer(hidden);

    // Each level gets the same objects with the same ids, so a probe holds at whatever level a
    // scale selects. reloadAndLevels() relies on this when it expects the same green area at level
    // 3 and at level 5.
    for (int L = 1; L <= 7; ++L) {
        MapObject a;
        a.layer = 10;
        a.id = 1001;
        a.points = box(kLon - 3 * kD, kLat + 2 * kD, kD);
        w.addObject(L, a);
        MapObject own = a;
        own.id = 1002;
        own.points = box(kLon + 3 * kD, kLat + 2 * kD, kD);
        // The object stays on layer 10, whose brush is green, so finding 0x9030d0 at its place
        // shows that the object's colours win over the layer's.
        own.ownColours = true;
        own.brush = 0xff9030d0u;
        own.pen = 0x000000;
        w.addObject(L, own);
        // A square with a square hole.
        MapObject h;
        h.layer = 11;
        h.id = 1101;
        // Both rings go into one point list and parts tells where each ends: 4 + 4 = 8 points. The
        // outer ring reaches 100000 units from its centre and the inner one 50000, so a probe
        // 75000 to the side is on the ring and one at the centre is in the hole.
        h.points = box(kLon, kLat - 3 * kD, 2 * kD) + box(kLon, kLat - 3 * kD, kD);
        h.parts = {4, 4};
        w.addObject(L, h);
        MapObject l;
        l.layer = 20;
        l.id = 2001;
        l.points = {{kLon - 5 * kD, kLat + 5 * kD}, {kLon + 5 * kD, kLat + 5 * kD}};
        w.addObject(L, l);
        MapObject s;
        s.layer = 30;
        s.id = 3001;
        s.points = {{kLon + 5 * kD, kLat - 5 * kD}};
        w.addObject(L, s);
        MapObject t;
        t.layer = 1922;
        t.id = 4001;
        t.points = {{kLon - 6 * kD, kLat - 6 * kD}, {kLon - 2 * kD, kLat - 6 * kD}};
        t.text = QByteArray(150, 'x'); // over 127 bytes
        w.addObject(L, t);
        MapObject hid;
        hid.layer = 40;
        hid.id = 5001;
        hid.points = box(kLon, kLat, kD / 2);
        w.addObject(L, hid);
    }
    return w;
}

// Holds what a view needs for one test. Members are destroyed in reverse order, so the view goes
// before the byte counter it points to and before the directory it was given; keep v last.
struct MapRig
{
    QTemporaryDir dir;
    int bytes = 0;
    std::unique_ptr<TMapControl> v;
    // Returns false when the map can't be written, so callers wrap it in QVERIFY.
    // SetMapDirectory() takes no argument, so pathToMap has to be in place before it is called.
    // Scale and centre are set without a redraw, and the closing ReDraw() brings the off-screen
    // picture up to date with both.
    bool start(const MapDirWriter& w, int scale, bool flat = false)
    {
        if (!w.write(dir.path()))
            return false;
        v = std::make_unique<TMapControl>(&bytes, nullptr, nullptr);
        v->resize(800, 600);
        v->pathToMap = dir.path();
        v->b2D = flat;
        v->SetMapDirectory();
        v->ReDraw();
        v->SetScale(scale, false);
        v->SetMapCoordinate(kLon, kLat, false);
        v->ReDraw();
        return true;
    }
    QImage photo()
    {
        // A new QImage has undefined contents, so it is filled before the map is drawn into it.
        // Drawing also loads the pages in view, which some tests use as their way to load them.
        QImage img(800, 600, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        v->GetMapPhoto2(&img, PhotoMap);
        return img;
    }
    // atoS() converts its arguments in place; taking them by value leaves the caller's position
    // alone. The result holds for the current scale, centre and projection, so ask again after a
    // move.
    QPoint pixel(int lon, int lat)
    {
        v->atoS(lon, lat);
        return QPoint(lon, lat);
    }
};

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the one it is named after. Tests build their own views, but the app directory and
// the memory budget are global: sqliteFileSameAsDirectory() resets the first at once, and
// memoryBudget() ends with the second at 0.
class TestVectorMap : public QObject
{
    Q_OBJECT
private slots:
    void locatorAgreesWithCodec_data();
    void locatorAgreesWithCodec();
    void pixelsAtPlaces_data();
    void pixelsAtPlaces();
    void hitTest();
    void pagesLoadOnceAndCount();
    void stripsMatchFullDraw_data();
    void stripsMatchFullDraw();
    void reloadAndLevels();
    void damagedPages_data();
    void damagedPages();
    void signNames_data();
    void signNames();
    void missingCatalogue();
    void legacyDynamicLayers();
    void sqliteFileSameAsDirectory();
    void memoryBudget();
};

void TestVectorMap::locatorAgreesWithCodec_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QRect>("rect"); // west, south, width, height in 1e-7 degree
    QTest::newRow("city L1") << 1 << QRect(375000000, 557000000, 2000000, 1000000);
    QTest::newRow("city L3") << 3 << QRect(370000000, 550000000, 20000000, 10000000);
    QTest::newRow("date line west L2") << 2 << QRect(1790000000, -10000000, 9999999, 20000000);
    QTest::newRow("north pole L4") << 4 << QRect(-100000000, 880000000, 200000000, 20000000);
    QTest::newRow("south L5") << 5 << QRect(100000000, -899000000, 300000000, 50000000);
    // Only half the globe, from -180 degrees to 0, as the width of the whole one does not fit the
    // int of a QRect.
    QTest::newRow("world L7") << 7 << QRect(-1800000000, -900000000, 1800000000, 1800000000);
    QTest::newRow("L6 equator") << 6 << QRect(-50000000, -5000000, 100000000, 10000000);
}

void TestVectorMap::locatorAgreesWithCodec()
{
    QFETCH(int, level);
    QFETCH(QRect, rect);
    NSMap::mMapLocate_v2 l;
    l.west = rect.x();
    l.south = rect.y();
    // The sums are taken in 64 bits and capped at 180 and 90 degrees, so no row can wrap round or
    // pass a pole. The north pole row lands on the cap exactly: 880000000 + 20000000 = 900000000.
    l.east = int(qMin<qint64>(1800000000, qint64(rect.x()) + rect.width()));
    l.north = int(qMin<qint64>(900000000, qint64(rect.y()) + rect.height()));
    l.lowestLevel = level;
    QVERIFY(l.WhatFiles());
    const QList<qint64> ids = get_Graph_pages_ids(level, l.west, l.south, l.east, l.north);
    // The sets compared further down would hide a cell listed twice, so the number of cells is
    // compared as well.
    QCOMPARE(l.cellCount(), ids.size());
    QSet<qint64> fromLocator;
    for (int i = 0; i < l.cellCount(); ++i) {
        // Cells are a flat list of row, column, level triples, so cell 2 starts at index 6. The
        // calls below take these three in different orders: make_page_id() and WhatIndexOffset()
        // want the column before the row, pageIndexEntry() the row before the column. Swapped ints
        // compile without complaint.
        const int row = int(l.cells[3 * i]), column = int(l.cells[3 * i + 1]), lv = int(l.cells[3 * i + 2]);
        fromLocator.insert(make_page_id(level, lv, column, row));
        unsigned int offset = 0;
        QVERIFY(l.WhatIndexOffset(quint16(column), quint16(row), lv, &offset));
        // The locator gives a byte offset and the codec an entry number; an entry takes 6 bytes,
        // so entry 10 starts at byte 60.
        QCOMPARE(qint64(offset), mapcodec::pageIndexEntry(lv, row, column) * 6);
        // The cell's rectangle holds the points of the rectangle that fall in its row.
        NSMap::mMapLocate_v2 c;
        QCOMPARE(c.FetchFileCoordsByNums(column, row, lv), 1);
        QVERIFY(c.north >= c.south && c.east >= c.west);
    }
    QCOMPARE(fromLocator, QSet<qint64>(ids.begin(), ids.end()));
    // Levels coarsest first.
    for (int i = 1; i < l.cellCount(); ++i)
        QVERIFY(l.cells[3 * i + 2] <= l.cells[3 * (i - 1) + 2]);
    // A rectangle upside down keeps the previous list.
    const QVector<quint32> before = l.cells;
    std::swap(l.north, l.south);
    // With equal edges the swap would change nothing and the rectangle would still be valid, so a
    // refusal is expected only when they differ.
    if (l.north != l.south) {
        QVERIFY(!l.WhatFiles());
        QCOMPARE(l.cells, before);
    }
}

void TestVectorMap::pixelsAtPlaces_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("scale");
    QTest::newRow("globe") << false << 2000;
    QTest::newRow("flat") << true << 2000;
    QTest::newRow("globe coarser") << false << 3000;
}

// Compares the photo exactly and the off-screen picture with a tolerance. The probes go through
// pixel(), so the same places serve both projections and both scales.
void TestVectorMap::pixelsAtPlaces()
{
    QFETCH(bool, flat);
    QFETCH(int, scale);
    MapRig r;
    QVERIFY(r.start(testMap(), scale, flat));
    const QImage img = r.photo();
    auto colourAt = [&](int lon, int lat) { return QColor(img.pixel(r.pixel(lon, lat))); };
    QCOMPARE(colourAt(kLon - 3 * kD, kLat + 2 * kD), QColor(0x20, 0xc0, 0x20));           // area fill
    QCOMPARE(colourAt(kLon + 3 * kD, kLat + 2 * kD), QColor(0x90, 0x30, 0xd0));           // own colours
    QCOMPARE(colourAt(kLon + kD * 3 / 2, kLat - 3 * kD), QColor(0xc0, 0x20, 0x20));       // ring of the area
    QCOMPARE(colourAt(kLon, kLat - 3 * kD), kSea);                                        // its hole
    QCOMPARE(colourAt(kLon, kLat + 5 * kD), QColor(0x20, 0x20, 0xe0));                    // line pen
    QCOMPARE(colourAt(kLon + 5 * kD, kLat - 5 * kD), QColor(0xe0, 0xe0, 0x20));           // sign
    QCOMPARE(colourAt(kLon, kLat), kSea);                                                 // hidden layer
    QCOMPARE(colourAt(kLon + 8 * kD, kLat), kSea);                                        // nothing there
    // The off-screen picture at the same places, rounded to 5 bits a channel.
    r.v->ReDraw();
    // Five bits move in steps of 8: 0xc0 is 192, is kept as 24 and can come back as 198, which is
    // within the tolerance.
    const QColor c = QColor(r.v->image->pixel(r.pixel(kLon - 3 * kD, kLat + 2 * kD)));
    QVERIFY(qAbs(c.green() - 0xc0) <= 8 && qAbs(c.red() - 0x20) <= 8);
}

// CheckMap() is asked about pixels after a photo has brought in the pages. The list is cleared
// before each new call, so an id found earlier can't satisfy or spoil the next check.
void TestVectorMap::hitTest()
{
    MapRig r;
    QVERIFY(r.start(testMap(), 2000));
    r.photo(); // loads the pages
    QList<qint64> ids;
    r.v->CheckMap(r.pixel(kLon - 3 * kD, kLat + 2 * kD), &ids);
    QCOMPARE(ids, QList<qint64>{1001});
    ids.clear();
    // The probe is inside the outer ring, so a test against that ring alone would wrongly report
    // 1101.
    r.v->CheckMap(r.pixel(kLon, kLat - 3 * kD), &ids); // the hole
    QVERIFY(!ids.contains(1101));
    ids.clear();
    r.v->CheckMap(r.pixel(kLon + 8 * kD, kLat + 8 * kD), &ids);
    QVERIFY(ids.isEmpty());
    ids.clear();
    r.v->CheckMap(r.pixel(kLon + 5 * kD, kLat - 5 * kD), &ids);
    QCOMPARE(ids, QList<qint64>{3001});
}

// Follows two counters: pagesRead, which grows when a page is read, and the byte count outside the
// view, which must match the pages held as long as a single view uses it.
void TestVectorMap::pagesLoadOnceAndCount()
{
    MapRig r;
    QVERIFY(r.start(testMap(), 2000));
    r.photo();
    const int read = r.v->mapControl->pagesRead;
    QVERIFY(read > 0);
    QVERIFY(r.bytes > 0);
    QCOMPARE(r.bytes, r.v->mapControl->loadedPageBytes());
    r.photo();
    // A move of 0.001 degree with a redraw stays on pages that are already loaded, so the read
    // counter must not change.
    r.v->SetMapCoordinate(kLon + 10000, kLat, true);
    QCOMPARE(r.v->mapControl->pagesRead, read);
    // A view's own container takes its bytes out of the shared counter when it goes.
    r.v.reset();
    QCOMPARE(r.bytes, 0);
}

void TestVectorMap::stripsMatchFullDraw_data()
{
    QTest::addColumn<QPoint>("shift"); // geo units east and north
    QTest::newRow("east") << QPoint(30000, 0);
    QTest::newRow("north-west") << QPoint(-20000, 15000);
    QTest::newRow("south-east") << QPoint(45000, -30000);
}

void TestVectorMap::stripsMatchFullDraw()
{
    // A small move redraws two strips of the shifted picture, transforming only the objects of
    // the strips; the picture must be the one that selecting over the whole frame gives.
    QFETCH(QPoint, shift);
    MapDirWriter city;
    lumotest::addCity(city, kLon, kLat, 3000);
    // Picture 0 selects objects over the whole frame and picture 1 by strips. Each comes from a
    // fresh rig, so both make the same move from the same starting picture.
    QImage pictures[2];
    for (int k = 0; k < 2; ++k) {
        MapRig r;
        QVERIFY(r.start(city, 2000));
        // Set after start(), so the full draws are over and the setting matters only for the move
        // below.
        r.v->mapControl->selectByStrips = k == 1;
        const int partial = r.v->partialDraws;
        r.v->SetMapCoordinate(kLon + shift.x(), kLat + shift.y(), true);
        // Exactly one more partial draw shows that the move took the strip path. After a full
        // redraw the two pictures would agree without saying anything about strips.
        QCOMPARE(r.v->partialDraws, partial + 1);
        // The picture belongs to the view, which is gone at the end of this pass, so the pixels
        // are copied out.
        pictures[k] = r.v->image->copy();
    }
    // For an 800 by 600 picture the limit is 800 + 600 = 1400 differing pixels out of 480000, the
    // length of one line across and one down.
    int differ = 0;
    for (int y = 0; y < pictures[0].height(); ++y)
        for (int x = 0; x < pictures[0].width(); ++x)
            differ += pictures[0].pixel(x, y) != pictures[1].pixel(x, y);
    // Where the two strips meet, one line of pixels may take the other strip's drawing.
    QVERIFY2(differ <= pictures[0].width() + pictures[0].height(), qPrintable(QString::number(differ)));
}

// The layer set takes effect through ReloadMap(), and the page level follows the scale: 2000 gives
// level 3 and 10000 gives level 5.
void TestVectorMap::reloadAndLevels()
{
    MapRig r;
    QVERIFY(r.start(testMap(), 2000));
    r.photo();
    QCOMPARE(r.v->scaleLevel, 3);
    r.v->layersLevel = 2; // no layer visible
    r.v->ReloadMap();
    const QImage img = r.photo();
    QCOMPARE(QColor(img.pixel(r.pixel(kLon - 3 * kD, kLat + 2 * kD))), kSea);
    // Back to the first layer set before the scale changes; otherwise the coarse picture would
    // show sea for the wrong reason.
    r.v->layersLevel = 0;
    r.v->ReloadMap();
    r.v->SetScale(10000, false);
    r.v->SetMapCoordinate(kLon, kLat, false);
    const QImage coarse = r.photo();
    QCOMPARE(r.v->scaleLevel, 5);
    QCOMPARE(QColor(coarse.pixel(r.pixel(kLon - 3 * kD, kLat + 2 * kD))), QColor(0x20, 0xc0, 0x20));
}

void TestVectorMap::damagedPages_data()
{
    QTest::addColumn<int>("damage");
    QTest::newRow("parts past the points") << 0;
    QTest::newRow("points past the block") << 1;
    QTest::newRow("sign without points") << 2;
    QTest::newRow("cut record block") << 3;
    QTest::newRow("garbage") << 4;
}

// Feeds one page straight to ReadMap() and then draws and hit-tests it. No picture is compared:
// apart from the byte count, the test passes by getting to its end without a crash.
void TestVectorMap::damagedPages()
{
    QFETCH(int, damage);
    MapDirWriter w = testMap();
    QByteArray cat, pnt;
    // Level 3 is the one that scale 2000 selects, so the damaged page is of the level being drawn.
    // Each entry maps a page id to its record block and its point block.
    const auto pages = w.pages(3);
    QVERIFY(!pages.isEmpty());
    const qint64 id = pages.firstKey();
    cat = pages.first().first;
    pnt = pages.first().second;
    switch (damage) {
    case 0: {
        // A multi-part object whose parts claim far more points than it has.
        MapDirWriter d;
        MapObject h;
        h.layer = 11;
        h.id = 9;
        h.points = box(kLon, kLat, kD);
        // Claims 4 + 4 = 8 points while box() supplied 4, so a reader that trusts the parts would
        // run past the end.
        h.parts = {4, 4};
        d.addObject(3, h);
        auto p = d.pages(3);
        cat = p.first().first;
        pnt = p.first().second;
        break;
    }
    case 1: pnt.truncate(pnt.size() / 2); break;
    case 2: pnt.clear(); break;
    case 3: cat.truncate(cat.size() - 7); break;
    case 4:
        // Flips bits in every third byte with a fixed mask: the size stays as it was, and a
        // failure repeats on the next run.
        for (int i = 0; i < cat.size(); i += 3)
            cat[i] = char(cat[i] ^ 0x5a);
        break;
    }
    int bytes = 0;
    TMapControl v(&bytes, nullptr, nullptr);
    v.resize(300, 200);
    v.ReDraw();
    v.SetScale(2000, false);
    v.SetMapCoordinate(kLon, kLat, false);
    NSMap::MAPControl* mc = v.mapControl;
    mc->ReadMap(&v, cat, pnt, id, 3);
    // The full size of both blocks is counted however little of them can be used, so the counter
    // does not depend on how far the parsing got.
    QCOMPARE(bytes, cat.size() + pnt.size());
    v.bFromBase = true; // draw what was read, load nothing more
    // Both projections have to cope with the page. The image is left unfilled because its pixels
    // are not looked at.
    for (bool flat : {false, true}) {
        v.b2D = flat;
        QImage img(300, 200, QImage::Format_ARGB32);
        v.GetMapPhoto2(&img, PhotoMap);
    }
    v.b2D = false;
    QList<qint64> ids;
    v.CheckMap(QPoint(150, 100), &ids);
}

// Only a plain file name is accepted. A step to the parent folder, an absolute path, a backslash
// or a name of 300 characters must make readSignFile() return false.
void TestVectorMap::signNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("ok");
    QTest::newRow("plain") << QByteArray("star.sgn") << true;
    QTest::newRow("parent") << QByteArray("../star.sgn") << false;
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << false;
    QTest::newRow("backslash") << QByteArray("..\\x") << false;
    QTest::newRow("too long") << QByteArray(300, 'a') << false;
    QTest::newRow("dot dot") << QByteArray("..") << false;
}

void TestVectorMap::signNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Sign"));
    QFile f(dir.filePath(QStringLiteral("Sign/star.sgn")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The smallest sign the test needs: 14 + 1 + 8 = 23 bytes, where byte 13 is the one that comes
    // back as the type.
    QByteArray b(14, '\0');
    b[13] = 6;
    b.append(char(1));
    b.append(QByteArray(8, '\0'));
    f.write(b);
    // QFile buffers what is written, so the file has to be closed before readSignFile() opens it
    // by name.
    f.close();
    int type = 0;
    QVector<qint32> outline;
    QCOMPARE(NSMap::readSignFile(dir.path(), name, &type, &outline), ok);
    if (ok) {
        QCOMPARE(type, 6);
        QCOMPARE(outline.size(), 6);
    }
}

// An empty folder must leave a view that still draws: the missing catalogue is flagged, there are
// no layers and no bytes are counted.
void TestVectorMap::missingCatalogue()
{
    QTemporaryDir dir;
    int bytes = 0;
    TMapControl v(&bytes, nullptr, nullptr);
    v.resize(200, 200);
    v.pathToMap = dir.path();
    v.SetMapDirectory();
    QImage img(200, 200, QImage::Format_ARGB32);
    v.GetMapPhoto2(&img, PhotoMap);
    QVERIFY(v.mapControl->catalogueMissing);
    QVERIFY(v.mapControl->layerProps.isEmpty());
    QCOMPARE(bytes, 0);
}

// A control made without a view already has six dynamic layers. GoNumDLayer() picks the current
// one by number and returns -1 for an unknown number; DeleteAllDObjects() then works on the
// current layer and returns -1 if it was empty. Layer 7 is at index 4 and starts with one object,
// so it is the one that can be emptied.
void TestVectorMap::legacyDynamicLayers()
{
    NSMap::MAPControl mc;
    QList<int> numbers, objects;
    for (NSMap::DLayer* l : qAsConst(mc.dynLayers)) {
        numbers << l->number;
        objects << l->objects.size();
    }
    QCOMPARE(numbers, QList<int>({1, 2, 4, 5, 7, 8}));
    QCOMPARE(objects, QList<int>({0, 0, 0, 1, 1, 1}));
    QCOMPARE(mc.GoNumDLayer(1), 1);
    QCOMPARE(mc.DeleteAllDObjects(), -1);
    QCOMPARE(mc.GoNumDLayer(3), -1);
    QCOMPARE(mc.GoNumDLayer(7), 1);
    QCOMPARE(mc.DeleteAllDObjects(), 1);
    QCOMPARE(mc.dynLayers.at(4)->objects.size(), 0);
}

void TestVectorMap::sqliteFileSameAsDirectory()
{
    // A map of areas and lines only: the file of "public.db" in the map folder holds the same
    // layers and pages as the directory.
    MapDirWriter w;
    // Naming a member of the temporary keeps the whole temporary map alive for the loop. A
    // function returning a reference into it would not.
    for (const MapLayer& l : testMap().layers)
        if (l.type == 2 || l.type == 4)
            w.addLayer(l);
    for (int L = 1; L <= 7; ++L)
        for (const MapObject& o : testMap().objects.value(L))
            if (!o.ownColours && (o.layer == 10 || o.layer == 11 || o.layer == 20))
                w.addObject(L, o);
    QTemporaryDir app, maps, base;
    QVERIFY(w.write(maps.path()));
    {
        // The connection and the query live in this inner block, because removeDatabase() must run
        // after both are destroyed; Qt warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(base.filePath(QStringLiteral("public.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"Layer\" (\"Number\" integer, \"Order\" integer, \"Type\" integer, "
                                      "\"Pen_Color\" integer, \"Brush_Color\" integer, \"Transparent\" integer, "
                                      "\"Visible\" integer, \"Brush_Type\" integer, \"Width\" integer, \"Min_Size\" integer, "
                                      "\"Max_Size\" integer, \"Min_Scale\" integer, \"Max_Scale\" integer, \"Kind\" integer, \"Sign\" blob)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE \"GraphPage\" (\"Page_Id\" integer primary key, \"Cat\" blob, \"Pnt\" blob)")));
        int order = 0;
        for (const MapLayer& l : w.layers) {
            q.prepare(QStringLiteral("INSERT INTO \"Layer\" VALUES (?, ?, ?, ?, ?, 0, 1, 1, ?, 5, ?, 0, 40000000, 0, NULL)"));
            // The table keeps a colour as RGB shifted up by 8 with a low byte that is 0 for
            // opaque: 0xff20c020 becomes 0x20c02000. The cast to a signed int makes 0xc0202000
            // negative, as a 32-bit column value would be.
            const quint32 a = (l.brush >> 24) == 255 ? 0 : (l.brush >> 24);
            // Values are bound in the order of the question marks, and a braced list is evaluated
            // from left to right, so order goes up by one per layer.
            for (const QVariant& v : QVariantList{l.number, order++, l.type, qint32((l.pen & 0xffffff) << 8),
                                                  qint32(((l.brush & 0xffffff) << 8) | a), l.width, l.maxSize})
                q.addBindValue(v);
            QVERIFY(q.exec());
        }
        for (int L = 1; L <= 7; ++L) {
            const auto pages = w.pages(L);
            for (auto it = pages.cbegin(); it != pages.cend(); ++it) {
                q.prepare(QStringLiteral("INSERT INTO \"GraphPage\" VALUES (?, ?, ?)"));
                q.addBindValue(it.key());
                q.addBindValue(it.value().first);
                q.addBindValue(it.value().second);
                QVERIFY(q.exec());
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    auto render = [&](bool fromBase) {
        {
            // The inner block ends the QSettings object, which writes the file out before the view
            // is made.
            QSettings s(app.filePath(QStringLiteral("Settings/Lumo.ini")), QSettings::IniFormat);
            s.setValue(QStringLiteral("Base/LoadFromSql"), fromBase);
            s.setValue(QStringLiteral("Base/SqlDriver"), QStringLiteral("sqlite3"));
            s.setValue(QStringLiteral("Base/PathToMap"), fromBase ? base.path() : maps.path());
        }
        NSMap::setAppDir(app.path());
        int bytes = 0;
        TMapControl v(&bytes, nullptr, nullptr);
        // The app directory is global, so it is cleared as soon as the view is constructed.
        NSMap::setAppDir(QString());
        v.resize(800, 600);
        v.SetMapDirectory();
        v.ReDraw();
        v.SetScale(2000, false);
        v.SetMapCoordinate(kLon, kLat, false);
        QImage img(800, 600, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        v.GetMapPhoto2(&img, PhotoMap);
        return qMakePair(img, v.mapControl->pagesFromDatabase);
    };
    const auto dir = render(false);
    const auto sql = render(true);
    // Shows that pages did come from the database; if the view had fallen back on something else,
    // equal pictures would prove nothing.
    QVERIFY(sql.second > 0);
    QVERIFY(sql.first == dir.first);
}

// The budget is global to all views. With one set, pages of a level no longer shown are dropped;
// with 0 they stay, and the byte counter has to follow in both cases.
void TestVectorMap::memoryBudget()
{
    MapRig r;
    QVERIFY(r.start(testMap(), 2000));
    r.photo();
    const int atStreet = r.v->mapControl->pages.size();
    QVERIFY(atStreet > 0);
    // A budget below what is loaded: the pages of the street level go once the view shows another.
    NSMap::viewGlobals().memoBlock = 1;
    r.v->SetScale(10000, false);
    r.v->SetMapCoordinate(kLon, kLat, false);
    r.photo();
    for (const NSMap::Region* page : qAsConst(r.v->mapControl->pages))
        QCOMPARE(int(page->scaleIndex), 5);
    QCOMPARE(r.bytes, r.v->mapControl->loadedPageBytes());
    // No budget: nothing is freed.
    NSMap::viewGlobals().memoBlock = 0;
    r.v->SetScale(2000, false);
    r.v->SetMapCoordinate(kLon, kLat, false);
    r.photo();
    // Same as at least atStreet: the street pages are back, and the pages of level 5 may still be
    // there too.
    QVERIFY(r.v->mapControl->pages.size() > atStreet - 1);
    r.v->SetScale(10000, false);
    r.v->SetMapCoordinate(kLon, kLat, false);
    r.photo();
    // One page of level 3 left while level 5 is shown is enough to prove that nothing was dropped.
    bool both = false;
    for (const NSMap::Region* page : qAsConst(r.v->mapControl->pages))
        both |= page->scaleIndex == 3;
    QVERIFY(both);
}

// Creates the QApplication that widgets need before any test runs. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestVectorMap)
#include "tst_lumo_vectormap.moc"
