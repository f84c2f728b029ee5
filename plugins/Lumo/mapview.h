#pragma once

// NSMap::TMapControl: one map view (a pane of a map window). It keeps the view's settings, display
// modes, position and scale, the off-screen picture the map is drawn into, the web view of the
// web-map mode and the link to the map database; it turns input into navigation and map events.

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QPointer>
#include <QStaticText>
#include <QString>
#include <QVector>
#include <QWidget>

#include "common/dinamicmapmodel.h"
#include "plugins/Lumo/scalebar.h"
#include "plugins/Lumo/transform.h"

class Notifyer;
class QPainter;
class QStandardItemModel;
class QTreeView;
class html_view;

// Registers the plug-in's pictures (icons, layout pictures, the area texture) once.
void initLumoResources();

namespace NSMap {

class MAPControl;
class TMainWidget;

// Process-wide state shared by every map view of the plug-in.
struct ViewGlobals
{
    int memoBlock = 0; // page memory budget, bytes
    int sumComp = 0;   // live views
    // The statistics window lives for the process, not for the first view that made it.
    QWidget* wStatistic = nullptr;
    QTreeView* tvStatistic = nullptr;
    QStandardItemModel* statModel = nullptr;
    // The link to the server is down: vehicle markers show a stale state and are drawn grey.
    bool staleVehicles = false;
};
ViewGlobals& viewGlobals();

// The application folder the plug-in reads its files under (settings, web page): the client's
// application folder unless set (tests, tools).
QString appDir();
void setAppDir(const QString& dir);

// Settings file helpers shared by the view and the settings page.
QString protectPassword(const QString& clear);
QString readPassword(const QString& stored);

class TMapControl : public QWidget
{
    Q_OBJECT
    // Read by the players' tests through the host, which knows the class only by name.
    Q_PROPERTY(qint64 projectedPoints MEMBER projectedPoints)
public:
    TMapControl(int* loadedBytes, QWidget* parent, MAPControl* mapControl);
    ~TMapControl() override;

    void LoadSettings();
    void Init();

    // Coordinates and navigation.
    void SetMapCoordinate(int lon, int lat, bool redraw);
    void SetScale(int newScale, bool redraw);
    void SetMapDirectory();
    void GetMapCoordinate(int& lon, int& lat);
    void atoG(int& x, int& y, int mode);
    void atoS(int& lon, int& lat);
    void Conv2DCoordToPixel(int& lon, int& lat);
    void ConvPixelCoordTo2D(int& x, int& y);
    int Convert(int& x, int& y);
    void UpdateBoundaries();
    void GetMapParam(TPoint& center, FunObjParam& param);
    void Resize();
    // Planar coordinates of a geographic position at the current scale.
    TPoint planarOf(int lon, int lat) const;

    // Drawing.
    void ReDraw(TPoint centre, int dx, int dy, int mode);
    void ReDraw();
    void DrawMap(TPoint centre, int right1, int bottom1, int left1, int top1, int right2, int bottom2, int left2,
                 int top2, int mode, QPainter* painter);
    int GetMapPhoto(QPixmap* pixmap);
    int GetMapPhoto2(QImage* image, int mode);
    void CheckMap(QPoint pixel, QList<qint64>* ids);
    void DrawDinamicModel(QPainter* painter, TPoint point, QList<MapPrimitiveRib>* objectHits,
                          QList<MapPrimitiveRib>* primitiveHits);
    void ReloadMap();

    // Web map.
    void GoogleCoordinateToPixel(int& lon, int& lat);
    void GoogleCoordinateToLatLng(int& x, int& y);
    void runScript(const QString& script);
    void setWebMode(bool on);

    // Scale limits: every stored scale stays within them.
    static int clampScale(qint64 s);

