// Erasing with history, the change journal, change records and their exchange between map bases.
//
// Every function runs on the map store connection (currentDatabase) under the library lock and
// refuses to run from the events that a progress bar of the map store lets through. Failures go to
// the library log. Work tables ("GrIds", "SemIds") are temporary tables of the connection, so two
// connections erasing at once each erase just their own selection.

#pragma once

#include "mapstore/mapdb.h"

class QLabel;

// ---- graphic objects, with history ----

// Takes the listed objects (by Graph_Id) off every page that holds them and marks their "Obj_Page"
// rows deleted at `time` (0: now). Each page with its marks is one transaction; a page that fails
// is rolled back, logged and its objects do not count. True when an object was taken off (or the
// list is empty); false for a null list or when nothing was found.
bool erase_with_time(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl, int time);
bool erase(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl);
bool erase_go_by_id(long long id);
// As erase, returning the erased objects as decoded (owned by the caller); null when none.
MGraphObjects* erase_with_res(MGraphObjects* gos, QProgressBar* pb, QLabel* lbl);

// ---- semantic objects and links ----

// Deletes the objects' values, graphic links and outgoing links and marks their "Sem_Map" rows
// deleted at `time` (0: now), in one transaction. Link tables that do not exist are skipped.
bool erase_sem_objs_with_time(MSemObjs* objs, QProgressBar* pb, int time);
bool erase_sem_objs(MSemObjs* objs, QProgressBar* pb);
// Without history: the semantic objects linked to the graphic objects lose their values, outgoing
// links and graphic links; their "Sem_Map" rows stay.
bool erase_sem_objs(MGraphObjects* gos, QProgressBar* pb);
// The map's semantic objects of the listed templates, without history (with b_erase_links their
// outgoing links, graphic links and "Sem_Map" rows as well). False when a statement failed.
bool erase_sem_objs(int i_map_number, QList<int> tmplts, bool b_erase_links, QProgressBar* pb);

bool erase_graph_sem_links(long long graphId);
bool erase_sem_graph_links(long long semId);
bool delete_from_sem_graph(MGraphObjects* gos_del);
bool erase_all_links(MSemObject* so);
// Pairs (Sem_Id_From, Sem_Id_To) out of "Sem_Sem_<from>_<to>"; note the order of the templates.
void erase_semsem_links(int to, int from, QList<QList<long long>> pairs, QProgressBar* pb);

// ---- bulk erasing ----

// Graphic objects of maps (b_maps_inclusive: the listed ones, else all others), layers, scale
// levels and a rectangle. Result: the erased objects (b_return_erased) or an empty list; null when
// nothing was erased.
MGraphObjects* erase_mls(bool b_all_pages, bool b_return_erased, bool b_erase_points, bool b_maps_inclusive,
                         bool b_erase_links, QList<int>* il_maps, QList<int>* il_lrs, QList<int>* il_scls, int i_min_x,
                         int i_min_y, int i_max_x, int i_max_y, QProgressBar* pb, QLabel* lbl);
// Objects of one map on the pages of its extent.
MGraphObjects* erase_mls(MMap* map, QList<int>* il_lrs, QList<int>* il_scls, QProgressBar* pb, QLabel* lbl);
// Objects that meet the polygon (b_inside) or do not meet it. Null for a missing polygon or one of
// more than 65,535 points.
MGraphObjects* erase_mls_via_container(QList<int>* il_maps, QList<int>* il_lrs, QList<int>* il_scls,
                                       MGeoPolygon* polyg_container, bool b_inside, QProgressBar* pb, QLabel* lbl);
// Whether a candidate meets an area: boxes meet, and a candidate vertex lies in the area, an area
// candidate holds an area vertex, or segments cross. Lines stay open.
bool area_meets(MGraphObject* area, MGraphObject* candidate);
// Path of the id file of the bulk erase (application directory); tests move it.
QString deleted_ids_file_path();
void set_deleted_ids_file_path(const QString& path);

// ---- the change journal ----

void create_changes_table(QProgressBar* pb);
bool write_trace(int i_t, qint64 isf_change_id, qint64 isf_user_id, int i_operation, int i_map, QByteArray ba_data);
int sem_obj_is_deleted(qint64 isf_NO, qint64* isf_template, int* changeTime);
bool graph_obj_is_deleted(qint64 isf_NO, int* changeTime);
bool write_so_changetime_pg(qint64 isf_so, qint32 itt_changetime);
bool write_go_changetime_pg(qint64 isf_go, qint32 itt_changetime);

// ---- change records ----

int get_gobj_byte_array(MGraphObject* object, QByteArray* body);
int get_obj_byte_array(char kind, qint64 id, QByteArray* body, int* changetime);
int get_obj_byte_array_for_new_sync(char kind, qint64 id, QByteArray* record, QByteArray* hash, int* changetime);
int get_obj_byte_array_for_new_sync_by_dll(qint64 isf_NO, QByteArray* p_ba, QByteArray* p_ba_hash, qint32* p_itt_changetime);

// One change record as read: the header and its body. parse_change_record is false (and logs
// nothing) when the record does not parse exactly.
struct ChangeRecord
{
    qint32 sync = 0;
    qint32 timeUnix = 0;
    qint64 timeKey = 0;
    qint64 user = 0;
    quint8 operation = 0;
    qint32 mapNum = 0;
    qint64 objectId = 0;   // state records
    qint32 changeTime = 0; // state records
    QByteArray body;
    bool isState() const { return sync < 0; }
};
bool parse_change_record(const QByteArray& record, ChangeRecord* out);
// Checks that a body of the operation parses exactly (graphic and semantic objects, ids, lists).
bool change_body_parses(quint8 operation, const QByteArray& body);

// Applies one change record and journals it again (not the state codes 12 to 15). False (logged,
// nothing applied) for a record that does not parse exactly or a failed step.
bool accept(QByteArray record);
// Applies the records in order, skipping journalled ones; stops at the first that fails.
bool maccept(QList<QByteArray*>* bap_ch);

// Journals a whole map: its semantic objects, their links, and its graphic objects of levels 1 to 7.
bool dump_map_to_log(int map, QProgressBar* pb);
