// The semantic side of the map store (values, objects, links, templates) and the map and layer
// catalogues, with the process-wide caches.

#pragma once

#include "mapstore/mgraph.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QStringList>

class QTextCodec;

class M_Doc
{
public:
    qint64 id = 0;
    qint64 dataOid = 0; // unsigned 32-bit large object number
    QString fileName;
    QString text2;
    QString comment;
    QByteArray data;
};

class MSem
{
public:
    MSem() = default;
    ~MSem();
    MSem(const MSem&) = delete;
    MSem& operator=(const MSem&) = delete;

    quint16 field = 0;
    quint8 type = 0; // 1 text, 2 bytes, 3 int32, 4 int16, 12 double, 13 int64, 14 bool, 15 documents
    QByteArray data; // at most 65535 bytes, numbers in native order, texts Windows-1251
    QList<M_Doc*>* docs = nullptr;

    quint16 length() const { return quint16(data.size()); }
    // Sets the bytes; longer values are cut to 65535 bytes and the cut is logged.
    void setData(const QByteArray& bytes);
    int valueSize() const;
    int GetQua() const;
    const char* Get(int i) const;
    QString get_string(QTextCodec* codec) const;
    int set_meaning(QString text);
    void copyFrom(const MSem* other);
};

class MSemObject
{
public:
    MSemObject();
    ~MSemObject();
    MSemObject(const MSemObject&) = delete;
    MSemObject& operator=(const MSemObject&) = delete;

    qint64 Sem_Id = 0;
    quint16 templateNo = 0;
    qint32 map = 0;
    qint64 user = 0;
    quint32 changeTime = 0;
    int flags = 0;
    QList<MSem*>* sems = nullptr;

    MSem* FindSemByNum(int number) const;
    MSem* addSem(quint16 field, quint8 type, const QByteArray& data);
    // The template's name, ": " and field 1 (or the name and ":none").
    QString get_first_field();
    // File back end: the template's name, ": " and field 1, then "|| <link field>: <field 1>" for
    // each object the link values hold; empty in the database back end or without field 1.
    QString get_Info();
    int Copy(MSemObject* other);
    // Variant form: ids, then per value its field number and a QVariant by its type.
    QByteArray to_byte_array() const;
};

// Stream form of a semantic object (values by type; user and change time are not carried).
QDataStream& operator<<(QDataStream& s, MSemObject* o);
QDataStream& operator>>(QDataStream& s, MSemObject* o);

class MSemLinks
{
public:
    int from = 0;
    int to = 0;
    QMultiMap<qint64, qint64> links;
};

class MTemplate;

class MSemObjs
{
public:
    MSemObjs() = default;
    ~MSemObjs();
    MSemObjs(const MSemObjs&) = delete;
    MSemObjs& operator=(const MSemObjs&) = delete;

    QList<MSemObject*>* list = nullptr;
    QList<MSemLinks*>* links = nullptr;
    QMultiMap<qint64, qint64>* semGraph = nullptr; // Sem_Id -> Graph_Id
    QMap<qint64, int>* semTmplt = nullptr;         // Sem_Id -> template
    MTemplate* tmplt = nullptr;

    void append(MSemObject* o);
    int count() const { return list ? list->size() : 0; }
    MSemLinks* find_sem_links(int from, int to) const;
    int make_sem_tmplt();
    QList<quint16> get_Templates() const;
    MSemObjs* extract_template(unsigned short number);
    // Replaces the Sem_Id -> Graph_Id map with the objects' links; false when the read failed.
    bool read_graph_links();
    // Replaces the link records with the links of the objects to their upper templates.
    bool read_objs_sem_links();
    // Adds the rows of link table "Sem_Sem_<from>_<to>" to the record of the pair.
    bool read_sem_links(int from, int to);
    // Every link table of the template hierarchy, lower template to upper.
    int read_all_sem_links();
};

