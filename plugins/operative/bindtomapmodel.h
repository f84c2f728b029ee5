#pragma once

// The binding of an operative plug-in to the host's dynamic map: the operative region (two layers
// of one map object each, shared by every operative plug-in of the window) into whose objects the
// plug-in's graphic objects put their primitives, and the repaint after a change.
//
// The region belongs to the host's model. A plug-in puts and takes only its own primitives, never
// frees the region: its primitives are held by value in its graphic objects, and a freed map
// object frees whatever it still lists. Repaints asked for inside a hold are made once, when the
// outermost hold ends (checking a layer of 1,000 objects redraws once).

#include "common/dinamicmapmodel.h"

class KernelInterface;
class MapInterface;
class Notifyer;

class BindToMapModel
{
public:
    BindToMapModel() = default;
    BindToMapModel(const BindToMapModel&) = delete;
    BindToMapModel& operator=(const BindToMapModel&) = delete;

    // Binds to the region `regionId` of map window `mapIndex`, made with two layers of one object
    // each when missing (an existing one, another plug-in's, is reused). Without a map interface
    // an earlier binding is forgotten (pointers only) and nothing is bound.
    void setupMap(KernelInterface* kernel, int mapIndex, MapQt::MapRegionIds regionId = MapQt::RegionOperative);

    // FastRepaintMap of the bound window, or once at the end of the outermost hold.
    void repaintMap();
    void holdRepaint();
    void releaseRepaint();

    // The hits (of a map event) on the drawing object `object1`: its region, layer 1, object 0.
    // Lumo names a hit by region key, layer, object and primitive position.
    QList<MapPrimitiveRib> hitsOnDrawing(const QList<MapPrimitiveRib>* hits) const;
    // The primitive a hit names in the bound model now; null when there is none there.
    MapQt::MapPrimitive* hitPrimitive(const MapPrimitiveRib& hit) const;

    bool isBound() const { return map && dinModel; }
    MapInterface* mapInterface() const { return map; }
    Notifyer* mapNotifyer() const { return notifyer; }
    MapQt::DinamicMapModel* mapModel() const { return dinModel; }
    MapQt::MapRegion* mapRegion() const { return region; }
    MapQt::MapObject* mapObject0() const { return object0; }
    MapQt::MapObject* mapObject1() const { return object1; }
    int boundMapIndex() const { return mapIndex; }
    // Test seam: the repaints asked of the map so far.
    int repaintCount() const { return repaints; }

protected:
    MapInterface* map = nullptr;
    Notifyer* notifyer = nullptr;
    MapQt::DinamicMapModel* dinModel = nullptr;
    MapQt::MapRegion* region = nullptr;
    MapQt::MapLayer* layer0 = nullptr;
    MapQt::MapLayer* layer1 = nullptr;
    MapQt::MapObject* object0 = nullptr;
    MapQt::MapObject* object1 = nullptr;
    int mapIndex = 0;
    int regionKey = MapQt::RegionOperative;

private:
    void forgetBinding();

    int holds = 0;
    bool repaintDue = false;
    int repaints = 0;
};

// Holds the repaints of a binding for a scope.
class RepaintHold
{
public:
    explicit RepaintHold(BindToMapModel* b) : binding(b) { binding->holdRepaint(); }
    ~RepaintHold() { binding->releaseRepaint(); }
    RepaintHold(const RepaintHold&) = delete;
    RepaintHold& operator=(const RepaintHold&) = delete;

private:
    BindToMapModel* binding;
};
