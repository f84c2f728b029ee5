/*
 * Draws a map view on a Qt widget and converts between pixels and geographic coordinates held as
 * integers, 1.8e9 units being 180 degrees. The view is a globe, a flat Mercator map (b2D) or a web
 * page with the drawing laid over it (bWebMap). SetMapCoordinate and SetScale move targetPos,
 * ReDraw keeps what it can of the old picture, DrawMap paints the rest, and paintEvent copies the
 * result to the screen. targetPos, imagePos, viewPos and centerPos count pixels on a globe of
 * radius kEarth / scale, so they hold only for the scale they were computed at.
 */
#include "plugins/Lumo/mapview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTextCodec>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "common/clientprompter.h"
#include "common/interfaces.h"
#include "common/settings.h"
#include "plugins/Lumo/htmlview.h"
#include "plugins/Lumo/mainwidget.h"
#include "plugins/Lumo/vectormap.h"

namespace NSMap {

namespace {

constexpr double kPi = 3.141592653589793;
// Divided by the scale this gives the globe's radius in pixels, 1275 at scale 500000. It is also
// the largest scale allowed, where the radius is 1.
constexpr qint64 kEarth = 637814000LL;
const QColor kSea(168, 194, 222);

// The wrap of the planar-to-geographic conversion: bring into [-1.8e9, 1.8e9].
double wrap180(double c)
{
    if (!std::isfinite(c))
        return 0.0;
    // fmod leaves less than one full turn on either side of zero, so a single correction below is
    // enough: 2.0e9 becomes -1.6e9.
    c = std::fmod(c, 3.6e9);
    if (c > 1.8e9)
        c -= 3.6e9;
    if (c < -1.8e9)
        c += 3.6e9;
    return c;
}

// Converting an out-of-range double to int is undefined in C++, so NaN and the infinities give 0
// and other values stop at the int limits. The fraction is cut toward zero.
int truncToInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    if (v > 2147483647.0)
        return 2147483647;
    if (v < -2147483648.0)
        return -2147483647 - 1;
    return int(v);
}


// A bool read from text: false for empty, "0" and "false" in any case.
bool textBool(const QVariant& v)
{
    // INI values arrive as text, while a default passed as a bool comes through unchanged.
    if (v.type() == QVariant::Bool)
        return v.toBool();
    const QString t = v.toString().trimmed();
    // Other text counts as true, even "no".
    return !(t.isEmpty() || t == QLatin1String("0") || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

} // namespace

static QString& appDirOverride()
{
    static QString dir;
    return dir;
}

QString appDir()
{
    const QString& o = appDirOverride();
    // As the other client plug-ins: a test host may serve a folder of its own.
    return o.isEmpty() ? clientApplicationDir() : o;
}

// An empty dir brings back the client's own folder. A view reads its settings while it is
// constructed, so the folder has to be set before that.
void setAppDir(const QString& dir)
{
    appDirOverride() = dir;
}

// One set for the process, shared by the views: their count, the statistics window and memoBlock.
ViewGlobals& viewGlobals()
{
    static ViewGlobals g;
    return g;
}

// The protected form of a password in the settings file, shared with the find plug-in.
QString protectPassword(const QString& clear)
{
    return protectStoredPassword(clear);
}

QString readPassword(const QString& stored)
{
    return readStoredPassword(stored);
}

// Takes 64 bits so that an oversized value is compared before it is narrowed. The result lies in
// 1..kEarth, which keeps kEarth / scale at 1 or more.
int TMapControl::clampScale(qint64 s)
{
    if (s < 1)
        return 1;
    if (s > kEarth)
        return int(kEarth);
    return int(s);
}

// The counter behind loaded may be null; otherwise it must outlive the view, because the
// destructor may write to it. A given mc is borrowed, else the view creates and later deletes its
// own container. LoadSettings has to follow that choice, since Init may call openDatabase on
// mapControl.
TMapControl::TMapControl(int* loaded, QWidget* parent, MAPControl* mc) : QWidget(parent), loadedBytes(loaded)
{
    initLumoResources();
    // Only a first picture: ReDraw replaces it when its size or format differs from what the
    // widget needs.
    image = new QImage(centerX, centerY, QImage::Format_ARGB32);
    image->fill(Qt::transparent);
    // This changes the conversion of local 8-bit text for the whole process, not just for this
    // view.
    if (QTextCodec* codec = QTextCodec::codecForName("CP1251"))
        QTextCodec::setCodecForLocale(codec);
    hitImage = new QImage(10, 10, QImage::Format_ARGB32);
    viewFont = new QFont(QStringLiteral("Arial"), 44);
    viewFont->setStyleStrategy(QFont::PreferAntialias);
    viewFontMetrics = new QFontMetrics(*viewFont);
    mapModel = nullptr;
    cosLat = 0.56;
    fScale = 1.0f;
    if (mc) {
        mapControl = mc;
        bOwnsMapControl = false;
    } else {
        mapControl = new MAPControl;
        bOwnsMapControl = true;
    }
    shiftLimit = int(cosLat * 400000);
    ++viewGlobals().sumComp;
    setMouseTracking(true);

    QFile page(appDir() + QStringLiteral("/WebMaps/init.html"));
    if (page.open(QIODevice::ReadOnly))
        initHtml = page.readAll();
    webView = new html_view(this);
    webView->setPage(new myWebPage(webView));
    // The page view's signals run the same handlers as the widget's own events. In web mode
    // paintEvent paints on webView, which Qt allows only while that widget is being painted.
    connect(webView, &html_view::wheelEvent_s, this, &TMapControl::wheelEvent_html);
    connect(webView, &html_view::paintEvent_s, this, &TMapControl::paintEvent);
    connect(webView, &html_view::mouseMoveEvent_s, this, &TMapControl::mouseMoveEvent);
    connect(webView, &html_view::mousePressEvent_s, this, &TMapControl::mousePressEvent);
    connect(webView, &html_view::mouseReleaseEvent_s, this, &TMapControl::mouseReleaseEvent);
    // Relative links in the page resolve against MapGoogle, although the page itself is read from
    // WebMaps.
    if (!initHtml.isEmpty())
        webView->setHtml(QString::fromUtf8(initHtml),
                         QUrl::fromLocalFile(appDir() + QStringLiteral("/MapGoogle/")));
    webZoom = 10;
    webView->hide();

    LoadSettings();

    ViewGlobals& g = viewGlobals();
    if (!g.wStatistic) {
        // Owned for the process: the models outlive the view that happened to be first.
        g.wStatistic = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
        g.tvStatistic = new QTreeView(g.wStatistic);
        g.statModel = new QStandardItemModel(0, 2, g.wStatistic);
        auto* proxy = new QSortFilterProxyModel(g.wStatistic);
        proxy->setSourceModel(g.statModel);
        g.tvStatistic->setModel(proxy);
        g.tvStatistic->setRootIsDecorated(false);
        g.tvStatistic->setAlternatingRowColors(true);
        g.tvStatistic->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g.tvStatistic->setSortingEnabled(true);
        auto* lay = new QVBoxLayout(g.wStatistic);
        lay->setSpacing(0);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(g.tvStatistic);
        g.tvStatistic->setStyleSheet(QStringLiteral(
            "QTreeView { background-color: rgb(215, 215, 215); }"
            "QTreeView::item:selected { background-color: rgb(163, 186, 234); }"
            "QTreeView::branch:has-children:closed { image: url(:/Pic/resources/branch-closed.png); }"
            "QTreeView::branch:has-children:open { image: url(:/Pic/resources/branch-open.png); }"));
        // The window has to go while the application object still exists. Its tree view, models
        // and layout are its children and go with it, so their pointers are only cleared. The null
        // pointers make DrawMap skip the statistics and let a later view build the window again.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
            ViewGlobals& gg = viewGlobals();
            delete gg.wStatistic;
            gg.wStatistic = nullptr;
            gg.tvStatistic = nullptr;
            gg.statModel = nullptr;
        });
    }
    // In the language of the client now running (a test runs several in one process).
    g.wStatistic->setWindowTitle(tr("Map Statistic"));
}

