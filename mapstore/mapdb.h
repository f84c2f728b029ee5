// The map store's PostgreSQL side: the connection, the back end, the page reads and writes, and
// the objects at a point.
//
// Threads: GetObjectsByCoords and what it touches may be called from any number of threads at
// once; each thread works on its own clone of the activeDb connection (removed when the thread
// ends). Every other entry point takes mapstore_lock() itself; a caller that runs several map
// store calls as one piece of work may hold it around them (it is recursive).

#pragma once

#include "mapstore/msem.h"

#include <QRecursiveMutex>
#include <QSqlDatabase>

#include <functional>

// Name of the map store's connection, set by the program that links the library.
extern QString activeDb;
// 0 the file map directory, 1 the PostgreSQL map database.
extern int base_type;

void set_activeDb(const QString& name);
QString get_activeDb();
void set_Base_type(int type);
int get_Base_type();

QRecursiveMutex& mapstore_lock();

// The activeDb connection on the calling thread: the connection itself on the thread that opened
// it, a clone of it on any other thread.
QSqlDatabase currentDatabase();

// Whether the table is visible to this connection's statements (search path or "schema"."name").
bool table_exists(QString name);
// Now as Unix seconds: the map store's change-time stamp.
int get_unix_time();

// Catalogues.
int read_maps_postgres(MMaps* maps);
int read_layers_postgres(MLayers* layers);
// "Layer": 1 with both palette columns, -1 when one is missing.
int layer_table_is_correct();
// Adds the palette columns "Layer" lacks (integer[], NULL for existing layers).
void add_pen_and_brush_palletes();
// Checks "Layer" and adds the palette columns: 1 when the check passes, -1 (logged) when they
// could not be added.
int check_repair_layer_table();
// Every layer gets the scale range 1 to 1800000000; an empty or reversed size range becomes 1 to 10.
void repair_layers();

// Reads pages by id in one statement: id -> ("Cat", "Pnt"); ids without a row are absent.
// False when the statement failed.
bool read_pages_postgres(QSqlDatabase db, const QVector<qint64>& ids, QHash<qint64, QPair<QByteArray, QByteArray>>* out);
// The same rows one at a time, as they arrive: `take` gets each page's id and blocks (held by the
// caller only as long as it keeps them), so no more than one row is in memory. False when the
// statement failed.
bool for_each_page_postgres(QSqlDatabase db, const QVector<qint64>& ids,
                            const std::function<void(qint64 id, const QByteArray& cat, const QByteArray& pnt)>& take);

// Stores the graphic objects: each grid page is read FOR UPDATE, merged, written back and its
// "Obj_Page" rows updated in one transaction. Objects without points are dropped. Returns the
// number of objects stored; a page that fails is rolled back and logged and its objects are not
// counted.
int write_graph_objs(MGraphObjects* gos, QProgressBar* pb);
// True when exactly one "Obj_Page" row has the Graph_Id.
bool there_is_such_go_id_in_obj_page_table(qint64 isfNO);
// Makes "GrIds" hold exactly the objects' Graph_Ids (once each), in one transaction; a null list
// empties it and gives false.
bool write_gr_ids(MGraphObjects* gos, QProgressBar* pb);

// Objects whose bounding box meets the square of half-side `metres` around (x, y), deep copies in
// page order; null when none. A null layer list admits all layers, an empty one none. With
// linkedOnly only objects with a "Sem_Graph" link (template not 0), carrying their links.
MGraphObjects* GetObjectsByCoords(int x, int y, int metres, QList<int>* layers, bool linkedOnly);
QList<long long>* get_ObjectsByCoords(int x, int y, int metres, QList<int>* layers);
QMap<long long, QList<int>> get_ObjsCoordsByCoords(int x, int y, int metres, QList<int>* layers);
MGraphObjects* get_all_objects_hit_by_point_postgres(int x, int y, int metres, QList<int> layers, int scale);

