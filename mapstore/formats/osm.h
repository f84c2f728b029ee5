// The OpenStreetMap model of the import: nodes, ways and relations with their indexes, the DOM and
// streaming readers that fill it, the converters of ways to graphic objects, and the table "OSM"
// that links imported elements to the graphic objects standing for them.
//
// Nodes are kept compactly (numbers as numbers, user names and tag texts shared) and handed out as
// M_OSM_object values on request; ways and relations are M_OSM_object values.

#pragma once

#include "mapstore/mgraph.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

class QDomElement;
class QFile;
class QIODevice;
class QLabel;
class QProgressBar;

class M_OSM_reference
{
public:
    M_OSM_reference() = default;
    M_OSM_reference(int type_, qint64 ref_id_, int role_)
        : type(type_)
        , ref_id(ref_id_)
        , role(role_)
    {
    }
    int type = 0; // 1 node, 2 way, 3 relation, 0 other
    qint64 ref_id = 0;
    int role = 0; // 0 not defined, 1 outer, 2 inner, 3 admin centre

    bool the_type_is_node() const { return type == 1; }
    bool the_type_is_way() const { return type == 2; }
    bool the_type_is_relation() const { return type == 3; }
    bool the_role_is_not_defined() const { return role == 0; }
    bool the_role_is_outer() const { return role == 1; }
    bool the_role_is_inner() const { return role == 2; }
    qint64 get_ref_id() const { return ref_id; }
};

class M_OSM_Nodes;
using M_OSM_Index = QHash<qint64, int>;

class M_OSM_object
{
public:
    QMap<QString, QString> tags;
    QMap<QString, QString> attrs;
    QVector<M_OSM_reference> refs;
    int type = 0; // 0 empty, 1 node, 2 way, 3 relation

    bool the_type_is_empty() const { return type == 0; }
    bool the_type_is_node() const { return type == 1; }
    bool the_type_is_way() const { return type == 2; }
    bool the_type_is_relation() const { return type == 3; }
    void set_type_node() { type = 1; }
    void set_type_way() { type = 2; }
    void set_type_relation() { type = 3; }
    void set_attr(QString name, QString value) { attrs.insert(name, value); }
    void append_tag(QString key, QString value) { tags.insert(key, value); }
    void append_ref(M_OSM_reference ref) { refs.append(ref); }
    QString get_attr(QString name, int* code) const;
    QString get_tag(QString key, int* code) const;
    QString get_id_attr(int* code) const { return get_attr(QStringLiteral("id"), code); }
    bool contains(QString key, QString value) const { return tags.value(key) == value; }
    // x, y of each node reference in 1e-7 degree (the caller frees the array); null and -1 when a
    // node is not in the index or lacks "lon" or "lat".
    int* get_points(const M_OSM_Index& index, const M_OSM_Nodes& nodes, int* count) const;
    bool contains_ways(const M_OSM_Index& ids) const;
    bool contains_nodes(const M_OSM_Index& ids) const;
    QList<qint64> get_absent_nodes(const M_OSM_Index& ids) const;
};

// The nodes of a model, one compact record each; at() gives a node as an M_OSM_object.
class M_OSM_Nodes
{
public:
    int size() const { return m_nodes.size(); }
    int count() const { return m_nodes.size(); }
    bool isEmpty() const { return m_nodes.isEmpty(); }
    M_OSM_object at(int i) const;
    M_OSM_object operator[](int i) const { return at(i); }
    void append(const M_OSM_object& o);
    // Position as integers; false when "lon" or "lat" is missing (text that is no integer is 0).
    bool position(int i, qint32* x, qint32* y) const;
    qint64 id(int i) const { return m_nodes[i].id; }
    void clear();
    void reserve(int n) { m_nodes.reserve(n); }

    // The streaming readers fill records directly.
    struct Record
    {
        qint64 id = 0, uid = 0, changeset = 0, time = 0;
        qint32 lat = 0, lon = 0;
        quint32 user = 0, version = 0;
        quint32 tagsBegin = 0;
        quint16 tagCount = 0;
        quint16 has = 0;
    };
    enum Has : quint16 {
        Id = 1,
        Lat = 2,
        Lon = 4,
        User = 8,
        Uid = 16,
        Visible = 32,
        VisibleTrue = 64,
        Version = 128,
        Changeset = 256,
        Time = 512,
        Extra = 1024,
    };
    quint32 intern(const QString& s);
    void appendRecord(Record r, const QVector<QPair<QString, QString>>& tags, const QMap<QString, QString>& extra);

private:
    QVector<Record> m_nodes;
    QVector<QPair<quint32, quint32>> m_tags;
    QVector<QString> m_strings;
    QHash<QString, quint32> m_stringIds;
    QHash<int, QMap<QString, QString>> m_extra; // attributes not held as numbers
};

// Unix seconds of a "yyyy-MM-ddThh:mm:ssZ" text; false for any other text.
bool osm_time_from_text(const QString& text, qint64* seconds);
QString osm_time_text(qint64 seconds);

class MGraphObjects;

class M_OSM_Map
{
public:
    M_OSM_Nodes nodes;
    M_OSM_Index node_index;
    bool nodes_indexed = false;
    QList<M_OSM_object> ways;
    M_OSM_Index way_index;
    bool ways_indexed = false;
    QList<M_OSM_object> relations;
    M_OSM_Index relation_index;
    bool relations_indexed = false;

    void add_node(M_OSM_object object);
    void add_way(M_OSM_object object);
    void add_rel(M_OSM_object object);
    // The streaming readers' node path: the same indexing as add_node.
    void add_node_record(const M_OSM_Nodes::Record& r, const QVector<QPair<QString, QString>>& tags,
                         const QMap<QString, QString>& extra);

    void get_osm_objects(QDomElement root, QLabel* label, QProgressBar* bar);

    int read_nodes_in_limits(QIODevice* file, int x1, int y1, int x2, int y2, QProgressBar* bar, int* lines);
    int read_nodes_in_list(QIODevice* file, QList<qint64> ids, QProgressBar* bar, int* lines);
    int read_ways_with_given_nodes(QIODevice* file, QProgressBar* bar, int* lines);
    int read_rels_with_given_nodes_and_ways(QIODevice* file, QProgressBar* bar, int* lines);

    MGraphObjects* get_by_tag_value(QString key, QString value, int layer, int type);
    MGraphObjects* get_roads();
    MGraphObjects* get_buildings();

    // Shared texts of ways and relations (tag keys, values, user names).
    QString shared(const QString& s);

private:
    QHash<QString, QString> m_texts;
};

// The value of attribute `name` in a start-tag line: 1 found, -1 empty line, -2 not there. The name
// must stand at an attribute boundary ("id" is not found inside "uid"); either quote; entities
// decoded.
QString get_attr(QString name, QString line, int* code);

// ---- the table "OSM" ----
void create_osm_table();
int osm_table_is_correct();
// 1 when the table is there (made when missing); -1 after three failed attempts.
int check_repair_osm_table();
MGraphObjects* check_osm_implanted(MGraphObjects* gos, QProgressBar* pb);
void write_osm_implanted(MGraphObjects* gos, QProgressBar* pb);