TMapControl::~TMapControl()
{
    // The byte count must be read before the container is deleted. A borrowed container lives on,
    // so its bytes stay counted.
    if (bOwnsMapControl) {
        // The bytes of an own container leave the shared counter with it.
        if (loadedBytes)
            *loadedBytes -= mapControl->loadedPageBytes();
        delete mapControl;
    }
    mapControl = nullptr;
    delete image;
    delete hitImage;
    delete presentImage;
    delete viewFontMetrics;
    delete viewFont;
    delete followed;
    --viewGlobals().sumComp;
}

// A missing file or key leaves the default given with it. The scale limits set here are replaced
// by SetMapDirectory when the map does not come from a database.
void TMapControl::LoadSettings()
{
    scale1 = 800;
    scale2 = 2000;
    scale3 = 5500;
    scale4 = 10000;
    scale5 = 92000;
    scale6 = 440000;
    presentLon = 770000000;
    presentLat = 600000000;
    presentScale = 500000;
    {
        QSettings s(appDir() + QStringLiteral("/Settings/Lumo.ini"), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Base"));
        bShowMap = true;
        bFromBase = textBool(s.value(QStringLiteral("LoadFromSql"), QStringLiteral("False")));
        bUseCache = textBool(s.value(QStringLiteral("UseCache"), false));
        baseName = s.value(QStringLiteral("BaseName"), QStringLiteral("MapBase")).toString();
        sqlHostName = s.value(QStringLiteral("SqlHostName"), QStringLiteral("127.0.0.1")).toString();
        sqlLogin = s.value(QStringLiteral("SqlLogin"), QStringLiteral("postgres")).toString();
        sqlPassword = readPassword(s.value(QStringLiteral("SqlPassword"), QString()).toString());
        sqlDriver = s.value(QStringLiteral("SqlDriver"), QStringLiteral("postgres")).toString();
        pathToMap = s.value(QStringLiteral("PathToMap"), QStringLiteral("Maps/")).toString();
        sqlPort = s.value(QStringLiteral("SqlPort"), QStringLiteral("5432")).toString().toInt();
        // The setting counts thousands, so 5 becomes 5000, and text that is no number gives 0. The
        // value is global: the view that loads its settings last decides for the others.
        viewGlobals().memoBlock = s.value(QStringLiteral("MemoBlock"), 0).toString().toInt() * 1000;
        s.endGroup();
        s.beginGroup(QStringLiteral("Paint"));
        bSmooth = textBool(s.value(QStringLiteral("EnableSmooth"), QStringLiteral("false")));
        bToolTips = textBool(s.value(QStringLiteral("ShowToolTips"), QStringLiteral("false")));
    }
    {
        QSettings m(appDir() + QStringLiteral("/Settings/Monitoring.ini"), QSettings::IniFormat);
        carFontSize = m.value(QStringLiteral("Base/CarFontSize"), 13).toInt();
    }
    // Cleared so that Init does its work again when the settings are loaded a second time.
    bInitialised = false;
    Init();
}

// DrawMap paints nothing until bInitialised is set here. A file map needs no more than that; for a
// database map openDatabase receives this view, so the connection fields are filled in before the
// call.
void TMapControl::Init()
{
    if (bInitialised)
        return;
    if (!bFromBase) {
        bInitialised = true;
        return;
    }
    connectionName = QStringLiteral("Browser_Map_Lumo");
    bSqlite = sqlDriver == QLatin1String("sqlite3");
    mapControl->openDatabase(this);
    // The pointer is nulled as well, because the drawing code tests it to decide whether there is
    // a presentation picture.
    delete presentImage;
    presentImage = nullptr;
    bInitialised = true;
}

// ---------------------------------------------------------------------------------------------
// Coordinates.

TPoint TMapControl::planarOf(int lon, int lat) const
{
    qint64 R = kEarth / (scale > 0 ? scale : 1);
    const double Rd = double(R > 1 ? R : 1);
    // Longitude is turned by half a turn, so planar x = 0 lies at 180 degrees. At scale 500000
    // (radius 1275), lon 770000000 becomes -1030000000 and x is -2292. Planar y grows southwards:
    // lat 600000000 gives -1335.18, floored to -1336.
    const double l = lon >= 1 ? double(lon) - 1.8e9 : double(lon) + 1.8e9;
    TPoint p;
    p.x = truncToInt(l * Rd * kPi / 1.8e9);
    p.y = truncToInt(std::floor(-double(lat) * Rd * kPi / 1.8e9));
    return p;
}

// Reverses planarOf for targetPos, so the answer is only as fine as one pixel: x = -2292 at radius
// 1275 gives about 770024000, not 770000000. In web mode the coordinate under the picture's middle
// pixel is returned instead.
void TMapControl::GetMapCoordinate(int& lon, int& lat)
{
    if (bWebMap) {
        lon = centerX;
        lat = centerY;
        GoogleCoordinateToLatLng(lon, lat);
        return;
    }
    qint64 Rd = kEarth / (scale > 0 ? scale : 1);
    if (Rd <= 0)
        Rd = 1;
    double c = wrap180(double(targetPos.x) * 1.8e9 / double(Rd) / kPi);
    lon = truncToInt(c > 0 ? c - 1.8e9 : c + 1.8e9);
    const double d = wrap180(double(targetPos.y) * 1.8e9 / double(Rd) / kPi);
    lat = truncToInt(-d);
}

// Replaces a geographic position by its pixel. The globe is an orthographic projection centred on
// imagePos. Points on the far side are not rejected: they get a pixel as if seen through the
// globe.
void TMapControl::atoS(int& lon, int& lat)
{
    if (bWebMap) {
        GoogleCoordinateToPixel(lon, lat);
        return;
    }
    if (b2D) {
        Conv2DCoordToPixel(lon, lat);
        return;
    }
    qint64 Ri = kEarth / (scale > 0 ? scale : 1);
    const double R = double(Ri > 0 ? Ri : 1);
    // Planar y is minus latitude times radius, so this is the centre's latitude in radians.
    const double phi0 = -double(imagePos.y) / R;
    const double s0 = std::sin(phi0), c0 = std::cos(phi0);
    // 572957795 units are one radian. Planar x carries a half turn, so dl is off by pi, and the
    // 1.8e9 added to the colatitude puts a off by pi too. The two sign changes cancel in the
    // products of sin(a) with sin(dl) and cos(dl), so both shifts must stay together.
    const double dl = (double(lon) - double(imagePos.x) * 572957795.0 / R) * kPi / 1.8e9;
    const double a = (900000000.0 - double(lat) + 1.8e9) * kPi / 1.8e9;
    const int hx = centerX / 2, hy = centerY / 2;
    // The two halves hx add up to the centre column, and imagePos - viewPos moves the point by the
    // current drag.
    const double x = std::sin(dl) * R * std::sin(a) + hx + (hx + double(imagePos.x) - viewPos.x + 1);
    const double y = s0 * std::cos(dl) * R * std::sin(a) + c0 * R * std::cos(a) + hy + (hy + double(imagePos.y) - viewPos.y);
    lon = truncToInt(x);
    lat = truncToInt(y);
}

// Replaces a pixel by its geographic position, for the globe centred on centerPos. Mode 1 respects
// the flat map. Mode 0 keeps to the globe formula, which the flat conversions use to find the
// centre; with mode 1 ConvPixelCoordTo2D would call itself without end.
void TMapControl::atoG(int& x, int& y, int mode)
{
    const double dx = double(x) - centerX, dy = double(y) - centerY;
    if (bWebMap) {
        GoogleCoordinateToLatLng(x, y);
        return;
    }
    if (mode == 1 && b2D) {
        ConvPixelCoordTo2D(x, y);
        return;
    }
    qint64 Ri = kEarth / (scale > 0 ? scale : 1);
    const double R = double(Ri > 0 ? Ri : 1);
    const double s = std::sin(-double(centerPos.y) / R), c = std::cos(-double(centerPos.y) / R);
    // The squared depth of the point on the sphere. It is negative outside the disc, and turning
    // the sign gives the root a valid argument, so a pixel beside the globe still yields a
    // position.
    double g = R * R - dx * dx - dy * dy;
    if (g < 0)
        g = -g;
    const double h = std::sqrt(g);
    // The cosine of the angle from the south pole, which is why 9e8 is subtracted at the end. At
    // the centre pixel a is minus the sine of the latitude, so theta is the latitude plus 90
    // degrees.
    const double a = (c * dy - h * s) / R;
    const double theta = (a >= -1 && a <= 1) ? std::acos(a) : a;
    double l = std::sin(theta);
    // At a pole the sine can be zero, and the next step divides by it.
    if (l == 0.0)
        l = 1e-6;
    const double b = ((c * h + s * dy) / R) / l;
    double beta;
    // acos gives an angle without a side, so the sign of dx supplies east or west. On the centre
    // column the point lies on the centre's own meridian or, beyond a pole, on the opposite one.
    if (dx == 0) {
        beta = b > 0 ? 0 : kPi;
    } else if (b >= -1 && b <= 1) {
        beta = std::acos(b);
        if (dx < 0)
            beta = -beta;
    } else {
        beta = b;
    }
    double lon = (double(centerPos.x) / R + beta) * 1.8e9 / kPi + 1.8e9;
    if (lon > 1.8e9)
        lon -= 3.6e9;
    if (lon < -1.8e9)
        lon += 3.6e9;
    x = truncToInt(lon);
    y = truncToInt(theta * 1.8e9 / kPi - 9e8);
}

// Mercator around the centre, where scale is the number of coordinate units per pixel. With fScale
// 1 and scale 500000, a point 5000000 units east of the centre lands 10 pixels to its right. The
// integer divisions cut to whole steps before fScale enlarges them.
void TMapControl::Conv2DCoordToPixel(int& lon, int& lat)
{
    double t;
    // The projection runs to infinity at the poles, so latitude stops at 85 degrees. The two
    // constants are the formula's tangent there, of 87.5 and 2.5 degrees.
    if (lat > 850000000) {
        lat = 850000000;
        t = 22.903765548431192;
    } else if (lat < -850000000) {
        lat = -850000000;
        t = 0.04366094290851201;
    } else {
        t = std::tan(double(lat) * kPi / 1.8e9 * 0.5 + 0.7853981633974483);
    }
    const double m = std::log(t);
    int lonC = centerX, latC = centerY;
    atoG(lonC, latC, 0);
    const double mC = std::log(std::tan(double(latC) * kPi / 1.8e9 * 0.5 + 0.7853981633974483));
    const qint64 sc = scale > 0 ? scale : 1;
    const qint64 dm = qint64(m * 1.8e9 / kPi) - qint64(mC * 1.8e9 / kPi);
    const double y = double(centerY) - double(fScale) * double(dm / sc);
    const double x = double(centerX) + double(fScale) * double((qint64(lon) - lonC) / sc);
    lon = truncToInt(x);
    lat = truncToInt(y);
}

// Longitude is linear and computed directly. Latitude is searched for by running
// Conv2DCoordToPixel on trial values, so the two functions agree, including the stop at 85
// degrees.
void TMapControl::ConvPixelCoordTo2D(int& x, int& y)
{
    int lonC = centerX, latC = centerY;
    atoG(lonC, latC, 0);
    qint64 lo = -850000000, hi = 850000000;
    const double unit = double(scale) / double(fScale);
    for (int i = 0; i < 100; ++i) {
        // The first seven rounds do not halve the range: mid is 0, then 8500000 or -8500000, and
        // true halving starts at i = 7. A mid outside the present range does no harm, since the
        // comparison below still leaves the wanted latitude between lo and hi.
        const int k = i <= 3 ? 100 : i <= 6 ? 10 : 2;
        const qint64 mid = lo / k + hi / k;
        int px = 0, py = int(mid);
        Conv2DCoordToPixel(px, py);
        // Rows grow southwards, so a pixel at or above mid's row lies at or north of mid.
        if (y <= py)
            lo = mid;
        else
            hi = mid;
        // One pixel of the Mercator row spans scale x cos(latitude) units of latitude: the plain
        // scale would leave several pixels of error near the 85th parallel.
        const double span = double(hi - lo);
        const double limit = unit * std::cos(double(lo / 2 + hi / 2) * kPi / 1.8e9);
        if (-limit <= span && span <= limit)
            break;
    }
    const qint64 lat = lo / 2 + hi / 2;
    // The product needs 64 bits: 600 pixels at scale 5000000 are 3000000000 units, more than an
    // int holds.
    const double lon = double(qint64(x - centerX) * qint64(scale)) / double(fScale) + lonC;
    x = truncToInt(lon);
    y = int(lat);
}

int TMapControl::Convert(int& x, int& y)
{
    if (bWebMap)
        GoogleCoordinateToLatLng(x, y);
    else
        atoG(x, y, 1);
    return 1;
}

// A target less than one scale unit from the present centre on both axes is dropped, and so is a
// call during a drag. Neither draws, even with redraw set.
void TMapControl::SetMapCoordinate(int lon, int lat, bool redraw)
{
    int cLon = centerX, cLat = centerY;
    atoG(cLon, cLat, 1);
    if (qint64(cLon) > qint64(lon) - scale && qint64(cLon) < qint64(lon) + scale && qint64(cLat) > qint64(lat) - scale
        && qint64(cLat) < qint64(lat) + scale)
        return;
    if (bDragging)
        return;
    if (bWebMap) {
        // OpenLayers takes degrees, hence the division by 1e7. The page moves its own map, and
        // targetPos is not changed on this path.
        runScript(QStringLiteral("  map.setCenter(new OpenLayers.LonLat(%0, %1).transform(new "
                                 "OpenLayers.Projection(\"EPSG:4326\"), new OpenLayers.Projection(\"EPSG:900913\"))); ")
                      .arg(lon / 1e7, 10, 'f', 7, QLatin1Char(' '))
                      .arg(lat / 1e7, 10, 'f', 7, QLatin1Char(' ')));
        ReDraw();
        return;
    }
    targetPos = planarOf(lon, lat);
    const double c = std::fabs(std::cos(-double(lat) * kPi / 1.8e9));
    cosLat = c;
    bool full = false;
    // computeGlobeFrame divides by cosLat, so it is kept above zero near the poles. The picture is
    // then drawn whole.
    if (c < 0.0001) {
        cosLat = 0.0001;
        shiftLimit = 40;
        full = redraw;
    } else {
        shiftLimit = int(c * 400000);
        if (redraw) {
            // Shifting the old picture only approximates a turned globe, so it is limited to small
            // scales away from the poles. With c above 0.2 shiftLimit is at least 80000, which
            // leaves 5500 as the bound that decides.
            if (scale >= shiftLimit || c <= 0.2 || scale > 5500) {
                full = true;
            } else {
                const qint64 dx = qint64(targetPos.x) - imagePos.x, dy = qint64(targetPos.y) - imagePos.y;
                if (dx == 0 && dy == 0)
                    return;
                // A move larger than the picture leaves nothing to reuse. Otherwise dx is
                // shortened by c, because planar x is measured as on the equator: at 60 degrees
                // 100 units are about 50 pixels.
                if (qAbs(dx) > 2 * centerX || qAbs(dy) > 2 * centerY)
                    ReDraw(targetPos, 0, 0, 0);
                else
                    ReDraw(targetPos, int(double(dx) * c), int(dy), 0);
            }
        }
    }
    if (full) {
        viewPos = imagePos = centerPos;
        ReDraw(targetPos, 0, 0, 0);
    }
    // Done after the drawing, since the shift above is measured from the old imagePos. With these
    // positions equal no drag offset remains.
    centerPos = dragRef = viewPos = imagePos = targetPos;
}

// The centre is read before the scale changes, because targetPos counts pixels of the old radius;
// SetMapCoordinate then computes it afresh for the new one. The signal carries the clamped scale.
void TMapControl::SetScale(int newScale, bool redraw)
{
    int lon = 0, lat = 0;
    GetMapCoordinate(lon, lat);
    scale = clampScale(newScale);
    imagePos = dragRef = centerPos = viewPos = targetPos;
    SetMapCoordinate(lon, lat, redraw);
    if (notifyer)
        emit notifyer->OnMapScaleChangedSignal(scale);
}

void TMapControl::SetMapDirectory()
{
    mapControl->setDirectory(pathToMap, this);
    // A map in files may bring its own limits between page levels. pageLevel tests them in turn
    // and needs them ascending.
    if (!bFromBase) {
        QSettings s(QDir(pathToMap).filePath(QStringLiteral("MapSettings.ini")), QSettings::IniFormat);
        s.beginGroup(QStringLiteral("Scales"));
        scale1 = s.value(QStringLiteral("scale1"), 800).toInt();
        scale2 = s.value(QStringLiteral("scale2"), 2000).toInt();
        scale3 = s.value(QStringLiteral("scale3"), 5500).toInt();
        scale4 = s.value(QStringLiteral("scale4"), 10000).toInt();
        scale5 = s.value(QStringLiteral("scale5"), 92000).toInt();
        scale6 = s.value(QStringLiteral("scale6"), 440000).toInt();
    }
    // Sets the position without drawing; SetScale reads it back and does the drawing.
    SetMapCoordinate(770000000, 600000000, false);
    SetScale(500000, true);
    presentLon = 770000000;
    presentLat = 600000000;
    presentScale = 500000;
}

// The presentation frame is 1120 by 840 pixels at fScale 1, around the centre. Its corners are
// kept as geographic positions, so paintEvent can turn them back into pixels after the map has
// moved.
void TMapControl::UpdateBoundaries()
{
    int x1 = int(centerX - fScale * 560), y1 = int(centerY - fScale * 420);
    atoG(x1, y1, 1);
    boundWest = x1;
    boundNorth = y1;
    int x2 = int(centerX + fScale * 560), y2 = int(centerY + fScale * 420);
    atoG(x2, y2, 1);
    boundEast = x2;
    boundSouth = y2;
}

// Takes the visible area in web mode from two pixels, the centre and the lower right corner. West
// and north are mirrored from these in 64 bits, as twice a longitude can exceed an int. Colatitude
// is 900000000 minus latitude.
void TMapControl::GetMapParam(TPoint& center, FunObjParam& param)
{
    int lonC = centerX, latC = centerY;
    GoogleCoordinateToLatLng(lonC, latC);
    center.x = lonC;
    center.y = latC;
    param.screenX = centerX;
    param.screenY = centerY;
    int lonE = 2 * centerX, latS = 2 * centerY;
    GoogleCoordinateToLatLng(lonE, latS);
    frameEast = lonE;
    frameWest = int(2 * qint64(lonC) - lonE);
    frameSouthColat = 900000000 - latS;
    frameNorthColat = int(900000000 - (2 * qint64(latC) - latS));
    param.clipLeft = frameWest;
    param.clipTop = frameNorthColat;
    param.clipRight = frameEast;
    param.clipBottom = frameSouthColat;
    double l = wrap180(double(lonE));
    if (l < 0)
        l += 1.8e9;
    double m = double(lonC);
    if (m < 0)
        m += 1.8e9;
    // Longitude units per pixel over half the width. Negative longitudes were raised by 1.8e9, so
    // a half that crosses zero has l below m: centre -1e8 becomes 1.7e9, edge 1e8 stays, and the
    // span is 1.8e9 - 1.7e9 + 1e8 = 2e8.
    const double r = l > m ? (l - m) / centerX : (1.8e9 - m + l) / centerX;
    // DrawMap saved the scale before calling this and puts it back at its end, so the page's scale
    // lasts for one drawing.
    if (r > 0)
        scale = clampScale(qint64(r));
    param.cosLat = std::cos(double(latC) / 1.8e9 * kPi);
}

void TMapControl::Resize()
{
    // The handler gets a null event here, so it must not read from it.
    resizeEvent(nullptr);
}

// A scale equal to a limit belongs to the next level: with the default limits 800 gives level 2,
// and 440000 or more gives level 7.
int TMapControl::pageLevel(int s) const
{
    if (s < scale1)
        return 1;
    if (s < scale2)
        return 2;
    if (s < scale3)
        return 3;
    if (s < scale4)
        return 4;
    if (s < scale5)
        return 5;
    if (s < scale6)
        return 6;
    return 7;
}

void TMapControl::ReloadMap()
{
    mapControl->reload(this);
}

// ---------------------------------------------------------------------------------------------
// Drawing.

void moveImgPart(QImage* image, int x, int y, int w, int h, int dx, int dy)
{
    // The copy below counts two bytes per pixel. A 32-bit picture, as used in web mode, is left as
    // it is.
    if (!image || image->depth() != 16)
        return;
    const int width = image->width(), height = image->height();
    // Columns run up to but not including c1, while r1 is the last row itself. Moving a 100 pixel
    // wide picture by dx = -10 gives columns 10 to 99, which land on 0 to 89.
    const int c0 = qMax(0, -dx - x), c1 = qMin(w, width - x - dx);
    const int r0 = qMax(0, -dy - y), r1 = qMin(h, height - y - dy) - 1;
    // The source columns and rows must lie inside the image too.
    const int sc0 = qMax(c0, -x), sc1 = qMin(c1, width - x);
    const int sr0 = qMax(r0, -y), sr1 = qMin(r1, height - y - 1);
    if (sc1 <= sc0 || sr1 < sr0)
        return;
    const int n = (sc1 - sc0) * 2;
    auto moveRow = [&](int r) {
        // dst is fetched first: scanLine may detach a shared image, and src must then point into
        // the same buffer.
        uchar* dst = image->scanLine(y + r + dy) + (x + sc0 + dx) * 2;
        const uchar* src = image->constScanLine(y + r) + (x + sc0) * 2;
        memmove(dst, src, size_t(n));
    };
    // Rows are copied in the order that reads each one before it is overwritten: top down when
    // moving up, bottom up otherwise. memmove covers the overlap within a row when dy is 0.
    if (dy < 0) {
        for (int r = sr0; r <= sr1; ++r)
            moveRow(r);
    } else {
        for (int r = sr1; r >= sr0; --r)
            moveRow(r);
    }
}

void TMapControl::ReDraw(TPoint P, int dx, int dy, int mode)
{
    // Sizes are made even and at least 2, so that twice the centre is exactly the picture's width
    // and height.
    const int w = qMax(2, width() & ~1), h = qMax(2, height() & ~1);
    const QImage::Format want = bWebMap ? QImage::Format_ARGB32 : QImage::Format_RGB555;
    if (!image || image->width() != w || image->height() != h || image->format() != want) {
        centerX = w / 2;
        centerY = h / 2;
        delete image;
        image = new QImage(2 * centerX, 2 * centerY, want);
        // A new picture has no content to shift, so the positions are aligned and the whole map is
        // drawn.
        viewPos = dragRef = imagePos = targetPos;
        P = targetPos;
        dx = dy = 0;
    }
    if (bPresent && presentImage) {
        centerX = presentImage->width() / 2;
        centerY = presentImage->height() / 2;
    }
    const int W = 2 * centerX, H = 2 * centerY;
    if (bWebMap || b2D || (dx == 0 && dy == 0)) {
        DrawMap(P, W, H, 0, 0, 0, 0, 0, 0, mode, nullptr);
        return;
    }
    QImage* target = (bPresent && presentImage) ? presentImage : image;
    // The centre moves by (dx, dy), so the picture moves the other way, and the bared L shape is
    // drawn as two rectangles. DrawMap takes each as right, bottom, left, top. In a 1000 x 800
    // picture with dx = 30 and dy = -20 they are columns 970 to 1000 at full height and rows 0 to
    // 20 left of column 970.
    moveImgPart(target, 0, 0, W, H, -dx, -dy);
    if (dx > 0 && dy > 0)
        DrawMap(P, W, H, W - dx, 0, W - dx, H, 0, H - dy, mode, nullptr);
    else if (dx > 0)
        DrawMap(P, W, H, W - dx, 0, W - dx, -dy, 0, 0, mode, nullptr);
    else if (dy > 0)
        DrawMap(P, W, H, 0, H - dy, -dx, H - dy, 0, 0, mode, nullptr);
    else
        DrawMap(P, W, -dy, 0, 0, -dx, H, 0, -dy, mode, nullptr);
}

// Drops any drag offset and draws everything; repaint shows it at once instead of waiting for the
// event loop.
void TMapControl::ReDraw()
{
    dragRef = viewPos = imagePos = targetPos;
    ReDraw(targetPos, 0, 0, 0);
    repaint();
}

void TMapControl::computeGlobeFrame(const TPoint& P, qint64 Rd)
{
    // When the globe is this small the whole Earth counts as visible.
    if (double(Rd) * cosLat <= 300) {
        frameWest = -1800000000;
        frameEast = 1800000000;
        frameNorthColat = 0;
        frameSouthColat = 1800000000;
        return;
    }
    double c = wrap180(double(P.x) * 1.8e9 / double(Rd) / kPi);
    const double lonC = std::trunc(c > 0 ? c - 1.8e9 : c + 1.8e9);
    // A pixel spans more longitude away from the equator, hence the division by cosLat. With
    // radius 1275, cosLat 0.5 and centerX 500, half is about 449000000, or 45 degrees. The edges
    // are not wrapped and may pass 180 degrees.
    const double half = centerX / cosLat * 1.8e9 / double(Rd) / kPi;
    frameWest = truncToInt(lonC - half);
    frameEast = truncToInt(lonC + half);
    const double colat = std::trunc(wrap180(double(P.y) * 1.8e9 / double(Rd) / kPi) + 9e8);
    const double halfV = centerY * 1.8e9 / double(Rd) / kPi;
    frameNorthColat = truncToInt(colat - halfV);
    frameSouthColat = truncToInt(colat + halfV);
}

// Paints the first rectangle, or the whole picture if that rectangle covers it; the second matters
// for partial drawing. A lent external painter receives the drawing instead of the view's own
// picture and gets its state back at the end.
void TMapControl::DrawMap(TPoint P, int right1, int bottom1, int left1, int top1, int right2, int bottom2, int left2,
                          int top2, int mode, QPainter* external)
{
    Q_UNUSED(mode);
    if (!bInitialised || !image)
        return;
    QImage* target = (bPresent && bMapManage && presentImage) ? presentImage : image;
    QPainter own;
    QPainter* painter = external;
    if (!painter) {
        if (!own.begin(target))
            return;
        painter = &own;
    }
    painter->save();
    painter->setFont(*viewFont);
    if (bSmooth)
        painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const bool partial = !(right1 - left1 == 2 * centerX && bottom1 - top1 == 2 * centerY);
    const int savedScale = scale;
    if (scale < 1)
        scale = 10;
    qint64 Rd = kEarth / scale;
    if (Rd < 1)
        Rd = 1;
    if (bWebMap) {
        GetMapParam(P, transParam);
    } else if (b2D) {
        transParam.screenX = centerX;
        transParam.screenY = centerY;
        int cx = centerX, cy = centerY;
        // On the flat map P becomes the geographic centre instead of a planar one. The frame comes
        // from the picture's corners and areaB from the second rectangle, as west, north, east,
        // south with latitudes turned into colatitudes.
        ConvPixelCoordTo2D(cx, cy);
        P.x = cx;
        P.y = cy;
        int ex = 2 * centerX, ey = 2 * centerY;
        ConvPixelCoordTo2D(ex, ey);
        int wx = 0, wy = 0;
        ConvPixelCoordTo2D(wx, wy);
        frameEast = ex;
        frameSouthColat = 900000000 - ey;
        frameWest = wx;
        frameNorthColat = 900000000 - wy;
        int ax = left2, ay = top2, bx = right2, by = bottom2;
        ConvPixelCoordTo2D(ax, ay);
        ConvPixelCoordTo2D(bx, by);
        transParam.areaB[0] = qMin(ax, bx);
        transParam.areaB[1] = 900000000 - qMax(ay, by);
        transParam.areaB[2] = qMax(ax, bx);
        transParam.areaB[3] = 900000000 - qMin(ay, by);
        transParam.clipLeft = frameWest;
        transParam.clipTop = frameNorthColat;
        transParam.clipRight = frameEast;
        transParam.clipBottom = frameSouthColat;
    }
    // In web and flat mode P is geographic, which computeGlobeFrame could not use. There this line
    // is reached only for a small globe, and the function then returns before it reads P.
    if (double(Rd) * cosLat <= 300 || (!bWebMap && !b2D))
        computeGlobeFrame(P, Rd);
    scaleLevel = pageLevel(scale);
    if (scaleLevel == 7) {
        transParam.clipLeft = frameWest;
        transParam.clipTop = frameNorthColat;
        transParam.clipRight = frameEast;
        transParam.clipBottom = frameSouthColat;
        transParam.areaB[0] = -1800000000;
        transParam.areaB[1] = 0;
        transParam.areaB[2] = 1800000000;
        transParam.areaB[3] = 1800000000;
    }
    ViewGlobals& g = viewGlobals();
    if (g.wStatistic && g.wStatistic->isVisible() && g.statModel) {
        if (g.statModel->rowCount() < 1)
            g.statModel->setRowCount(1);
        g.statModel->setData(g.statModel->index(0, 1), scaleLevel);
    }
    if (bFillBackground) {
        const QRect whole(0, 0, 2 * centerX, 2 * centerY);
        if (partial) {
            // QRect built from two points includes the second one, so 1 is taken off the exclusive
            // right and bottom edges.
            painter->fillRect(QRect(QPoint(left1, top1), QPoint(right1 - 1, bottom1 - 1)), kSea);
            painter->fillRect(QRect(QPoint(left2, top2), QPoint(right2 - 1, bottom2 - 1)), kSea);
        } else if (bWebMap) {
            // The overlay's own picture is cleared; over a lent painter (a photo holding the
            // grabbed page) transparency paints nothing.
            if (!bShowMap || bMapManage) {
                painter->fillRect(whole, kSea);
            } else if (!external) {
                // Under SourceOver a transparent fill would leave the old pixels standing; Source
                // replaces them. The mode is set back for the layers that follow.
                painter->setCompositionMode(QPainter::CompositionMode_Source);
                painter->fillRect(whole, Qt::transparent);
                painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
            }
        } else if (b2D) {
            painter->fillRect(whole, kSea);
        } else if (bShowMap) {
            painter->fillRect(whole, Qt::black);
            // Below a radius of 3000 pixels the globe is drawn as a disc on black; from there on
            // the whole picture is filled as sea.
            if (Rd < 3000) {
                painter->setBrush(kSea);
                painter->setPen(QPen());
                painter->drawEllipse(QPoint(right1 / 2, bottom1 / 2), int(Rd), int(Rd));
            } else {
                painter->fillRect(whole, kSea);
            }
        } else {
            painter->fillRect(whole, Qt::white);
        }
    }
    if ((bDrawLayers || bMapManage) && bShowMap)
        drawVectorLayers(*painter, P, Rd, partial, right1, bottom1, left1, top1, right2, bottom2, left2, top2);
    if (partial)
        ++partialDraws;
    else
        ++fullDraws;
    painter->restore();
    scale = savedScale;
}

void TMapControl::drawVectorLayers(QPainter& painter, const TPoint& P, qint64 Rd, bool partial, int right1,
                                   int bottom1, int left1, int top1, int right2, int bottom2, int left2, int top2)
{
    // The edges are passed without taking off 1, so right() and bottom() of these rectangles
    // return the exclusive limits.
    mapControl->draw(this, painter, P, Rd, partial, QRect(QPoint(left1, top1), QPoint(right1, bottom1)),
                     QRect(QPoint(left2, top2), QPoint(right2, bottom2)), transParam);
}

void TMapControl::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    // atoG works from centerPos, so from here on pixels are converted for the position now shown,
    // drag included.
    centerPos = viewPos;
    if (!image)
        return;
    const int ox = width() / 2 - centerX, oy = height() / 2 - centerY;
    int fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    if (bPresent) {
        if (bMapManage)
            UpdateBoundaries();
        fx1 = boundWest;
        fy1 = boundNorth;
        atoS(fx1, fy1);
        fx2 = boundEast;
        fy2 = boundSouth;
        atoS(fx2, fy2);
        // At fScale 1 the frame takes the exact size of the picture, so rounding in atoS cannot
        // cause it to be stretched.
        if (fScale == 1.0f && presentImage) {
            fx2 = fx1 + presentImage->width();
            fy2 = fy1 + presentImage->height();
        }
    }
    QPainter painter;
    if (bWebMap) {
        if (!painter.begin(webView))
            return;
        painter.drawImage(0, 0, *image);
    } else {
        if (!painter.begin(this))
            return;
        if (bPresent) {
            painter.setClipRect(rect());
            painter.fillRect(rect(), Qt::lightGray);
            const QRect frame(QPoint(fx1 + ox, fy1 + oy), QPoint(fx2 + ox - 1, fy2 + oy - 1));
            painter.setClipRect(frame);
            if (presentImage && bShowMap)
                painter.drawImage(frame, *presentImage);
            else
                painter.fillRect(frame, Qt::white);
            if (bMapGrid)
                drawGrid(painter, ox, oy);
        } else {
            painter.drawImage(0, 0, *image);
        }
    }
    if (bPaintOverlays)
        paintOverlays(painter);
    if (bPresent) {
        painter.setClipRect(rect());
        painter.setPen(QPen(Qt::white, 1));
        painter.drawLine(fx1 + ox, fy1 + oy, fx1 + ox, fy2 + oy);
        painter.drawLine(fx1 + ox, fy1 + oy, fx2 + ox, fy1 + oy);
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(fx1 + ox + 2, fy2 + oy + 2, fx2 + ox + 2, fy2 + oy + 2);
        painter.drawLine(fx2 + ox + 2, fy2 + oy, fx2 + ox + 2, fy1 + oy + 2);
    }
}

