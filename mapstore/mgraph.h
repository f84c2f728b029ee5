// Graphic objects, their lists, pages and page lists of the map store.

#pragma once

#include "mapstore/mvcore.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QMap>

class MSemObject;
class MTemplate;
class MGraphObjects;
class QProgressBar;
class QFile;
class MSemObjs;
class MLayers;

class MGraphObject
{
public:
    MGraphObject();
    ~MGraphObject();
    MGraphObject(const MGraphObject&) = delete;
    MGraphObject& operator=(const MGraphObject&) = delete;

    qint64 Graph_Id = 0;
    qint64 user = 0;
    qint32 tag = 0;
    quint16 parts = 0;     // contour count
    qint32 changeTime = 0;
    quint8 type = 0;       // 2 area; 1, 4, 15 lines; 3, 7 points; 12 text
    quint16 layer = 0;
    qint32 map = 0;
    quint8 flags = 0;
    quint8 scale = 0;
    quint16 pointCount = 0;
    qint32* points = nullptr; // pointCount pairs x, y
    quint16 propSize = 0;
    quint8* props = nullptr;
    MSemObject* sem = nullptr; // owned only when ownsSem
    bool ownsSem = false;      // set by the MIF readers, cleared by take_mif_sobjs
    char osmKind = '0';
    qint32 osmId = 0;
    QDateTime osmTime;
    bool implanted = false;
    QList<int> linkedTemplates;
    QList<qint64> linkedSemIds;
    QString text;

    int copy(MGraphObject* other);
    // The change time of object `isf_go` from its first "Obj_Page" row (by page); its "User" goes
    // into this object's user. 0 and user 0 (logged) without a row; 0, object unchanged, on error.
    int read_time_and_user_from_postgres(qint64 isf_go);
    void setPoints(const qint32* xy, int count);
    void setProps(const char* data, int size);

    // Bounding box: computed and kept; 0 (nothing written) for an object without points.
    int GetExtreems();
    int GetExtreems(int* minX, int* minY, int* maxX, int* maxY);
    bool boxSet() const { return m_boxSet; }
    void invalidateBox() { m_boxSet = false; }

    bool PointBelongs(int x, int y);
    bool intersects(MGraphObject* other);
    // Metres from a point to the object; 0 for an area that holds it.
    double DistanceToPoint(int x, int y);

    // Contour sizes from the part section; one contour of every point without it.
    QVector<int> partSizes() const;
    int* getExtern(int* count);
    MGraphObjects* get_parts();
    bool get_text(QString* out) const;
    int FromGeoToPlanar(int lon0, int lat0);

    bool there_is_brush_color() const;
    bool there_is_pen_color() const;
    int read_brush_color(QColor* colour = nullptr) const;
    int read_pen_color(QColor* colour = nullptr) const;
    bool there_is_preset_brush_color_index() const;
    bool there_is_preset_pen_color_index() const;
    int read_brush_preset_color_index() const;
    int read_pen_preset_color_index() const;
    void set_brush_color(int value);
    void set_pen_color(int value);
    void set_brush_preset_color_index(int value);
    void set_pen_preset_color_index(int value);

    // Makes the property block agree with the flags (sections that do not parse are dropped).
    void repair_props();

private:
    bool ringHolds(int first, int count, int x, int y) const;
    mapcodec::PropSections sections() const;
    void setSections(const mapcodec::PropSections& s);

    bool m_boxSet = false;
    int m_minX = 0, m_minY = 0, m_maxX = 0, m_maxY = 0;
};

QDataStream& operator<<(QDataStream& s, MGraphObject* o);
QDataStream& operator>>(QDataStream& s, MGraphObject* o);

class MGraphObjects
{
public:
    MGraphObjects() = default;
    ~MGraphObjects();
    MGraphObjects(const MGraphObjects&) = delete;
    MGraphObjects& operator=(const MGraphObjects&) = delete;

    QList<MGraphObject*>* list = nullptr;
    MTemplate* tmplt = nullptr;