// Drops every decoded page held between calls (after writes, or when the map changed).
void drop_page_caches();
// Number of pages held by the page cache of GetObjectsByCoords (for tests and statistics).
int page_cache_size();
// Seconds a cached page lives after its last use; tests shorten it.
void set_page_lifetime(int seconds);
// Test seam: called by GetObjectsByCoords between reading missing pages and caching them.
void set_page_read_tap(std::function<void()> tap);

// Graphic objects by Graph_Id. With the routine "spi_get_gobjs_in_bytearray" in the base, one
// call of it; otherwise the pages that "Obj_Page" names, read and decoded here. Change time and
// user come from "Obj_Page". Null when nothing was found.
MGraphObjects* get_ObjsByGraphId(QList<qint64> ids);
// The same objects without change time and user, the routine's presence remembered per base.
MGraphObjects* objects_by_graph_ids(QList<qint64> ids);
MGraphObjects* get_ObjsByGraphId_c_dll(QList<qint64> ids);
MGraphObjects* get_ObjsByGraphId_library(QList<qint64> ids);
int get_objs_byte_array(QList<qint64> ids, QByteArray* reply);
bool routine_exists(QString name);
void set_time_to_gos(MGraphObjects* gos);

// ---- catalogues and readers of the base ----

// Loads "Template" (and the names of all tables visible to the connection) into the list.
int read_templates_postgres(MTemplates* templates);
// Loads "Field" rows of the template; the field list stays absent without rows.
int read_template_fields_postgres(MTemplate* t);
int read_all_fields_postgres(MTemplates* templates);
// The process-wide template list, loaded when absent.
MTemplates* get_global_tmplts();

// Joint extent of the listed maps from "Map"; the whole globe for a null list.
bool get_maps_extreems(QList<int>* maps, int* minX, int* minY, int* maxX, int* maxY);
// One undecoded page per "GraphPage" row.
MGraphPages* get_pages_in_base();
// Undecoded pages holding objects of the maps, one per map and page; null when none.
MGraphPages* WhatPagesBelongMaps(QList<int>* maps);
// Copies of the objects of the maps (and layers) at one scale level, from the pages of the maps'
// joint extent; null when none.
MGraphObjects* get_objects_postgres(bool deletePagesAfter, QList<int>* maps, QList<int>* layers, int scale, QProgressBar* pb);
// Copies of the objects of the rectangle, of the listed maps, layers and scale levels (null: all).
MGraphObjects* get_objects_postgres(bool deletePagesAfter, QList<int>* maps, QList<int>* layers, QList<int>* scales,
                                    int xMin, int yMin, int xMax, int yMax, bool eraseBuffer, QProgressBar* pb);

// ---- template hierarchy ----
QList<int> get_outcoming_templates(int t);
QList<unsigned short> get_Upper_templates(unsigned short t);
QList<unsigned short> get_Lower_templates(unsigned short t);
QList<int> get_incoming_templates(int t, bool all);
QString get_Template_name(unsigned short t);
// The template of a semantic object (its first "Sem_Map" row), its low 16 bits; 0 when none. The handle
// is not used: the statement runs on the current connection.
unsigned short get_Template_Id(long long semId, QSqlDatabase db);
// The templates of the semantic objects linked to the graphic objects, each once in the order of
// first appearance; per object its link of the lowest template counts.
QList<int> get_sem_links_templates(MGraphObjects* gos);
MTemplateField* find_tmplt_fld_by_num(unsigned short usTemplate, unsigned short usNum);
QList<QList<int>> get_chains(QList<int> path, int t, QMap<int, int> children);
QList<QList<int>> get_chains_terminating_with(int t, QList<QList<int>> chains);

// ---- semantic objects in the base ----

