/*
 * Looks up the map model and notifier of one window, keeps raw pointers into a shared two-layer
 * region, and turns map hits back into primitives. setupMap() has to succeed before the hit
 * lookups find anything. Repaint requests pass through a hold counter that merges them.
 */
#include "plugins/operative/bindtomapmodel.h"

#include "common/interfaces.h"

namespace {
MapQt::MapObject* firstObject(MapQt::MapLayer* layer)
{
    if (layer->objects.isEmpty()) {
        auto* mo = new MapQt::MapObject;
        mo->visible = true;
        mo->flag2 = false;
        layer->objects.append(mo);
    }
    return layer->objects.first();
}
} // namespace

void BindToMapModel::forgetBinding()
{
    // Only pointers: the region and everything in it is the host's, and other plug-ins draw there.
    notifyer = nullptr;
    dinModel = nullptr;
    region = nullptr;
    layer0 = layer1 = nullptr;
    object0 = object1 = nullptr;
}

void BindToMapModel::setupMap(KernelInterface* kernel, int index, MapQt::MapRegionIds regionId)
{
    map = kernel ? kernel->GetMapInterface() : nullptr;
    if (!map) {
        forgetBinding();
        return;
    }
    mapIndex = index;
    dinModel = map->GetMapModel(index);
    notifyer = map->GetMapNotifyer(index);
    // The notifier is already stored here, so forgetBinding() clears it along with the rest.
    if (!dinModel) {
        forgetBinding();
        return;
    }
    regionKey = regionId;
    region = dinModel->ensureRegion(regionId, 2);
    layer0 = region->layers.at(0);
    layer1 = region->layers.at(1);
    object0 = firstObject(layer0);
    object1 = firstObject(layer1);
}

void BindToMapModel::repaintMap()
{
    // While held, a request only sets the flag; ten requests leave one repaint due.
    if (holds > 0) {
        repaintDue = true;
        return;
    }
    repaintDue = false;
    if (!map)
        return;
    ++repaints;
    map->FastRepaintMap(mapIndex);
}

void BindToMapModel::holdRepaint()
{
    ++holds;
}

void BindToMapModel::releaseRepaint()
{
    // The counter reaches 0 before repaintMap() runs, so the call passes its hold test. With two
    // nested holds, the first release goes 2 to 1 and paints nothing. An unmatched release leaves
    // the counter at 0.
    if (holds > 0 && --holds == 0 && repaintDue)
        repaintMap();
}

QList<MapPrimitiveRib> BindToMapModel::hitsOnDrawing(const QList<MapPrimitiveRib>* hits) const
{
    QList<MapPrimitiveRib> own;
    if (!hits || !object1)
        return own;
    for (const MapPrimitiveRib& hit : *hits)
        if (hit.region == regionKey && hit.layer == 1 && hit.object == 0)
            own << hit;
    return own;
}

MapQt::MapPrimitive* BindToMapModel::hitPrimitive(const MapPrimitiveRib& hit) const
{
    // A hit carries positions, not pointers, so each level is range-checked against the current
    // lists: position 3 among three primitives gives null.
    MapQt::MapRegion* r = dinModel ? dinModel->region(hit.region) : nullptr;
    if (!r || hit.layer < 0 || hit.layer >= r->layers.size())
        return nullptr;
    MapQt::MapLayer* layer = r->layers.at(hit.layer);
    if (!layer || hit.object < 0 || hit.object >= layer->objects.size())
        return nullptr;
    MapQt::MapObject* mo = layer->objects.at(hit.object);
    if (!mo || hit.primitive < 0 || hit.primitive >= mo->primitives.size())
        return nullptr;
    return mo->primitives.at(hit.primitive);
}