void TMapControl::paintOverlays(QPainter& painter)
{
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The null lists mean that no hits are collected here; generateToolTip passes lists instead.
    DrawDinamicModel(&painter, centerPos, nullptr, nullptr);
    scaleBar.frameAlpha = 192;
    scaleBar.barLength = -1;
    if (mainWidget && mainWidget->active == this && !bPresent) {
        const int R = int(float(kEarth / (scale > 0 ? scale : 1)));
        QPixmap* bar = scaleBar.drawScaleBarPixmap(R, image->width() / 2 - 20);
        // Clip and transform are reset so that the bar and the frame around the active view use
        // plain widget pixels.
        painter.setClipping(false);
        painter.resetTransform();
        painter.drawPixmap(10, image->height() - 40, *bar);
        painter.setPen(QPen(QColor(217, 0, 0), 7));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect());
    }
}

void TMapControl::drawGrid(QPainter& painter, int ox, int oy)
{
    int d = scale > 0 ? QString::number(scale).size() : 0;
    // The step is a power of ten taken from the number of digits: scale 5000 has four, giving 10^5
    // units or 0.01 degree, and scale 500000 gives 1 degree. Scales of eight digits or more do not
    // get the extra power.
    const int exponent = scale <= 0 ? 1 : (d <= 7 ? d + 1 : d);
    const qint64 step = qint64(std::pow(10.0, exponent));
    painter.setPen(Qt::blue);
    // The loop variable has 64 bits because a longitude near 1.8e9 plus a step of 10^9 exceeds an
    // int.
    for (qint64 lon = step * (boundWest / step + 1); lon < boundEast; lon += step) {
        int x = int(lon), y = 0;
        atoS(x, y);
        painter.drawLine(x + ox, 0, x + ox, height());
    }
    for (qint64 lat = step * (boundSouth / step + 1); lat < boundNorth; lat += step) {
        int x = 0, y = int(lat);
        atoS(x, y);
        painter.drawLine(0, y + oy, width(), y + oy);
    }
}

