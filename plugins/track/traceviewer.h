#pragma once

// Draws the loaded tracks of a track player into the dynamic model of the active map under the
// player's region key: one coloured polyline per track part, point labels in the label modes,
// the parkings as "[ P ]" labels sized by length, and one marker per object at its current
// point. Answers the map's clicks and hints on these drawings and keeps the sub-windows that
// follow an object centred on it. Each player owns one; GUI thread only.
//
// The region is ours while the model holds it under the key: another player using the same key
// may replace it, so it is entered again at each setup and the key is removed only when ours.

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "common/dinamicmapmodel.h"
#include "plugins/track/playdata.h"

class KernelInterface;
class MapInterface;
class Notifyer;
class PlayRoute;
class QAbstractItemModel;
class QAction;
class QMenu;
class QMouseEvent;

class TraceViewer : public QObject
{
    Q_OBJECT
public:
    enum RouteViewMode {
        Vector = 0,
        Circle = 1,
        VectorWithN = 2,
        CircleWithN = 3,
        VectorWithTime = 4,
        CircleWithTime = 5,
    };

    // Item-data roles of the parking rows (column 0 start, column 1 object, column 2 the rest).
    enum ParkingRole {
        RoleTime = Qt::UserRole + 1,  // 33: column 0 start
        RoleX = Qt::UserRole + 1,     // 33: column 2
        RoleY = Qt::UserRole + 2,     // 34: column 2
        RoleLength = Qt::UserRole + 3, // 35: column 2, seconds
        RoleIcon = Qt::UserRole + 4,  // 36: column 2, written here
        RoleMenu = Qt::UserRole + 5,  // 37: column 2, "View parking" applies
        RoleObject = Qt::UserRole + 10, // 42: column 1
    };

    explicit TraceViewer(QObject* parent = nullptr);
    ~TraceViewer() override;

    void setKernelInterface(KernelInterface* kernel);
    void setActiveMapModel(int mapIndex);
    void setup(QMap<int, PlayRoute*>* tracks, QAbstractItemModel* parking);
    void clear();

    RouteViewMode viewMode() const { return mode; }
    void setViewMode(RouteViewMode m);
    QColor colorGen() const { return generated; }
    void setColorGen(const QColor& c);

    void showObject(PlayRoute* track);
    void showObjects();
    void centerByDataXY();
    int getIndexSubMap() const;

    // Great-circle distance in metres between two points in 1e-7 degree (x longitude).
    static double calcDist(int x1, int y1, int x2, int y2);
    static bool checkCorner(QList<long>& list, long v);
    QPair<int, int> findCorner(PlayRoute* track, QList<MapPrimitiveRib>* hits) const;
    QString getParkingInfo(QList<MapPrimitiveRib>* hits) const;
    // The label size of a parking of the given length in seconds.
    static int parkingSize(qint64 seconds);

    // Test seams: the objects of the drawing (null before the first setup).
    MapQt::MapObject* trackObject() const { return tracksObj; }
    MapQt::MapObject* labelObject() const { return labelsObj; }
    MapQt::MapObject* parkingObject() const { return parkingObj; }
    MapQt::MapObject* markerObject() const { return markersObj; }
    MapQt::MapRegion* region() const { return ownRegion; }
    // True while tracks of the last setup are still being revealed, a part each turn of the
    // event loop.
    bool revealing() const { return revealTimer.isActive(); }

signals:
    void reviewObjChecked_signal();
    void setObjectByTime(uint time, QObject* track);
    void viewParking(int index);

public slots:
    void setShowParkIcon(bool show);
    void OnMapMoved();

private slots:
    void OnMouseMove(int x, int y, QMouseEvent* e);
    void OnPrimitivesClicked(QList<MapPrimitiveRib>* hits, int x, int y, QMouseEvent* e);
    void OnMapPrimitivesHinted(QList<MapPrimitiveRib>* lst, int x, int y);
    void OnChangeCountMaps(int mapIndex, int count);
    void viewParking();
    void revealMore();

private:
    MapQt::DinamicMapModel* liveModel() const;
    void enterRegion();
    void leaveModel();
    void connectNotifier(Notifyer* n);
    void forgetMarkers();
    void drawTrack(PlayRoute* track);
    void drawParkings();
    void hideLaterParts();
    void showParkings(bool visible);
    QString pointLabel(const PlayData& p) const;
    bool isOurs(const MapPrimitiveRib& hit, MapQt::MapObject* object) const;
    bool circleMode() const { return mode % 2 == 1; }
    bool labelMode() const { return mode >= VectorWithN; }

    KernelInterface* kernel = nullptr;
    MapInterface* map = nullptr;
    QPointer<Notifyer> notifier;
    MapQt::DinamicMapModel* model = nullptr;
    MapQt::MapRegion* ownRegion = nullptr;
    MapQt::MapLayer* trackLayer = nullptr;
    MapQt::MapLayer* markerLayer = nullptr;
    MapQt::MapObject* tracksObj = nullptr;
    MapQt::MapObject* markersObj = nullptr;
    MapQt::MapObject* parkingObj = nullptr;
    MapQt::MapObject* labelsObj = nullptr;
    int mapIndex = -1;
    int layerIndex = 0;
    int lastParking = -1;
    QPoint mousePos;
    QMap<int, PlayRoute*>* tracks = nullptr;
    QAbstractItemModel* parking = nullptr;
    RouteViewMode mode = Vector;
    QMenu* parkingMenu = nullptr;
    QAction* parkingAction = nullptr;
    QColor generated = Qt::magenta;
    bool showParking = true;
    // Tracks of many points are shown a part a turn: the map draws each part alone onto its
    // picture of the layer, so no single paint holds the GUI for the whole day of every object.
    QTimer revealTimer;
    int revealNext = -1; // the first hidden trace of tracksObj
};
