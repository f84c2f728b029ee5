// FindInterface: the map-search services of the other plug-ins, and the reverse-geocoding call.
#include "plugins/Find/find.h"

QStringList Find::GetWhereAbouts(int x, int y, int distance, int count)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(distance);
    Q_UNUSED(count);
    return {};
}

QString Find::GetWhereAbouts(int x, int y, int distance)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(distance);
    return {};
}

int Find::get_polygons_by_graph_id(qint64 graphId, QList<int>* coords, QList<int>* counts)
{
    Q_UNUSED(graphId);
    Q_UNUSED(coords);
    Q_UNUSED(counts);
    return 0;
}

int Find::ComputeScale(QList<QPoint> points)
{
    Q_UNUSED(points);
    return -1;
}

int Find::getAddressPoint(char* settlement, int settlementLength, char* street, int streetLength, char* house,
                          int houseLength, int* x, int* y, bool flag)
{
    Q_UNUSED(settlement);
    Q_UNUSED(settlementLength);
    Q_UNUSED(street);
    Q_UNUSED(streetLength);
    Q_UNUSED(house);
    Q_UNUSED(houseLength);
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(flag);
    return 0;
}

int Find::getAddressPoint(char* region, char* settlement, int settlementLength, char* street, int streetLength,
                          char* house, int houseLength, int* x, int* y, bool flag1, bool flag2)
{
    Q_UNUSED(region);
    Q_UNUSED(settlement);
    Q_UNUSED(settlementLength);
    Q_UNUSED(street);
    Q_UNUSED(streetLength);
    Q_UNUSED(house);
    Q_UNUSED(houseLength);
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(flag1);
    Q_UNUSED(flag2);
    return 0;
}

QList<qint64>* Find::get_all_objects_hit_by_point(int x, int y, QList<int>* layers, int level)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(layers);
    Q_UNUSED(level);
    return nullptr;
}

bool Find::get_Objs_Info_From_Polygon(int* points, int count, int tmplt, QStringList* lines)
{
    Q_UNUSED(points);
    Q_UNUSED(count);
    Q_UNUSED(tmplt);
    Q_UNUSED(lines);
    return false;
}

bool Find::get_Objs_Info_From_Polygon2(int* points, int count, int tmplt, QStringList* lines)
{
    Q_UNUSED(points);
    Q_UNUSED(count);
    Q_UNUSED(tmplt);
    Q_UNUSED(lines);
    return false;
}

QList<qint64>* Find::get_objects_by_coords(int x, int y, int halfSide, QList<int>* layers)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(halfSide);
    Q_UNUSED(layers);
    return nullptr;
}

QMap<long long, QList<int>> Find::get_objs_coords_by_coords(int x, int y, int halfSide, QList<int>* layers)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(halfSide);
    Q_UNUSED(layers);
    return {};
}

QStringList Find::GetWhereAboutsOsm(int x, int y, int count)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
    Q_UNUSED(count);
    return {};
}