int TMapControl::GetMapPhoto(QPixmap* pixmap)
{
    QPainter painter(pixmap);
    const int hx = pixmap->width() / 2, hy = pixmap->height() / 2;
    if (bPresent && presentImage)
        painter.drawImage(hx - presentImage->width() / 2, hy - presentImage->height() / 2, *presentImage);
    // A picture at least as large as the photo is copied from its middle. Otherwise the map is
    // drawn again, with the centre set to the photo's for the time being.
    if (image && image->width() >= pixmap->width() && image->height() >= pixmap->height() && !bWebMap) {
        painter.drawImage(hx - image->width() / 2, hy - image->height() / 2, *image);
        return 1;
    }
    const int sx = centerX, sy = centerY;
    centerX = pixmap->width() / 2;
    centerY = pixmap->height() / 2;
    if (bWebMap) {
        // Grabbing the page makes it paint, which runs paintEvent. With the flag off the overlays
        // stay out of the photo.
        bPaintOverlays = false;
        webView->resize(pixmap->size());
        const QPixmap grabbed = webView->grab();
        bPaintOverlays = true;
        painter.drawPixmap(hx - grabbed.width() / 2, hy - grabbed.height() / 2, grabbed);
    }
    DrawMap(centerPos, 2 * centerX, 2 * centerY, 0, 0, 0, 0, 0, 0, 0, &painter);
    centerX = sx;
    centerY = sy;
    return 1;
}

