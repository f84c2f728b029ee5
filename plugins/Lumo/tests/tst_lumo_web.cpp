// The web map in QtWebKit over a local page and solid-colour tiles: conversions through the
// real page, zoom levels, and the overlay landing on the tile of its position.
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include "common/interfaces.h"
#include "plugins/Lumo/htmlview.h"
#include "plugins/Lumo/lumo.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/mapview.h"
#include "plugins/Lumo/testing/mapwriter.h"

using NSMap::TMapControl;

namespace {

constexpr int kLon = 375000000, kLat = 557000000;

// One colour per tile, different for neighbours.
QRgb tileColour(int z, int x, int y)
{
    return qRgb(40 + (x % 5) * 40, 40 + (y % 5) * 40, 60 + z * 10);
}

} // namespace

class TestWeb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void roundTrip_data();
    void roundTrip();
    void overlayOnItsTile();
    void wheelSteps();

private:
    QTemporaryDir dir;
    std::unique_ptr<Lumo> lumo;
    QWidget parent;
    TMapControl* v = nullptr;
};

void TestWeb::initTestCase()
{
    QVERIFY(lumotest::writeWebFolder(dir.path(), kLon, kLat, 2, tileColour));
    NSMap::setAppDir(dir.path());
    lumo = std::make_unique<Lumo>();
    parent.resize(512, 384);
    lumo->Initialise(&parent, -1);
    v = lumo->view(0, 0);
    lumo->window(0)->resize(512, 384);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy loaded(v->webView, &QWebView::loadFinished);
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    QVERIFY(!v->initHtml.isEmpty());
    lumo->ChangeViewMap(true);
    QVERIFY(v->bWebMap);
    QVERIFY(v->webView->isVisible());
    // The page answers.
    const QVariant z = v->webView->page()->mainFrame()->evaluateJavaScript(QStringLiteral("map.getZoom()"));
    QVERIFY(z.isValid());
}

void TestWeb::roundTrip_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("dlon");
    QTest::addColumn<int>("dlat");
    for (int z : {10, 13, 16})
        for (const QPoint& d : {QPoint(0, 0), QPoint(30, -20), QPoint(-70, 55)})
            QTest::addRow("z%d %d,%d", z, d.x(), d.y()) << z << d.x() << d.y();
}

void TestWeb::roundTrip()
{
    QFETCH(int, zoom);
    QFETCH(int, dlon);
    QFETCH(int, dlat);
    v->runScript(QStringLiteral(" map.zoomTo( %0 ); ").arg(zoom));
    v->SetMapCoordinate(kLon, kLat, true);
    const double unit = 3.6e9 / (256.0 * (1 << zoom)); // geo units of longitude a pixel
    const int lon = kLon + int(dlon * unit), lat = kLat + int(dlat * unit * 0.56);
    int px = lon, py = lat;
    v->GoogleCoordinateToPixel(px, py);
    QVERIFY2(px > 0 && px < 512 && py > 0 && py < 384, qPrintable(QStringLiteral("%1,%2").arg(px).arg(py)));
    int gx = px, gy = py;
    v->GoogleCoordinateToLatLng(gx, gy);
    QVERIFY2(qAbs(gx - lon) <= 1.5 * unit && qAbs(gy - lat) <= 1.5 * unit, qPrintable(QStringLiteral("%1 %2").arg(gx - lon).arg(gy - lat)));
    // The view's own conversions go through the page in this mode.
    int cx = v->centerX, cy = v->centerY;
    v->Convert(cx, cy);
    QVERIFY(qAbs(cx - kLon) <= 2 * unit && qAbs(cy - kLat) <= 2 * unit);
}

void TestWeb::overlayOnItsTile()
{
    const int zoom = 13;
    v->runScript(QStringLiteral(" map.zoomTo( %0 ); ").arg(zoom));
    v->SetMapCoordinate(kLon, kLat, true);
    // A small red square to the north-east of the centre.
    const int lon = kLon + 40000, lat = kLat + 20000;
    MapQt::DinamicMapModel* model = lumo->GetMapModel(0);
    MapQt::MapRegion* r = model->ensureRegion(MapQt::RegionSearch, 1);
    auto* o = new MapQt::MapObject;
    auto* sq = new MapQt::MapPolygon;
    sq->setPoints(QVector<QPoint>{{lon - 3000, lat - 2000}, {lon + 3000, lat - 2000}, {lon + 3000, lat + 2000}, {lon - 3000, lat + 2000}});
    sq->brush = new QBrush(Qt::red);
    sq->pen = new QPen(Qt::red);
    o->primitives << sq;
    r->layers[0]->objects << o;
    int px = lon, py = lat;
    v->GoogleCoordinateToPixel(px, py);
    // Beside the square, the tile that holds its position.
    int bx = lon + 20000, by = lat;
    v->GoogleCoordinateToPixel(bx, by);
    const QPoint tb = lumotest::tileOf(lon + 20000, lat, zoom);
    const QColor tile = tileColour(zoom, tb.x(), tb.y());
    // The page loads its tiles in its own time: a loaded machine may need seconds for them.
    QImage img(512, 384, QImage::Format_ARGB32);
    auto photo = [&] {
        lumo->GetMapPhoto2(&img, nullptr, PhotoMap | PhotoDynamic);
        return QColor(img.pixel(bx, by));
    };
    QTRY_COMPARE_WITH_TIMEOUT(photo(), tile, 15000);
    if (qEnvironmentVariableIsSet("LUMO_WEB_DUMP"))
        img.save(qEnvironmentVariable("LUMO_WEB_DUMP"));
    QCOMPARE(QColor(img.pixel(px, py)), QColor(Qt::red));
    model->removeRegion(MapQt::RegionSearch);
}

void TestWeb::wheelSteps()
{
    v->webZoom = 17;
    Notifyer* n = lumo->GetMapNotifyer(0);
    QList<int> scales;
    connect(n, &Notifyer::OnMapScaleChangedSignal, this, [&](int s) { scales << s; });
    QWheelEvent up(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120 * 5), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    v->wheelEvent_html(&up);
    QCOMPARE(v->webZoom, 17);
    QCOMPARE(scales.last(), 1);
    v->webZoom = 3;
    QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -40), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    v->wheelEvent_html(&down);
    QCOMPARE(v->webZoom, 3); // below a step: no level change
    v->wheelEvent_html(&down);
    QCOMPARE(v->webZoom, 3);
    QCOMPARE(scales.last(), 3999999);
    v->webZoom = 10;
    v->wheelEvent_html(&down); // 40 + 40 = one step of 80
    v->wheelEvent_html(&down);
    QCOMPARE(v->webZoom, 9);
}

QTEST_MAIN(TestWeb)
#include "tst_lumo_web.moc"
