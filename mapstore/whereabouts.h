// Whereabouts: names (a house and its street, an area, ...) that say where a point or a graphic
// object lies, from the semantic objects linked to the graphic objects around it.

#pragma once

#include "mapstore/msem.h"

#include <QStringList>

// Names of the tables of the map database, set and freed by the program that links the library;
// unset counts as an empty list.
extern QStringList* p_strl_global_exist_tbls;

// Names around a point (1e-7 degree) within `metres`, top layer first, the nearest object of a
// layer first. maxNames > 0 caps the list; below 0 invisible layers are named too. Both back ends.
QStringList GetWhereabouts(int x, int y, int metres, int maxNames);
// One text per linked template of the graphic objects ("name(template)"; houses "street,house(template)");
// the out-lists get the Graph_Id, Sem_Id and template of each text. Database back end.
QStringList get_whereabouts_by_go_ids(QList<qint64> graphIds, QList<qint64>* graphIdsOut, QList<qint64>* semIdsOut,
                                      QList<qint64>* templatesOut);
// The names on the path down to the semantic object of one graphic object, top first, along the
// first template chain that has a row; the path's Sem_Ids and templates are appended. Database.
QStringList get_whereabouts_by_go_id(qint64 graphId, QStringList tables, QList<qint64>* semIds, QList<qint64>* templates);
