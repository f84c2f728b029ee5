// Geo <-> pixel round trips of the map view over scales, latitudes and views; scale clamps; the
// scale bar; the web zoom mapping; the image shift.
#include <QtTest>
#include <cmath>

#include "plugins/Lumo/lumo.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/scalebar.h"

using NSMap::TMapControl;

namespace {

// Geo positions here are ints counting ten-millionths of a degree, so 1.8e9 stands for 180 degrees
// and value * kPi / 1.8e9 gives radians.
constexpr double kPi = 3.141592653589793;

// Angular distance of two geo positions in pixels of the view radius.
double pixelDistance(int lon1, int lat1, int lon2, int lat2, int scale)
{
    // The globe radius in pixels is 637814000 / scale in whole numbers, for example 1275 at scale
    // 500000. The lower bound of 1 keeps it from reaching zero at huge scales.
    const double R = double(qMax<qint64>(1, 637814000LL / scale));
    const double f1 = lat1 * kPi / 1.8e9, f2 = lat2 * kPi / 1.8e9;
    // One longitude is widened first because the difference can leave the int range: 1799000000 -
    // (-1799000000) is 3598000000. The date line needs no special case, since just the cosine of
    // the difference is used.
    const double dl = (double(lon2) - lon1) * kPi / 1.8e9;
    const double c = std::sin(f1) * std::sin(f2) + std::cos(f1) * std::cos(f2) * std::cos(dl);
    // Rounding can leave c slightly above 1 for two equal points, and acos would then give NaN,
    // which fails the caller's comparison.
    return std::acos(qBound(-1.0, c, 1.0)) * R;
}

struct View
{
    // The constructor of v receives this address, so bytes must stay declared before v: members
    // are built in that order and destroyed in reverse.
    int bytes = 0;
    TMapControl v{&bytes, nullptr, nullptr};
    // The scale is set before the position because SetMapCoordinate judges a move against the
    // current scale and ignores a small one, as setCoordinateWithinScaleIsNoop shows. The
    // projection is chosen before the first draw.
    View(int w, int h, int scale, int lon, int lat, bool flat = false)
    {
        v.resize(w, h);
        v.b2D = flat;
        v.ReDraw();
        v.SetScale(scale, false);
        v.SetMapCoordinate(lon, lat, false);
        v.ReDraw();
    }
};

} // namespace

class TestCoords : public QObject
{
    Q_OBJECT
private slots:
    void globeRoundTrip_data();
    void globeRoundTrip();
    void flatRoundTrip_data();
    void flatRoundTrip();
    void flatClampsLatitude();
    void planarToGeo_data();
    void planarToGeo();
    void scaleClamps_data();
    void scaleClamps();
    void setCoordinateWithinScaleIsNoop();
    void webLevel_data();
    void webLevel();
    void scaleBar_data();
    void scaleBar();
    void moveImgPart();
};

void TestCoords::globeRoundTrip_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("lat");
    QTest::addColumn<int>("px");
    QTest::addColumn<int>("py");
    const QList<int> scales = {50, 1000, 5500, 500000, 5000000};
    const QList<QPair<int, int>> centres = {{0, 0},           {770000000, 600000000},   {375000000, 557000000},
                                             {1799000000, 0}, {-1799000000, 100000000}, {100000000, 850000000},
                                             {0, -850000000}, {200000000, 899999999},   {200000000, -899999999}};
    // Five scales, nine centres and three offsets make 135 rows. The centres include both sides of
    // the date line and points within a hair of the poles, where longitude nearly loses its
    // meaning.
    for (int s : scales)
        for (const auto& c : centres)
            for (const QPoint& off : {QPoint(0, 0), QPoint(37, -21), QPoint(-150, 110)})
                QTest::addRow("s%d lon%d lat%d off%d,%d", s, c.first, c.second, off.x(), off.y())
                    << s << c.first << c.second << off.x() << off.y();
}

