#pragma once

// The vector map of the map views: layer descriptions, loaded pages with their layer pieces and
// objects, read from a map directory through the map store's page codec and drawn under the
// dynamic model (globe and flat transforms), plus the hit test behind clicks and hints.

#include <QImage>
#include <QMap>
#include <QSet>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QVector>

#include "common/dinamicmapmodel.h"
#include "plugins/Lumo/transform.h"

struct BlockGraphObject;
class QPixmap;

namespace NSMap {

class TMapControl;
struct Region;

// The description of one layer, shared by all its pieces.
struct LayerProperties
{
    LayerProperties() = default;
    ~LayerProperties();
    LayerProperties(const LayerProperties&) = delete;
    LayerProperties& operator=(const LayerProperties&) = delete;

    qint32 Number = 0;
    bool Transparent = false;
    bool Visible = true;
    qint32 Type = 2;
    qint32 signCount = 0;
    qint32 Width = 1000000;
    qint32 Max_Size = 16;
    qint32 Min_Size = 5;
    qint32 Max_Scale = 40000000;
    qint32 Min_Scale = 0;
    qint8 Brush_Type = 1;
    bool spareFlag = false;
    quint8 Kind = 0;
    // min x, max x, min y, max y, then signCount pairs relative to the anchor (y southward)
    QVector<qint32> signOutline;
    // Graph-object blocks of the sign by identifier (owned); when present the layer's objects are
    // painted as these blocks placed on each object's point.
    QMap<qint64, BlockGraphObject*> blocks;
    quint32 Pen_Color = 0;
    quint32 Brush_Color = 0xff000000u;

    bool isSignLayer() const { return Type == 3 || Type == 6 || Type == 7; }
    // The outline a sign layer gets when its data gives none: a 2,000-unit square.
    void setDefaultSign();
};

// Sign data of a layer row of the map database into the layer: the point form (a 14-byte head
// holding "Velt" in its first five bytes, a signed count, big-endian x and negated y) or a run
// of graph-object blocks. Empty or pointless data gives the default outline; the layer's type
// becomes 7 either way.
void decodeLayerSign(const QByteArray& sign, LayerProperties* props);

// The layer visibility list of "/Settings/LayersEditor.ini": layer number to shown.
QMap<int, bool> readLayerVisibility();

// One graphic object of a page.
struct Object
{
    qint64 id = 0;
    qint32 number = 0;
    qint32 count = 0;  // points
    qint32 first = 0;  // first pair in the page's words
    QVector<quint16> parts; // point counts of the parts of a multi-part object
    qint32 minX = 0, minY = 0, maxX = 0, maxY = 0; // x longitude, y = 900,000,000 - latitude
    QByteArray text;   // Windows-1251; its length is unsigned (labels of 128 to 255 bytes draw)
    bool ownColors = false;
    quint32 penColor = 0;
    quint32 brushColor = 0;
};

// The objects of one layer on one page.
struct Layer
{
    Region* region = nullptr;
    LayerProperties* props = nullptr;
    QVector<Object> objects;
};

// One loaded page.
struct Region
{
    qint16 column = 0;
    qint16 row = 0;
    qint8 level = 0;
    qint32 rect[4] = {0, 0, 0, 0}; // west, south, east, north
    qint64 pageId = 0;
    QVector<qint32> words; // point block: longitude, latitude pairs
    qint8 scaleIndex = 0;
    QList<Layer*> pieces;
    int bytes = 0;
    ~Region() { qDeleteAll(pieces); }
};

// Which grid cells cover a rectangle, where a cell's entry lies in a page index, which rectangle
// a cell covers: the map store's grid through its codec.
class mMapLocate_v2
{
public:
    qint32 west = 0, south = 0, east = 0, north = 0;
    QVector<quint32> cells; // (row, column, level) triples
    qint32 lowestLevel = 1;
    QString baseDir;

    bool WhatFiles();
    bool WhatIndexOffset(unsigned short column, unsigned short row, int level, unsigned int* offset) const;
    int FetchFileCoordsByNums(int column, int row, int level);
    int cellCount() const { return cells.size() / 3; }
};

// The older dynamic layers every container carries (nothing draws them; a reload empties
// layers 1 and 4).
struct DObject
{
    qint32 id = 0;
    QVector<qint32> words;
    QByteArray text;
    virtual ~DObject() = default;
};

struct DLayer
{
    qint32 kind = 0;
    qint32 number = 0;
    QByteArray name;
    QList<DObject*> objects;
    LayerProperties* props = nullptr; // kinds 3 to 8
    DLayer(int k, int n) : kind(k), number(n) {}
    ~DLayer()
    {
        qDeleteAll(objects);
        delete props;
    }
    DLayer(const DLayer&) = delete;
    DLayer& operator=(const DLayer&) = delete;
};

class MAPControl
{
public:
    MAPControl();
    ~MAPControl();
    MAPControl(const MAPControl&) = delete;
    MAPControl& operator=(const MAPControl&) = delete;