// Column type of a template field type text: the document types "files (*.x)" are text; other
// texts must be a known PostgreSQL type name, with at most one "(n)" or "(n,m)"; anything else
// gives an empty text and is never put into a statement.
QString get_postgres_type(QString fieldType);
// Makes "Data_<t>" and the columns its fields lack; 1 when the table exists afterwards.
int create_data_table(int t);
// The whole object: its "Sem_Map" row and its values from "Data_<template>"; null when none.
MSemObject* find_whole_so_by_id_only(qint64 semId);
MSemObject* find_whole_sem_obj(qint64 semId, unsigned short templateNo);
// True when "Sem_Map" holds at least one row of the object; *del from the first.
bool there_is_such_so_in_sem_map_table(qint64 semId, bool* del);
// Stores the objects, each with its "Sem_Map" rows in one transaction: a failed value write
// leaves no "Sem_Map" row. Returns the number stored.
int write_sem_objs(MSemObjs* sos, QProgressBar* pb, bool rewrite);
// Updates the values and every "Sem_Map" row of an object already stored.
bool update_sem_obj(MSemObject* so);

// ---- groups and links ----
QList<qint64> find_graphic_groups(qint64 graphId);
// The first group of an object (lowest "OwnerId") into *group; false, *group untouched, when
// it has none or the look-up failed (logged).
bool read_group_from_pg(qint64 isf_go_existing, qint64* p_isf_group);
// For each pair (source object, new object), by ascending source: the new object joins the
// source's first group. Always 1.
int add_objs_to_groups(QMap<qint64, qint64> pairs, QProgressBar* pb);
// Puts the object into the group: its only row is changed, none gets one, and with several rows
// the pair is added unless present. Nothing is written when the look-up failed.
void write_graph_group(qint64 graphId, qint64 group);
// (template, Graph_Id, Sem_Id) triples into "Sem_Graph"; a pair already there is left.
int write_graph_sem_links(QList<QList<long long>> links, QProgressBar* pb);
// (Sem_Id_From, Sem_Id_To) pairs into "Sem_Sem_<from>_<to>" (from = the template of the linking
// objects), made when missing; with check a pair the table holds is skipped.
int write_semsem_links(int to, int from, QList<QList<long long>> pairs, bool check, QProgressBar* pb);
// Makes the object's "Sem_Graph" rows exactly the given Graph_Ids, in one transaction.
bool rewrite_semgraph_links(long long semId, long long templateNo, QList<long long> graphIds);
// Fills this connection's own temporary "SemIds" with the objects' Sem_Ids.
int create_SemIds_table(MSemObjs* sos, QProgressBar* pb);

// Rebuilds "Obj_Page" from the objects of every "GraphPage" page (change times from the page
// records) through psql in one transaction: the old rows stay when anything fails. The load file
// and the password file are private temporary files. False (logged) on failure.
bool create_obj_page(QProgressBar* pb);
// "Obj_Page" columns: 1 when all are there, else the first missing one: "Map_Id" 0, "NL" -1,
// "ChangeTime" -2, "User" -3, "Del" -4.
int obj_page_table_is_correct();
// With the table's own triggers off: a table lacking "Map_Id", "NL" or "ChangeTime" gets them in
// place and is rebuilt from the pages, one lacking "User" or "Del" gets that column. One finding
// per call. No table that holds rows is dropped.
void check_repair_obj_page(QProgressBar* pb);
void add_user_to_obj_page_table();
void add_del_to_obj_page_table();
// Adds "Layer_Id" to "Obj_Page" when missing and fills it from the pages, a page per transaction.
void add_layer_to_graph_page_table(QProgressBar* pb);
// Enables (true) or disables (false) the user-defined triggers of "Obj_Page".
void enable_obj_page_trigger(bool enable);
// Runs a script file with psql on the connection's base (-w -X -v ON_ERROR_STOP=1, optionally in one
// transaction; the password through a private PGPASSFILE). Waits timeoutMs (-1: no limit; a client
// still running then is stopped). False with the reason when it did not run or exited non-zero;
// `output` gets its error lines and then its standard output.
bool run_psql_script(QSqlDatabase db, const QString& file, bool singleTransaction, int timeoutMs, QString* error,
                     QStringList* output);

// Layer number -> object kind (area, line, point) of the base's layers, read once.
QHash<int, int> layerTypeMap();
// Reads the pages of the list that hold no objects yet, whole (no filter), in one statement.
void readMissing(MGraphPages* pages);