int TMapControl::GetMapPhoto2(QImage* picture, int mode)
{
    const int sx = centerX, sy = centerY;
    centerX = picture->width() / 2;
    centerY = picture->height() / 2;
    // Without the background fill, what the caller already has in the picture stays visible
    // between the drawn objects. The flag is set back to true at the end, since ordinary drawing
    // depends on it.
    bFillBackground = !(mode & PhotoTransparent);
    QPainter painter(picture);
    if (mode & PhotoMap) {
        if (bWebMap) {
            bPaintOverlays = false;
            webView->resize(picture->size());
            const QPixmap grabbed = webView->grab();
            bPaintOverlays = true;
            painter.drawPixmap(centerX - grabbed.width() / 2, centerY - grabbed.height() / 2, grabbed);
        }
        DrawMap(centerPos, 2 * centerX, 2 * centerY, 0, 0, 0, 0, 0, 0, 0, &painter);
    }
    if (mode & PhotoDynamic) {
        // The model is drawn for the picture's own centre, with no drag offset.
        const TPoint sv = viewPos;
        viewPos = imagePos;
        DrawDinamicModel(&painter, centerPos, nullptr, nullptr);
        viewPos = sv;
    }
    painter.end();
    bFillBackground = true;
    centerX = sx;
    centerY = sy;
    return 1;
}

