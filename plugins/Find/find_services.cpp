// FindInterface: the map-search services of the other plug-ins, and the reverse-geocoding call.
// Each is a thin call of the map store; arguments that would send it past its data (null lists,
// no points, an unknown template) get the empty answer instead.
#include "plugins/Find/find.h"

#include <memory>

#include "mapstore/filebase.h"
#include "mapstore/mapdb.h"
#include "mapstore/mapsearch.h"
#include "mapstore/whereabouts.h"
#include "plugins/Find/geocoder.h"

QStringList Find::GetWhereAbouts(int x, int y, int distance, int count)
{
    if (useOsmInfo)
        return GetWhereAboutsOsm(x, y, count);
    return GetWhereabouts(x, y, distance, count);
}

QString Find::GetWhereAbouts(int x, int y, int distance)
{
    return GetWhereabouts(x, y, distance, -1).join(QStringLiteral(" : "));
}

int Find::get_polygons_by_graph_id(qint64 graphId, QList<int>* coords, QList<int>* counts)
{
    if (!coords || !counts)
        return 0;
    return get_polygons(graphId, coords, counts) ? 1 : 0;
}

int Find::ComputeScale(QList<QPoint> points)
{
    return CalculateScale(points);
}

int Find::getAddressPoint(char* settlement, int settlementLength, char* street, int streetLength, char* house,
                          int houseLength, int* x, int* y, bool flag)
{
    if (!settlement || !street || !house || !x || !y || settlementLength < 0 || streetLength < 0 || houseLength < 0)
        return 0;
    return getAddressPointByTexts(settlement, settlementLength, street, streetLength, house, houseLength, x, y, flag);
}

int Find::getAddressPoint(char* region, char* settlement, int settlementLength, char* street, int streetLength,
                          char* house, int houseLength, int* x, int* y, bool flag1, bool flag2)
{
    if (!region || !settlement || !street || !house || !x || !y || settlementLength < 0 || streetLength < 0
        || houseLength < 0)
        return 0;
    return getAddressPointByTexts(region, settlement, settlementLength, street, streetLength, house, houseLength, x, y,
                                  flag1, flag2);
}

QList<qint64>* Find::get_all_objects_hit_by_point(int x, int y, QList<int>* layers, int level)
{
    if (!layers)
        return nullptr;
    std::unique_ptr<MGraphObjects> hit(get_all_objects_hit_by_point_postgres(x, y, 0, *layers, level));
    if (!hit || !hit->list)
        return nullptr;
    auto* ids = new QList<qint64>;
    for (MGraphObject* o : *hit->list)
        ids->append(o->Graph_Id);
    return ids;
}

bool Find::get_Objs_Info_From_Polygon(int* points, int count, int tmplt, QStringList* lines)
{
    if (!points || count < 1 || !lines)
        return false;
    if (baseType == 1)
        return GetSemObjsInfoFromPolygon(points, count, tmplt, lines);
    if (!GlobalSemBase || !GlobalSemBase->templates)
        return false;
    MTemplate* t = GlobalSemBase->templates->FindTemplateByNum(tmplt);
    if (!t)
        return false;
    GetSemObjsInfoFromPolygon(points, count, t, lines);
    return !lines->isEmpty();
}

bool Find::get_Objs_Info_From_Polygon2(int* points, int count, int tmplt, QStringList* lines)
{
    if (baseType != 1 || !points || count < 1 || !lines)
        return false;
    return GetSemObjsInfoFromPolygon2(points, count, tmplt, lines);
}

QList<qint64>* Find::get_objects_by_coords(int x, int y, int halfSide, QList<int>* layers)
{
    return get_ObjectsByCoords(x, y, halfSide, layers);
}

QMap<long long, QList<int>> Find::get_objs_coords_by_coords(int x, int y, int halfSide, QList<int>* layers)
{
    return get_ObjsCoordsByCoords(x, y, halfSide, layers);
}

QStringList Find::GetWhereAboutsOsm(int x, int y, int count)
{
    Geocoder geocoder;
    geocoder.setBase(Geocoder::baseFrom(osmBaseUrl));
    geocoder.setTimeout(timeout);
    return geocoder.query(x, y, count);
}
