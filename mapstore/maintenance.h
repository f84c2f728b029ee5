// Map maintenance over the database back end: extents and polygon queries over all pages, the
// page cleaning passes, the link table de-duplication, the map page table and the repair of the
// semantic register "Sem_Map". Tools call these; nothing in the servers does.

#pragma once

#include "mapstore/msem.h"

class QLabel;
class MGeoPolygon;

// Joint box of the objects of the maps, layers and scale levels (null lists admit all); true when
// any object was found (the outputs are untouched otherwise).
bool search_map_extreems(QList<int>* maps, QList<int>* layers, QList<int>* scales, QProgressBar* bar, int* minX, int* minY,
                         int* maxX, int* maxY);
// The objects of the maps, layers and scale levels that meet the polygon; null when none.
MGraphObjects* get_graph_objs_mls_via_container(QList<int>* maps, QList<int>* layers, QList<int>* scales, MGeoPolygon* polygon,
                                                QProgressBar* bar);

// Page cleaning passes; each returns the number of objects removed from pages written back. A page
// is read FOR UPDATE and written with its "Obj_Page" changes in one transaction; a page that fails
// is rolled back (logged) and its objects are not counted.
// On each page the first object of map 0 or layer 0 (its "Obj_Page" rows marked deleted).
int eliminate_zero_map_or_layer_gobjs(QProgressBar* pb);
// Every object of map `map` with a point at longitude x or latitude y (its "Obj_Page" rows removed).
int eliminate_limit_gobjs(QProgressBar* pb, int map, int x, int y);
// Every repeat of a Graph_Id on the same page.
int eliminate_repeating_gobjs(QProgressBar* pb);

// Removes repeated rows of "Sem_Graph", "Sem_Map" and the link tables of the template hierarchy in
// place, one transaction per table, and gives each table its key when it has none. False when a
// table could not be cleaned (it is then left as it was).
bool make_links_unique(QLabel* label, QProgressBar* pb);

// "Map_Page": which pages hold objects of which map (key on both).
bool map_page_table_exists();
// Refills "Map_Page" from all pages in one transaction; false (old rows kept) on failure.
bool create_map_page(QProgressBar* pb);
// Fills "Map_Page" when it holds no row; 1.
int check_maps_limits(QProgressBar* pb);

// "Sem_Map" layout test: -1..-4 a missing column ("ChangeTime", "Template", "User", "Del"), -5
// rows without template, 1 sound, 0 unknown (the test could not run; nothing is repaired then).
int sem_map_table_is_correct();
// Runs the test and the one repair step it names, with the table's user triggers off; 1.
int check_repair_sem_map(QLabel* label, QProgressBar* pb);
void alter_sem_map();
void add_tmplt_num_to_sem_map_table();
void add_user_to_sem_map_table();
void add_del_to_sem_map_table();
// Sets "Template" of every row whose object is in a data table, all in one transaction; false
// (nothing changed) on failure.
bool fill_template_in_sem_map_table(QProgressBar* pb);
bool erase_zero_templates_from_sem_map_table();
void enable_sem_map_trigger(bool enable);
// Adds a "Sem_Map" row on the map for every stored object without one; the number added.
int generate_map_of_sem_objs(int map, QProgressBar* pb);