void TestCoords::globeRoundTrip()
{
    QFETCH(int, scale);
    QFETCH(int, lon);
    QFETCH(int, lat);
    QFETCH(int, px);
    QFETCH(int, py);
    View w(640, 480, scale, lon, lat);
    // A pixel on the globe, to geo and back to the pixel.
    int gx = w.v.centerX + px, gy = w.v.centerY + py;
    const double R = double(qMax<qint64>(1, 637814000LL / scale));
    // Near the rim one pixel spans a large angle, so the way back is too coarse to test. At scale
    // 5000000 the radius is 127 and the limit about 12903: the offset (-150, 110) gives 34600 and
    // is skipped, while (37, -21) gives 1810 and stays.
    if (px * px + py * py >= R * R * 0.8)
        QSKIP("pixel off the globe disc");
    // Both conversions overwrite their arguments, pixels in and geo out or the reverse, so the geo
    // result is copied before atoS and stays available for the failure text.
    w.v.atoG(gx, gy, 1);
    int sx = gx, sy = gy;
    w.v.atoS(sx, sy);
    QVERIFY2(qAbs(sx - (w.v.centerX + px)) <= 2 && qAbs(sy - (w.v.centerY + py)) <= 2,
             qPrintable(QStringLiteral("%1,%2 -> %3,%4 -> %5,%6").arg(px).arg(py).arg(gx).arg(gy).arg(sx).arg(sy)));
    // The centre pixel is the position asked for, within a pixel.
    int cx = w.v.centerX, cy = w.v.centerY;
    w.v.atoG(cx, cy, 1);
    // The test measures distance on the sphere instead of comparing longitudes: close to a pole
    // two longitudes may differ widely while the points share a pixel.
    QVERIFY2(pixelDistance(cx, cy, lon, lat, scale) <= 1.5, qPrintable(QStringLiteral("%1 %2").arg(cx).arg(cy)));
}

void TestCoords::flatRoundTrip_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("lat");
    QTest::addColumn<int>("dlon");
    QTest::addColumn<int>("dlat");
    // The offsets grow with the scale, so each row moves by the same 40 pixels east and by 25
    // pixels south before the Mercator stretch.
    for (int s : {100, 2000, 50000, 500000})
        for (const auto& c : QList<QPair<int, int>>{{0, 0}, {770000000, 600000000}, {-1700000000, -400000000}, {100000000, 800000000}})
            QTest::addRow("s%d lon%d lat%d", s, c.first, c.second) << s << c.first << c.second << 40 * s << -25 * s;
}

void TestCoords::flatRoundTrip()
{
    QFETCH(int, scale);
    QFETCH(int, lon);
    QFETCH(int, lat);
    QFETCH(int, dlon);
    QFETCH(int, dlat);
    View w(640, 480, scale, lon, lat, true);
    int x = lon + dlon, y = lat + dlat;
    w.v.Conv2DCoordToPixel(x, y);
    // Mercator stretches latitude by 1 / cos(lat), about 5.76 at 80 degrees, so the 25 pixels
    // become about 144 there and still fit under the bound of 200.
    QVERIFY(qAbs(x - w.v.centerX) < 200 && qAbs(y - w.v.centerY) < 200);
    int gx = x, gy = y;
    w.v.ConvPixelCoordTo2D(gx, gy);
    // Within a pixel: scale geo units a pixel horizontally, the Mercator row vertically.
    QVERIFY2(qAbs(qint64(gx) - (lon + dlon)) <= 2LL * scale, qPrintable(QString::number(gx - (lon + dlon))));
    // Latitude is checked by a second trip to pixels, because the geo height of a pixel row
    // changes with latitude and no fixed geo tolerance would suit all rows.
    int rx = gx, ry = gy;
    w.v.Conv2DCoordToPixel(rx, ry);
    QVERIFY2(qAbs(ry - y) <= 1 && qAbs(rx - x) <= 2, qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(rx).arg(ry).arg(x).arg(y)));
}

