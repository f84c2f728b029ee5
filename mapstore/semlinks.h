// Semantic look-ups, link walks and link tables of the database back end that the address search
// and the polygon contents do not need: objects by Sem_Id and template, Sem_Ids of a graphic
// object, all objects of a template, outgoing and incoming links, and whole link tables loaded
// into memory.

#pragma once

#include "mapstore/msem.h"

#include <QMap>
#include <QSqlDatabase>

// ---- look-ups ----

// A light object (Sem_Id, template, map, field 1 with an empty name of length 0) of the last row
// found; null when the object or its data table is missing.
MSemObject* find_sem_obj(long long semId, unsigned short templateNo);
QList<long long> get_sem_ids(long long graphId);
// One (template, Sem_Id) pair per link of the graphic object.
QList<QList<long long>> get_sem_ids_with_templates(long long graphId);
// Light objects (Sem_Id, template, field 1) of the template, or of the template on one map; null
// when none.
MSemObjs* FindAllTemplateObjs(QSqlDatabase db, int templateNo);
MSemObjs* FindAllTemplateMapObjs(int templateNo, int map);

// ---- link walks ----

// Sem_Ids the object links to in template `upper`; empty when the link table is not known.
QList<long long> find_outcoming_objs_ids(MSemObject* so, int upper);
// Pairs (upper template, Sem_Id), flat, over every template the object's template links to.
QList<long long> find_all_outcoming_sobjs_ids(MSemObject* so);
// The linked objects of `upper`, whole; null when none loads.
MSemObjs* find_outcoming_objs(MSemObject* so, int upper);
// The objects of every lower template that link to the object, light, one level; null when none.
MSemObjs* FindAllIncomingObjs(MSemObject* so);
bool ThereAreIncomingObjs(MSemObject* so, int lower);
// The linking objects of the n-th lower template (ascending numbers), light; `name` receives that
// template's name. Null (name untouched) for n out of range or no linking object.
MSemObjs* find_IncomingObjs(MSemObject* so, int n, QString* name);

// ---- link tables in memory ----

// The Graph_Ids linked to the object.
QList<qint64> get_graph_ids(MSemObject* so);
// Graph_Id -> Sem_Id over all links of the templates (the last row of a Graph_Id wins).
QMap<qint64, qint64> get_graph_sem_links_by_templates(QList<int> templates);
// The objects of one template on one map with their values, by Sem_Id (owned by the caller).
QMap<qint64, MSemObject*> get_sobjs_by_map_template(int map, int tmplt, QProgressBar* pb);
// The whole objects of every template with fields on one map, by Sem_Id (owned by the caller).
QMap<qint64, MSemObject*> get_sobjs_by_map(int map, QProgressBar* pb);
// Loads nothing (kept for callers of the library); 0.
int get_sem_objs(int map);
