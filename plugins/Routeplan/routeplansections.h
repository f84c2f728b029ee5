#pragma once

// What the rule and plan editors share about sections: the item identity their commands find
// records by, sections drawn on the map in their live state, and the map framed on a set of
// graphic objects.

#include "plugins/operative/graphics/graphobject.h"
#include "plugins/operative/operativebase.h"

class DialogSelectGraphObj;
class MapInterface;
struct RouteSectionData;

class RouteplanSections
{
public:
    // A layer by its id, whether it carries a record or not; a section by its record. False for
    // other items.
    static bool keyOf(QStandardItem* item, OperativeBase::ItemKey* key);
    // A non-modal dialog's target: the section item's key and a ticket stamped on the item that
    // no later item carries (an address is reused once a reload or a dropped command frees it).
    static QVariant dialogTarget(QStandardItem* sectionItem);
    // The section item the target was taken from, when it still exists; null otherwise.
    static QStandardItem* dialogSection(const OperativeBase* owner, const QVariant& target);
    // 0 hidden; else 2 (red) while occupied, 3 (green) when closed, 1 otherwise.
    static GraphObject::ShowMode showMode(const RouteSectionData* section, bool shown);
    // Puts the section's graphic objects (found in the dialog's tree) on `mo` in their mode.
    static void show(DialogSelectGraphObj* objects, MapQt::MapObject* mo, RouteSectionData* section, bool shown);
    // Takes every graphic object of the dialog's tree off the maps (the map windows go after the
    // plug-ins are closed, and a map object frees what it still lists).
    static void takeOffMaps(DialogSelectGraphObj* objects);
    // Scales and centres the map window on the objects; a single point only centres. False when
    // none of the ids names an object (the map is left as it is).
    static bool frame(MapInterface* map, int mapIndex, DialogSelectGraphObj* objects, QList<int> ids);
};
