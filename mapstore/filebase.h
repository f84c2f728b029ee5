// The semantic base of a file map directory ("Sem/Semas.*"), its search, the number indexes of the
// directory, and the file forms of the link walks. The file layouts are described in README.md
// ("Map directory semantic base").

#pragma once

#include "mapstore/msem.h"

#include <QFile>
#include <QHash>
#include <QVector>

#include <memory>

class MSemBase;

// ---- file layouts (readers check every length; nothing is read past a block or a file) ----

namespace semfile {

constexpr char kTemplateMagic[4] = {'M', 'T', 'M', 'L'};
constexpr char kContentMagic[4] = {'M', 'S', 'E', 'M'};
constexpr char kIndexMagic[4] = {'M', 'N', 'I', 'X'};
constexpr char kLimitsMagic[4] = {'M', 'N', 'L', 'F'};
constexpr int kFileHeaderSize = 8;     // magic, uint16 version, uint16 count or reserved
constexpr int kPageHeaderSize = 24;    // uint32 body length, uint32 objects, int64 min, int64 max Sem_Id
constexpr int kIndexEntrySize = 16;    // int64 id, int64 value
constexpr int kIndexHeaderSize = 12;   // magic, uint16 version, uint16 reserved, uint32 entries
constexpr int kLimitsHeaderSize = 12;  // magic, uint16 version, uint16 block size, uint32 blocks
constexpr int kLimitEntrySize = 24;    // int64 first id, int64 last id, uint32 first entry, uint32 count
constexpr int kDefaultBlock = 256;

// Template file: version 1 or 2 (2 adds the link flag byte). Templates are appended to `out`; false
// (with what was read so far kept) when the file is cut or malformed.
bool readTemplates(const QByteArray& data, MTemplates* out, int* version = nullptr);
QByteArray writeTemplates(const MTemplates& templates, int version = 2);

// One content page body: `count` objects. Appends the objects read; false when the body ends
// inside an object, holds bytes after the last one, or a value runs past it.
bool readObjects(const char* p, int n, int count, QList<MSemObject*>* out);
// Objects as a page body; values longer than 65535 bytes are cut and logged.
QByteArray writeObject(const MSemObject* o);

// A whole content file from pages of objects (a page holds up to `perPage` objects).
QByteArray writeContent(const QList<MSemObject*>& objects, int perPage, QVector<qint64>* pageOfObject = nullptr);

struct PageLimit
{
    qint64 offset = 0; // of the page body in the content file
    qint32 length = 0;
    qint32 count = 0;
    qint64 minId = 0;
    qint64 maxId = 0;
};
// The pages of a content file, from their headers; false when a header or a body does not fit.
bool readPageLimits(QIODevice* content, QVector<PageLimit>* out);

// A sorted id index: the entries file and its limits file (the first and last id of each block of
// `block` entries). Entries with the same id keep their order.
void writeIndex(QVector<QPair<qint64, qint64>> entries, int block, QByteArray* index, QByteArray* limits);
struct IndexBlock
{
    qint64 first = 0;
    qint64 last = 0;
    quint32 entry = 0;
    quint32 count = 0;
};
bool readLimits(const QByteArray& data, QVector<IndexBlock>* out);
// Entries of one block read from the index file bytes at the block's place.
bool readIndexEntries(const char* p, int n, QVector<QPair<qint64, qint64>>* out);

} // namespace semfile

// ---- number index (id -> value through a limits file and an entries file) ----

class MNumsIndexPages
{
public:
    MNumsIndexPages(const QString& indexPath, const QString& limitsPath);
    QString indexPath;
    QString limitsPath;
    QVector<semfile::IndexBlock> blocks;
    quint32 entries = 0;
    bool loaded = false;

    // Reads the limits file; false when it or the index file is missing or does not agree.
    bool load();
    // Every value stored for the id (in stored order).
    QList<qint64> lookup(qint64 id);
};

// The number index of the map directory: Graph_Id -> page id ("NumIndex.nif", "NumLims.nlf").
extern MNumsIndexPages* GNIPagesList;

// ---- search ----

class MSearchCondition
{
public:
    MSearchCondition() = default;
    ~MSearchCondition();
    MSearchCondition(const MSearchCondition&) = delete;
    MSearchCondition& operator=(const MSearchCondition&) = delete;

    int kind = 3; // 2: a value between the first and second value; 3: any value equals any value
    quint16 field = 0;
    QList<MSem*>* values = nullptr;

    void addValue(MSem* v);
    bool matches(const MSemObject* o) const;
};

class MSearchConditions
{
public:
    MSearchConditions() = default;
    ~MSearchConditions();
    MSearchConditions(const MSearchConditions&) = delete;
    MSearchConditions& operator=(const MSearchConditions&) = delete;