class MTemplateField
{
public:
    MTemplateField();
    quint8 kind = 0;      // 1 value, 2 link, 3 incoming link, 4 other
    quint8 listFlag = 0;
    quint8 attrs[4] = {0, 0, 0, 0};
    quint8 valueType = 0;
    quint16 linkedTemplate = 0;
    quint8 linkFlag = 0;
    quint16 fieldNo = 0;
    quint16 templateNo = 0;
    QString name;
    QString role;
    QString typeText;
    int visible = 1;
    QDateTime time;
    qint64 key = 0;
    bool columnMade = false;

    void Copy(MTemplateField* other);
};

class MTemplate
{
public:
    MTemplate();
    ~MTemplate();
    MTemplate(const MTemplate&) = delete;
    MTemplate& operator=(const MTemplate&) = delete;

    quint16 number = 0;
    QString name;
    QString* fileName = nullptr; // name from a file base's template file
    bool entryFlag = false;
    QDateTime time;
    qint64 key = 0;
    QList<int> lower;
    QList<MTemplateField*>* fields = nullptr;

    MTemplateField* FindTmpltFldByNum(int number) const;
    MTemplateField* FindTmpltFldByName(QString name) const;
    MTemplateField* FindLinkByTmpltNum(int number) const;
    void addField(MTemplateField* f);
    // The lower templates from "Template_Template" (logged and left empty when the read fails).
    void read_children();
};

class MTemplates
{
public:
    MTemplates() = default;
    ~MTemplates();
    MTemplates(const MTemplates&) = delete;
    MTemplates& operator=(const MTemplates&) = delete;

    QList<MTemplate*>* list = nullptr;
    QStringList tables;
    int fieldsLoaded = 0;
    QList<QList<int>> chains;

    void append(MTemplate* t);
    MTemplate* FindTemplateByNum(int number) const;
    // Rebuilds the chains from the first entry template down through the lower templates.
    QList<QList<int>> make_chains();
};

class MMap
{
public:
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
    int id = 0;
    QString name = QStringLiteral("No Name");
    bool empty = true;
};

class MMaps
{
public:
    MMaps() = default;
    ~MMaps();
    MMaps(const MMaps&) = delete;
    MMaps& operator=(const MMaps&) = delete;
    QList<MMap*>* list = nullptr;
    void append(MMap* m);
    MMap* get(int id) const;
};

class MLayer
{
public:
    quint16 number = 0;
    quint16 type = 0;
    QString name;
    int storedOrder = 0;
    qint32 penColor = 0;
    qint32 brushColor = 0;
    bool transparent = false;
    qint16 brushType16 = 0;
    int width = 0;
    bool visible = false;
    int maxSize = 0;
    int minSize = 0;
    int minScale = 0;
    int maxScale = 0;
    int order = 0;
    int order2 = 0;
    int brushType = 0;
    int kind = 0;
    QByteArray sign;
    QString fileName;
    QList<int> penPalette;
    QList<int> brushPalette;
};

class MLayers
{
public:
    MLayers() = default;
    ~MLayers();
    MLayers(const MLayers&) = delete;
    MLayers& operator=(const MLayers&) = delete;
    QList<MLayer*>* list = nullptr;
    QMap<int, bool> visibility;

    void append(MLayer* l);
    void set_order();
    // Writes every layer's order number to "Order"; false (logged) at the first failure, the
    // layers before it keeping their new order.
    bool update_order();
    MLayer* GetLayerByNL(int number) const;
    // Loads "Layers.vsp" of the map directory (GetMapDir() when empty); false when it is missing.
    bool Read(const QString& mapDir = QString());
};

// Process-wide caches; see mapdb.h for the lock that guards them.
extern MMaps* Maps;
extern MLayers* Layers;
extern MGraphPages* GlobalGPL;
extern MTemplates* global_tmplts;

// The map directory of the file back end: "PathToMap" of group "Base" in Settings/Lumo.ini
// under the application directory; "Not defined" when missing.
QString GetMapDir();

// Sets the map directory GetMapDir() gives (empty: back to the settings file).
void set_MapDir(const QString& dir);
