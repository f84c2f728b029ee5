#pragma once

// A find service that finds nothing: the base of the tests' find stand-ins, which override only
// the searches they answer.

#include <QList>
#include <QMap>
#include <QPoint>
#include <QStringList>

#include "common/interfaces.h"

class EmptyFind : public FindInterface
{
public:
    QStringList GetWhereAbouts(int, int, int, int) override { return {}; }
    QString GetWhereAbouts(int, int, int) override { return {}; }
    int get_polygons_by_graph_id(qint64, QList<int>*, QList<int>*) override { return 0; }
    int ComputeScale(QList<QPoint>) override { return 0; }
    int getAddressPoint(char*, int, char*, int, char*, int, int*, int*, bool) override { return 0; }
    int getAddressPoint(char*, char*, int, char*, int, char*, int, int*, int*, bool, bool) override { return 0; }
    QList<qint64>* get_all_objects_hit_by_point(int, int, QList<int>*, int) override { return nullptr; }
    bool get_Objs_Info_From_Polygon(int*, int, int, QStringList*) override { return false; }
    bool get_Objs_Info_From_Polygon2(int*, int, int, QStringList*) override { return false; }
    QList<qint64>* get_objects_by_coords(int, int, int, QList<int>*) override { return nullptr; }
    QMap<long long, QList<int>> get_objs_coords_by_coords(int, int, int, QList<int>*) override { return {}; }
};