    QList<MSearchCondition*>* conditions = nullptr;
    QString text;
    int templateNo = 0; // 0: every template

    void append(MSearchCondition* c);
};

class MSemBase
{
public:
    MSemBase() = default;
    MSemBase(const QString& dir, const QString& name);
    ~MSemBase();
    MSemBase(const MSemBase&) = delete;
    MSemBase& operator=(const MSemBase&) = delete;

    QString dir;  // ends with '/'
    QString name; // base name: "<dir><name>.tml" etc.
    MTemplates* templates = nullptr;
    QVector<semfile::PageLimit>* limits = nullptr;
    QFile* templateFile = nullptr;
    QFile* contentFile = nullptr;
    MSearchConditions* search = nullptr;
    MNumsIndexPages* numIndex = nullptr;
    int templateVersion = 0;

    QString path(const char* suffix) const;
    // Reads "<name>.tml"; false when it is missing or malformed (what was read stays).
    bool ReadTemplates();
    // Reads the page headers of "<name>.sem"; false when it is missing or a page does not fit.
    bool CreateLimits();
    // Templates and limits, read when missing.
    bool ready();
    // Decoded objects of page i (owned by the caller); false when it cannot be read.
    bool readPage(int i, QList<MSemObject*>* out);
    // Graph_Id -> (template, Sem_Id) of the objects whose field 5 holds it, in base order; built
    // on first use.
    const QHash<qint64, QVector<QPair<int, qint64>>>& graphLinks();
    // Pages (ascending) holding objects of the template whose int64 field holds the value; null
    // when the base could not be read.
    QVector<int> pagesWithValue(int templateNo, int field, qint64 value);
    // Replaces the search request (the base owns it).
    void setSearch(MSearchConditions* request);

private:
    void scan();

    QHash<qint64, QVector<QPair<int, qint64>>>* m_graphLinks = nullptr;
    // (template << 16 | field) -> value -> pages
    QHash<quint32, QHash<qint64, QVector<int>>>* m_valuePages = nullptr;
};

// The file base of the map directory ("<map dir>/Sem/", "Semas"); opened on first use.
extern MSemBase* GlobalSemBase;
// GlobalSemBase, created (nothing read yet) when absent; reopened when the map directory changed.
MSemBase* GetGlobalSemBase();
// GetGlobalSemBase with its templates and page limits read.
MSemBase* open_global_sem_base();
// Closes the file base and the number index (after the map directory changed).
void close_global_sem_base();

class MFind
{
public:
    MFind() = default;
    ~MFind();
    MFind(const MFind&) = delete;
    MFind& operator=(const MFind&) = delete;

    MSemBase* base = nullptr; // not owned
    MSemObjs* result = nullptr;

    // The base's current request: every object of its template, or those meeting all conditions.
    bool Find();
    // One object by Sem_Id through the base's number index.
    bool Find(qint64 semId);

private:
    void take(MSemObject* o);
};

// The first semantic object of the file base whose field 5 holds the Graph_Id (a copy owned by
// the caller); null when none or no file base is open.
MSemObject* GetObjByGraphId(qint64 graphId);
// The graphic objects of the map directory with these Graph_Ids, through its number index; copies
// owned by the caller, null when none is found.
MGraphObjects* GetObjsByGraphId(QList<qint64> ids);

// ---- link walks of the file base ----

// Objects linked through the object's n-th link value (counted over values whose field is a link);
// `field` receives that field. Null past the last link value or when it holds no Sem_Id.
MSemObjs* FindAllOutcomingObjs(MSemObject* so, int n, MTemplateField* field);
// Objects linking to the object through its template's n-th incoming-link field; null when that
// field is missing or disabled (flag not 1).
MSemObjs* FindAllIncomingObjs(MSemObject* so, int n, MTemplateField* field);
// The objects of the incoming-link field of that name (scanning the fields in order); null when
// the template has no such field.
MSemObjs* find_incoming_by_name(MSemObject* so, const QString& fieldName);
// The Graph_Ids of a file base object ("Графические ссылки", else field 5).
QList<qint64> file_graph_ids(const MSemObject* so);
// Attaches the file base's links to the objects and drops those without any.
void attach_file_links(MGraphObjects* gos);

// The file form of the polygon contents: one line (MSemObject::get_Info) per semantic object of
// the template linked to a graphic object of scale level 1 in the polygon.
bool GetSemObjsInfoFromPolygon(int* pts, int n, MTemplate* tmplt, QStringList* out);

// The graphic objects in a polygon, copied (the pages stay in GlobalGPL); `files`: the pages of
// scale level 1 of the map directory instead of the base's.
std::unique_ptr<MGraphObjects> polygon_hits(const int* pts, int n, bool files);
// Layer number -> object kind from the map directory's layer catalogue.
QHash<int, int> fileLayerTypes();