    int loadedPageBytes() const { return pageBytes; }

    void openDatabase(TMapControl* view);
    void setDirectory(const QString& path, TMapControl* view);
    void reload(TMapControl* view);
    // Drawing and the hit test, in vectormap_drawing.cpp.
    void draw(TMapControl* view, QPainter& painter, const TPoint& centre, qint64 Rd, bool partial, const QRect& a,
              const QRect& b, FunObjParam& param);
    void hitTest(TMapControl* view, QPainter& painter, const QPoint& pixel, QList<qint64>* ids);

    // Reading the map database (the view's Qt SQL connection "Browser_Map_Lumo"), in
    // vectormap_database.cpp.
    bool LoadProp_fromBase(TMapControl* view);
    void LoadMap_fromBase(TMapControl* view);
    // The connection, opened when closed; a failed open is tried again after 30 s at the earliest,
    // so that a dead database never holds up more than one paint (3 s connect time-out).
    bool database(TMapControl* view);
    QString connectionName;
    qint64 lastOpenFailure = -1; // ms of dbClock, -1 none
    int openAttempts = 0;        // opens tried (tests)
    bool selectByStrips = true;  // a partial redraw transforms only the objects of its strips
    int pagesFromDatabase = 0;
    // Raster map pictures (large objects) of the current level, read once per level and reload.
    void loadPictures(TMapControl* view);
    QSet<int> pictureLevelsRead;
    int pagesFromCache = 0;

    // Reading the map directory, in vectormap_files.cpp; the pages (ReadMap and the rest), in
    // vectormap.cpp.
    bool LoadProp(TMapControl* view);
    void LoadMap(TMapControl* view);
    // Decodes one page from its "Cat" and "Pnt" blocks; false when nothing was taken.
    bool ReadMap(TMapControl* view, const QByteArray& cat, const QByteArray& pnt, qint64 pageId, int scaleLevel);
    void clear(TMapControl* view);
    // Frees pages: all of them, or, while the loaded page bytes are over the memory budget
    // ("MemoBlock"; 0 means no budget), those that no view of the window shows.
    void DeleteMap(TMapControl* view, bool all);

    LayerProperties* findProps(int number) const;
    bool isLoaded(int level, int column, int row, int scaleIndex) const;

    // Selects the dynamic layer of that number (1) or nothing (-1).
    int GoNumDLayer(int number);
    // Frees the objects of the selected dynamic layer: 1, or -1 when none is selected or it is empty.
    int DeleteAllDObjects();

    QString directory;
    QList<DLayer*> dynLayers;
    DLayer* curDLayer = nullptr;
    DObject* curDObject = nullptr;
    QList<LayerProperties*> layerProps; // drawing order
    QList<int> hatsScales;              // the scale levels of the map, 1 to 7
    bool layerTableMissing = false;     // the layer table was read and gave nothing
    QList<Region*> pages;
    bool catalogueMissing = false;
    int pagesRead = 0; // pages read since construction (tests and the benchmark)

private:
    void addRecords(TMapControl* view, Region* page, const QByteArray& cat, int scaleLevel);
    void drawPiece(TMapControl* view, QPainter& painter, Layer* piece, FunObjParam& param, bool flat, qint64 Rd,
                   QList<qint64>* hits, QImage* hitImage);
    void paintObject(QPainter& painter, const Object& o, LayerProperties* props, const QPoint* pts, int n, int type);
    void drawSign(QPainter& painter, const Object& o, const PointSource& anchor, LayerProperties* props,
                  FunObjParam& param, bool flat);

    int pageBytes = 0;
    mMapLocate_v2 locator;
    QVector<QPoint> buffer;
    QVector<QPoint> signBuffer;
};

// One raster map picture: its corners (longitude, latitude) and the page level it is drawn at.
struct MapPicture
{
    qint32 minX = 0, minY = 0, maxX = 0, maxY = 0;
    qint32 level = 0;
    QImage image;
};
// The pictures of the process by large-object identifier.
QMap<quint32, MapPicture*>& mapPictures();
// The plug-in's libpq connection for the large objects (null until it opens); false when it
// cannot be opened. Values go in as connection parameters, never spliced into a text.
bool connectToBase(const QString& host, int port, const QString& dbName, const QString& user, const QString& password,
                   QString* error);
// Large-object transactions opened and not yet ended (0 between pictures).
int pictureTransactions();

// Sign outline file of a map directory: 14 header bytes (byte 13 a type), an int8 count, then
// big-endian int32 x, y pairs. False for a name that is not a plain file name or over 256 bytes.
bool readSignFile(const QString& directory, const QByteArray& name, int* type, QVector<qint32>* outline);

} // namespace NSMap
