// Searches over the semantic base of the database back end: objects that link to an object, and
// the address search (region, settlement, street, house number to one map point).

#pragma once

#include "mapstore/msem.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The objects of template `lowerTemplate` linking to `so`: whole objects, or light ones (Sem_Id,
// template, map and field 1 as Windows-1251 text, an empty text as "none"). Null when there is
// none or the link table is missing.
MSemObjs* FindIncomingObjs(MSemObject* so, int lowerTemplate, bool whole);

// Likeness of two texts, 0..1 (1 for texts equal ignoring case).
double countWordsCorrelationCoefficient(QString a, QString b);
// 1.0 when two house numbers are equal ignoring blanks, apostrophes, full stops, the letter "д"
// and case; 0.0 otherwise or when either is empty.
double countHouseNumbersCorrelationCoefficient(QString a, QString b);

// The point of an address, in 1e-7 degree. Texts are Windows-1251 bytes; the lengths say how many
// bytes of the settlement and house texts are compared and how many street bytes are read.
// Result: 1 the house itself, 2 the two houses nearest in number, 3 the street, 0 no point (x and
// y are then untouched). The settlement whose whole name is the text is taken before those whose
// names it only begins; when it only begins several, the first is searched and a house found
// there gives 2, not 1. `walk` false runs joined statements on the region's settlements instead,
// choosing the settlement, the street and the house as the walk does (the street the fallback); it
// reads the texts whole. Empty settlement or street texts find nothing.
int getAddressPointByTexts(char* region, char* settlement, int settlementLen, char* street, int streetLen, char* house,
                           int houseLen, int* x, int* y, bool exactStreet, bool walk);
int getAddressPointByTexts(char* settlement, int settlementLen, char* street, int streetLen, char* house, int houseLen,
                           int* x, int* y, bool exactStreet);

// Kept between address searches: the settlements (read once), the streets of the last
// settlement and its Sem_Id (0 after a search that found no settlement); dropped when another
// base or back end is chosen.
extern MSemObjs* sos_settlements;
extern MSemObjs* sos_streets;
extern qint64 isf_NO_city;

// Drops the kept settlement and street lists (after the address data changed).
void drop_address_caches();

// ---- semantic look-ups and the contents of a polygon ----

// A light object (Sem_Id, template, map, field 1; an empty name reads "none"); null for template 0.
MSemObject* find(QSqlDatabase db, long long semId, unsigned short* templateNo);
// The first whole semantic object linked to a graphic object, or null.
MSemObject* get_SObjByGraphId(long long graphId);
// Every object reachable along outgoing links, light, each once (the visited list is extended);
// null without a visited list or without any link row.
MSemObjs* FindAllOutcomingObjs(MSemObject* so, QList<long long>* visited);

// Whether a graphic object meets the polygon of n points (x, y pairs, closed): areas and lines
// when an edge crosses the polygon or a vertex of one lies in the other, points when they lie in
// it; other types never.
bool meets_polygon(MGraphObject* o, const int* pts, int n);
// One line per semantic object of template `tmplt` linked to the graphic objects in the polygon:
// its name and those of the objects it links to. Lines are appended; true when `out` holds any.
bool GetSemObjsInfoFromPolygon(int* pts, int n, int tmplt, QStringList* out);
// The houses in the polygon with street and people count, one joined statement; `out` is replaced.
bool GetSemObjsInfoFromPolygon2(int* pts, int n, int tmplt, QStringList* out);
// The points (x, y, ...) and point counts of the graphic objects of a Graph_Id; false when none.
bool get_polygons(qint64 graphId, QList<int>* coords, QList<int>* counts);