// Mercator rows run to infinity at the pole, so the flat view must cap latitude. Equal rows for 89
// and 85 degrees show that the cap lies at 85 degrees or below.
void TestCoords::flatClampsLatitude()
{
    View w(640, 480, 500000, 0, 800000000, true);
    int x1 = 0, y89 = 890000000;
    w.v.Conv2DCoordToPixel(x1, y89);
    int x2 = 0, y85 = 850000000;
    w.v.Conv2DCoordToPixel(x2, y85);
    QCOMPARE(y89, y85);
}

void TestCoords::planarToGeo_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("lon");
    QTest::addColumn<int>("lat");
    for (int s : {1, 10, 5500, 500000, 637814000})
        for (const auto& c : QList<QPair<int, int>>{{0, 0}, {1799999999, 10}, {-1799999999, -10}, {123456789, 899000000}, {-5, -899000000}})
            QTest::addRow("s%d lon%d lat%d", s, c.first, c.second) << s << c.first << c.second;
}

void TestCoords::planarToGeo()
{
    QFETCH(int, scale);
    QFETCH(int, lon);
    QFETCH(int, lat);
    View w(200, 200, scale, 0, 0);
    // Writing targetPos directly goes round SetMapCoordinate and its minimum move, so the test
    // sees just planarOf and its inverse. At scale 637814000 the radius is 1 and a planar unit is
    // about 57.3 degrees, hence the tolerance in units.
    w.v.targetPos = w.v.planarOf(lon, lat);
    int glon = 0, glat = 0;
    w.v.GetMapCoordinate(glon, glat);
    // One planar unit in geo units, twice for the floor and the truncation.
    const double unit = 1.8e9 / kPi / double(qMax<qint64>(1, 637814000LL / scale));
    QVERIFY2(qAbs(double(glat) - lat) <= 2 * unit + 1, qPrintable(QString::number(glat)));
    // The two longitudes may lie on either side of the date line: 1799999999 against -1800000000
    // differs by 3599999999, which the wrap turns into 1.
    double dl = std::fabs(double(glon) - lon);
    if (dl > 1.8e9)
        dl = 3.6e9 - dl;
    QVERIFY2(dl <= 2 * unit + 1, qPrintable(QString::number(glon)));
}

// The upper limit is the scale at which the globe radius is exactly one pixel; anything above
// would divide down to zero.
void TestCoords::scaleClamps_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("stored");
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("earth") << 637814000 << 637814000;
    QTest::newRow("above earth") << 700000000 << 637814000;
    QTest::newRow("max int") << 2147483647 << 637814000;
}

void TestCoords::scaleClamps()
{
    QFETCH(int, asked);
    QFETCH(int, stored);
    View w(320, 240, 500000, 0, 0);
    Notifyer n;
    w.v.notifyer = &n;
    QSignalSpy spy(&n, &Notifyer::OnMapScaleChangedSignal);
    w.v.SetScale(asked, true);
    QCOMPARE(w.v.scale, stored);
    // The view starts at 500000, which no row stores, so each row is a real change. One signal is
    // expected, carrying the clamped value and not the one asked for.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), stored);
    // Drawing and converting at the limits neither divides by zero nor leaves the int range.
    QImage img(100, 80, QImage::Format_ARGB32);
    w.v.GetMapPhoto2(&img, PhotoMap | PhotoDynamic);
    int x = 10, y = 10;
    w.v.atoG(x, y, 1);
    // From here on nothing is compared: the flat conversions and the redraw pass by getting
    // through at the extreme scales.
    w.v.b2D = true;
    int fx = 0, fy = 0;
    w.v.Conv2DCoordToPixel(fx, fy);
    w.v.ConvPixelCoordTo2D(fx, fy);
    w.v.ReDraw();
}