void TMapControl::CheckMap(QPoint pixel, QList<qint64>* ids)
{
    if (!ids)
        return;
    // hitImage is a small scratch surface here and is not shown on screen. OpaqueMode makes text
    // drawn with this painter fill its box, not just its letters.
    QPainter painter(hitImage);
    QFont f(QStringLiteral("Tahoma"), 44);
    f.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(f);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(QBrush(Qt::black));
    mapControl->hitTest(this, painter, pixel, ids);
}

void TMapControl::generateToolTip()
{
    QList<MapPrimitiveRib> objectHits, primitiveHits;
    {
        // The block ends this painter before CheckMap opens its own on hitImage, as Qt allows one
        // painter at a time on an image.
        QPainter painter(hitImage);
        TPoint p;
        p.x = lastMouseX;
        p.y = lastMouseY;
        DrawDinamicModel(&painter, p, &objectHits, &primitiveHits);
    }
    // The lists are locals passed by pointer, so a receiver has to use them during the emit and
    // must not keep the pointer.
    if (notifyer && !objectHits.isEmpty())
        emit notifyer->OnDynamicObjectsHintedSignal(&objectHits);
    if (notifyer && !primitiveHits.isEmpty())
        emit notifyer->OnMapPrimitivesHintedSignal(&primitiveHits, lastMouseX, lastMouseY);
    QList<qint64> ids;
    CheckMap(QPoint(lastMouseX, lastMouseY), &ids);
    if (notifyer && !ids.isEmpty())
        emit notifyer->OnObjectsHintedSignal(&ids);
}

} // namespace NSMap