    void append(MGraphObject* o);
    int count() const { return list ? list->size() : 0; }
    bool isEmpty() const { return count() == 0; }

    int delete_if_no_points();
    bool delete_same_id();
    int delete_by_tag(int tag);
    MGraphObject* find_go_by_id(qint64 graphId);
    // Removes and frees every object that has an "Obj_Page" row (marked erased or not). Always 0.
    int delete_already_existing_in_base(QProgressBar* pb);
    void DeleteRepetitions();
    MGraphObject* GetClosest(int x, int y, double* distance);
    MGraphObjects* ExcludeTopObjects();
    MGraphObjects* extract_by_template(int templateNumber);
    void filter_visible(QMap<int, bool> visibility);

    // Exchange files and the OpenStreetMap identities (mapstore/formats).
    bool write_as_mifs(QFile* mif, QFile* mid, MTemplate* tmplt, QProgressBar* bar);
    MSemObjs* take_mif_sobjs();
    int write_as_velt_graph_mediator_file(QFile* file, MLayers* layers, int scale);
    MGraphObjects* get_osm_not_implanted(MGraphObjects* gos);
    bool write_osm_links_to_file(QFile* file);
    // Appends each object's "Sem_Graph" links to its two link lists; true when any was read.
    bool read_sem_links(QProgressBar* pb);
    // (template, Graph_Id, Sem_Id) per link the objects hold.
    QList<QList<qint64>> get_graph_sem_links();
    // The whole semantic object of every link held (null without links).
    MSemObjs* get_sem_objs(QProgressBar* pb);
};

class MGraphPage
{
public:
    MGraphPage();
    explicit MGraphPage(qint64 id);
    ~MGraphPage();
    MGraphPage(const MGraphPage&) = delete;
    MGraphPage& operator=(const MGraphPage&) = delete;

    void setId(qint64 id);

    qint64 page_id = 0;
    int scale = 0;
    int level = 0;
    int column = 0;
    int row = 0;
    QByteArray cat;
    QByteArray pnt;
    MGraphObjects* objects = nullptr;
    qint64 lastUse = 0; // Unix seconds

    // Decodes "Cat"/"Pnt" into new objects (an earlier list is freed). Null filters admit all; an
    // empty filter admits none. False when the blocks were not consumed exactly.
    bool FillList(QList<int>* layers, QList<int>* maps);
    // Encodes the object list into "Cat"/"Pnt"; true when an object was written.
    bool make_arrays();
    void update_time();
    // Keeps the decoded objects that have a "Sem_Graph" link and attaches their links.
    void filter_with_sems();
    int objectCount() const { return objects ? objects->count() : 0; }
};

class MGraphPages
{
public:
    MGraphPages() = default;
    ~MGraphPages();
    MGraphPages(const MGraphPages&) = delete;
    MGraphPages& operator=(const MGraphPages&) = delete;

    QList<MGraphPage*>* list = nullptr;
    QString mapDir;
    int lifetime = 3600;

    void append(MGraphPage* p);
    int count() const { return list ? list->size() : 0; }
    bool make_arrays();
    void extract_scale(int s);
    void extract_scales(QList<int>* levels);
    bool is_same(MGraphPages* other) const;
    MGraphPage* find_Page(qint64 id);
    void purge(qint64 now = 0);
    // File back end: reads the pages of the listed scale levels (null: all) that hold no objects
    // from the map directory `mapDir` and decodes them with the filters. A page whose entry,
    // header or blocks do not fit its files is skipped and logged.
    int ReadPages(QList<int>* layers, QList<int>* maps, QList<int>* scales, QProgressBar* bar);
};

// Pages covering a rectangle for scale levels 1..7 and grid levels scale..7; null when more than
// 29999 pages or none.
MGraphPages* WhatPagesBelongsRectangle(int x0, int y0, int x1, int y1);
// One page per distinct page id of the objects (the page of each object's box), in order of first
// occurrence, holding copies. Null for a null or empty list.
MGraphPages* spread_Graph_objects_among_pages(MGraphObjects* gos, QProgressBar* pb);