void TestCoords::setCoordinateWithinScaleIsNoop()
{
    View w(320, 240, 1000, 375000000, 557000000);
    const int before = w.v.fullDraws + w.v.partialDraws;
    const NSMap::TPoint t = w.v.targetPos;
    int lon = 0, lat = 0;
    int cx = w.v.centerX, cy = w.v.centerY;
    w.v.atoG(cx, cy, 1);
    // Half the scale of 1000 on each axis, measured from the centre read back from the view and
    // not from the position asked for, which may differ by rounding.
    lon = cx + 500;
    lat = cy - 500;
    w.v.SetMapCoordinate(lon, lat, true);
    QCOMPARE(w.v.fullDraws + w.v.partialDraws, before);
    QCOMPARE(w.v.targetPos.x, t.x);
    // A small move at street scale shifts the picture and draws strips only.
    w.v.SetMapCoordinate(cx + 40000, cy, true);
    // The count is absolute, so it also shows that building the view made no partial draw. At this
    // latitude 40000 units are about 25 pixels of a 320 pixel wide view.
    QCOMPARE(w.v.partialDraws, 1);
}

void TestCoords::webLevel_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("script");
    QTest::newRow("4e6") << 4000000 << 3 << "3";
    QTest::newRow("1e6") << 1000000 << 13 << "13.5";
    QTest::newRow("1") << 1 << 16 << "17";
    QTest::newRow("2e6") << 2000000 << 9 << "10";
    QTest::newRow("5e5") << 500000 << 15 << "15.25";
}

void TestCoords::webLevel()
{
    QFETCH(int, scale);
    QFETCH(int, level);
    QFETCH(QString, script);
    // The level is truncated while the text is rounded to six digits, so "17" beside level 16
    // means a value just below 17. Keep the long double until the truncation: narrowing it first
    // could round it up to 17.
    const long double z = Lumo::webLevel(scale);
    QCOMPARE(int(z), level);
    QCOMPARE(QString::number(double(z), 'g', 6), script);
}

void TestCoords::scaleBar_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("intervals");
    QTest::addColumn<int>("value");
    // In these rows the intervals times their value do not exceed the distance: 4 * 300 is 1200 of
    // 1234 m, 4 * 13000 is all of 52 km. Below a metre the whole-number value becomes 0, and the
    // bar must still be drawn.
    QTest::newRow("1234 m") << 1234.0 << 4 << 300;
    QTest::newRow("52 km") << 52000.0 << 4 << 13000;
    QTest::newRow("7 m") << 7.0 << 7 << 1;
    QTest::newRow("below a metre") << 0.5 << 4 << 0;
}

void TestCoords::scaleBar()
{
    QFETCH(double, distance);
    QFETCH(int, intervals);
    QFETCH(int, value);
    MapScaleFloatItem bar;
    bar.barLength = 200;
    bar.distance = distance;
    bar.calcScaleBar();
    QCOMPARE(bar.intervals, intervals);
    QCOMPARE(bar.intervalValue, value);
    QPixmap* p = bar.drawScaleBarPixmap(1275, 300);
    QVERIFY(p && !p->isNull());
}

void TestCoords::moveImgPart()
{
    QImage img(8, 6, QImage::Format_RGB555);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            img.setPixel(x, y, qRgb(x * 30, y * 40, 0));
    // The copy is taken from the image and not from the colours set, because RGB555 keeps five
    // bits a channel. Steps of 30 and 40 survive that, so every pixel stays distinct.
    const QImage before = img.copy();
    NSMap::moveImgPart(&img, 0, 0, 8, 6, 2, 1);
    for (int y = 1; y < 6; ++y)
        for (int x = 2; x < 8; ++x)
            QCOMPARE(img.pixel(x, y), before.pixel(x - 2, y - 1));
    img = before.copy();
    // Source and target overlap, so the opposite signs need opposite copy directions, or pixels
    // would be overwritten before they are read. Here (0, 0) takes (3, 2), which leaves 5 columns
    // and 4 rows to compare; the uncovered strip is not checked.
    NSMap::moveImgPart(&img, 0, 0, 8, 6, -3, -2);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(img.pixel(x, y), before.pixel(x + 3, y + 2));
    // Shifts beyond the image change nothing and do not overrun.
    img = before.copy();
    NSMap::moveImgPart(&img, 0, 0, 8, 6, 100, -100);
    QCOMPARE(img, before);
}

QTEST_MAIN(TestCoords)
#include "tst_lumo_coords.moc"