    // --- state (names as the other parts of the plug-in use them) ---
    bool bPaintOverlays = true;
    bool bFromBase = false;
    bool bUseCache = false;
    bool bWebMap = false;
    bool b2D = false;
    bool bPresent = false;
    bool bMapManage = false;
    bool bShowMap = true;
    bool bDrawLayers = true;
    bool bMapGrid = false;
    bool bFillBackground = true;
    bool bInitialised = true;
    QString baseName, sqlHostName, sqlLogin, sqlPassword, sqlDriver, pathToMap;
    int sqlPort = 5432;
    bool bSmooth = false;
    bool bToolTips = false;
    float fScale = 1.0f;
    int presentLon = 770000000;
    int presentLat = 600000000;
    int presentScale = 500000;
    int boundWest = 0, boundEast = 0, boundNorth = 0, boundSouth = 0;
    html_view* webView = nullptr;
    Notifyer* notifyer = nullptr;
    int* loadedBytes = nullptr;
    MapQt::DinamicMapModel* mapModel = nullptr;
    QByteArray initHtml;
    int scale = 1000;
    int webZoom = 10;
    int scale1 = 800, scale2 = 2000, scale3 = 5500, scale4 = 10000, scale5 = 92000, scale6 = 440000;
    QImage* presentImage = nullptr;
    bool bOwnsMapControl = false;
    int centerX = 128, centerY = 128;
    int frameEast = 0, frameSouthColat = 0, frameWest = 0, frameNorthColat = 0;
    bool bSqlite = false;
    QImage* image = nullptr;
    QImage* hitImage = nullptr;
    TMainWidget* mainWidget = nullptr;
    int layersLevel = 0;
    QString connectionName;
    QFontMetrics* viewFontMetrics = nullptr;
    QFont* viewFont = nullptr;
    MAPControl* mapControl = nullptr;
    int carFontSize = 13;
    // Vehicle captions laid out once: laying a caption out again at every paint held the
    // window for most of a paint with thousands of vehicles in view.
    QHash<QString, QStaticText> captionCache;
    int scaleLevel = 1;
    int shiftLimit = 224000;
    double cosLat = 0.56;
    QString connectError;
    MapScaleFloatItem scaleBar;

    // Interaction state.
    bool bDragging = false;
    TPoint targetPos, centerPos, imagePos, viewPos, dragRef;
    int lastMouseX = 0, lastMouseY = 0;
    MapPrimitiveRib* followed = nullptr;
    int wheelRest = 0;    // wheel delta below a whole notch, kept for the next event
    int webWheelRest = 0; // the same for the web map (80 a step)

    // Counters for tests and the benchmark.
    int fullDraws = 0;
    int partialDraws = 0;
    qint64 projectedPoints = 0; // dynamic-model points projected to the screen

    int pageLevel(int s) const;

public slots:
    void generateToolTip();
    void wheelEvent_html(QWheelEvent* event);
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

protected:
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPoint presentationOffset(const QPoint& p) const;
    void paintOverlays(QPainter& painter);
    void drawGrid(QPainter& painter, int ox, int oy);
    void computeGlobeFrame(const TPoint& P, qint64 Rd);
    void drawVectorLayers(QPainter& painter, const TPoint& P, qint64 Rd, bool partial, int right1, int bottom1,
                          int left1, int top1, int right2, int bottom2, int left2, int top2);

    QVector<QPoint> dynPoints; // screen points of one primitive (grown as needed)
    // Large layers of the dynamic model drawn once per view and content (dinamicdraw.cpp).
    struct DynLayerImage
    {
        quint64 content = 0;
        QByteArray view;
        QImage image;
        int drawn = 0;          // slots of the layer's primitives the picture holds
        quint64 drawnHash = 0;  // the layer's content mixed up to the last of them
        QPen pen;
        QBrush brush;
        QFont font;
        QPainter::RenderHints hints;
        Qt::BGMode backgroundMode = Qt::TransparentMode;
        QBrush background;
        bool used = false;
    };
    QHash<QPair<const void*, int>, DynLayerImage> dynLayerImages;
    FunObjParam dynParam;
    FunObjParam transParam;
};

// Shifts a rectangle of a 16-bit image in place by (dx, dy).
void moveImgPart(QImage* image, int x, int y, int w, int h, int dx, int dy);

} // namespace NSMap
