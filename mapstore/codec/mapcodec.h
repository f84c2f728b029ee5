// Mapcodec: the map store's page format, shared by the map store library and the map plug-in.
// Qt Core only. It holds
//  - page ids and the page grid (levels 1 finest to 7 coarsest, sides by WhatSideLengthByScale),
//    get_Graph_pages_ids and the page list of a rectangle over all scale levels;
//  - the page blocks "Cat" (one 20-byte record per object, then its property block) and "Pnt"
//    (the points of all objects in record order): PageReader decodes, PageWriter encodes, both
//    byte-exact, neither reads or writes past a block;
//  - the property block of an object (flag sections 0x20, 0x10 text, 0x08 parts, 0x04 own colours);
//  - the page files of a map directory ("S<L>/PagesIndex_<L>", "CatData_<L>_<n>",
//    "PntData_<L>_<n>") and the layer catalogue "Layers.vsp".
// Coordinates are int in units of 1e-7 degree: x longitude, y latitude. All integers of the
// blocks and files are little-endian unless said otherwise.

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Earth radius of the grid and of every planar conversion, metres.
constexpr double dEarthRadius = 6378140.0;

// Side of a grid page in metres by grid level: 0 for 0, 1..7 as the table, -1 for any other.
int WhatSideLengthByScale(int level);

// Page id: bytes 0-1 zero, byte 2 the object scale level, byte 3 the grid level, bytes 4-5 the
// column (int16), bytes 6-7 the row (int16). Id 0 is no page.
qint64 make_page_id(int scale, int level, int column, int row);
// Byte 2 of the id (the object scale level) as a signed byte.
int get_Scale(qint64 pageId);
int get_page_level(qint64 pageId);
int get_page_column(qint64 pageId);
int get_page_row(qint64 pageId);

// Ids of every grid cell covering (west, south)-(east, north), for every grid level from `level`
// up to 7 in ascending order, rows north to south, columns west to east; byte 2 of each id is
// `level`. Empty for a level outside 1..7. Coordinates outside the globe are taken at its edge.
QList<qint64> get_Graph_pages_ids(int level, int west, int south, int east, int north);

namespace mapcodec {

constexpr int kMaxLevel = 7;
constexpr int kMaxRectanglePages = 29999;
constexpr int kRecordSize = 20;
constexpr int kPointSize = 8;

// Flag bits of an object record.
enum : quint8 {
    FlagDropped = 0x02,  // left out of encoding and decoding
    FlagOwnProps = 0x04, // individual colours / palette indexes
    FlagParts = 0x08,    // part sizes
    FlagText = 0x10,     // text, Windows-1251
    FlagExtra = 0x20,    // opaque section
    FlagsWithProps = FlagOwnProps | FlagParts | FlagText | FlagExtra,
};

// Grid: rows count southward from the north pole, columns eastward from -180 degrees along the
// row's parallel nearest the equator. -1 for a level outside 1..7.
int gridRowCount(int level);
int gridColumnCount(int level, int row);
int gridRow(int level, int y);
int gridColumn(int level, int row, int x);
// Geographic extent of a cell; false for a cell that does not exist.
bool cellExtent(int level, int row, int column, int* west, int* south, int* east, int* north);

// The page an object of that scale level lives on: the finest grid level from `scale` up whose
// one cell holds the whole box (level 7 holds everything). 0 for a scale outside 1..7.
qint64 pageIdOfBox(int scale, int minX, int minY, int maxX, int maxY);

// Every page covering the rectangle for scale levels 1..7 and, for each, grid levels scale..7.
// False (and `out` cleared) when there would be more than `limit` pages.
bool rectanglePageIds(int x0, int y0, int x1, int y1, QVector<qint64>* out, int limit = kMaxRectanglePages);

// One object record as read from a page; props and points point into the blocks.
struct RecordView
{
    quint16 layer = 0;
    qint64 graphId = 0;
    qint32 changeTime = 0;
    qint32 map = 0; // signed 24-bit
    quint16 pointCount = 0;
    quint8 flags = 0;
    const char* props = nullptr;
    quint16 propSize = 0;
    const char* points = nullptr; // pointCount pairs of int32 x, y

    qint32 x(int i) const;
    qint32 y(int i) const;
};

// Decodes a page record by record. Records flagged 0x02 are skipped with their points; a record
// whose points lie past "Pnt" is skipped; a record cut short ends the page.
class PageReader
{
public:
    PageReader(const char* cat, int catLen, const char* pnt, int pntLen);
    PageReader(const QByteArray& cat, const QByteArray& pnt);
    bool next(RecordView* out);
    // After the last next(): both blocks consumed exactly, nothing cut or skipped for bad points.
    bool exact() const;
    int skipped() const { return m_skipped; }

private:
    const char* m_cat;
    int m_catLen;
    const char* m_pnt;
    int m_pntLen;
    int m_catPos = 0;
    qint64 m_pntPos = 0;
    int m_skipped = 0;
    bool m_cut = false;
};

// Encodes records into "Cat" and "Pnt". Records flagged 0x02 are not written.
class PageWriter
{
public:
    void reserve(int records, int points);
    // False (nothing written) for a dropped object or a map number outside 24 bits.
    bool add(const RecordView& r);
    bool add(quint16 layer, qint64 graphId, qint32 changeTime, qint32 map, quint8 flags,
             const char* props, quint16 propSize, const qint32* xy, quint16 pointCount);
    int count() const { return m_count; }
    QByteArray cat;
    QByteArray pnt;

private:
    void appendHeader(quint16 layer, qint64 graphId, qint32 changeTime, qint32 map, quint16 pointCount,
                      quint8 flags, const char* props, quint16 propSize);
    int m_count = 0;
};

bool mapFitsRecord(qint32 map);

// Sections of a property block. Own properties (flag 0x04) take 13 bytes: byte 0 the mark 11,
// byte 1 zero, byte 2 what is present (0x80 brush colour, 0x40 pen colour, 0x20 brush palette
// index, 0x10 pen palette index), bytes 3-6 the brush colour and 7-10 the pen colour (each the
// int's bytes least significant first: alpha, blue, green, red), byte 11 the brush and byte 12 the
// pen palette index.
constexpr int kOwnPropsSize = 13;
constexpr quint8 kOwnPropsMark = 11;
enum : quint8 { OwnBrush = 0x80, OwnPen = 0x40, OwnBrushIndex = 0x20, OwnPenIndex = 0x10 };

struct PropSections
{
    bool hasExtra = false;     // 0x20: uint16 length, bytes
    QByteArray extra;
    bool hasText = false;      // 0x10: uint8 length, Windows-1251 bytes
    QByteArray text;
    bool hasParts = false;     // 0x08: uint16 count, uint16 point count per part
    QVector<quint16> parts;
    bool hasOwn = false;       // 0x04
    quint8 ownMark = kOwnPropsMark;
    quint8 ownMask = 0;
    qint32 brushColor = 0;
    qint32 penColor = 0;
    quint8 brushIndex = 0;
    quint8 penIndex = 0;
};


// Parses the sections `flags` announce. Sections that do not fit clear their bit in *goodFlags;
// returns true when every announced section parsed and the block holds nothing more.
bool parseProps(quint8 flags, const char* p, int n, PropSections* out, quint8* goodFlags = nullptr);
// Builds a block from the sections; sets the section bits of *flags to what was written.
QByteArray buildProps(const PropSections& s, quint8* flags);
// A block made whole: unchanged when it parses exactly, otherwise the sections that parsed.
QByteArray repairProps(quint8* flags, const QByteArray& block);

// ---- Page files of a map directory ----

// Index of the cell's 6-byte entry in "PagesIndex_<L>" (levels 7 down to 1, rows, columns);
// -1 for a cell that does not exist.
qint64 pageIndexEntry(int level, int row, int column);
qint64 pageIndexEntryCount();
QString scaleDirName(int scale);                  // "S<L>"
QString pageIndexFileName(int scale);             // "S<L>/PagesIndex_<L>"
QString catFileName(int scale, int fileNumber);   // "S<L>/CatData_<L>_<n>"
QString pntFileName(int scale, int fileNumber);   // "S<L>/PntData_<L>_<n>"

constexpr int kIndexEntrySize = 6;
constexpr int kPageHeaderSize = 25;

// Header of a page in a records file. `records` and `reserved` are not read by the map view.
struct PageFileHeader
{
    quint8 level = 0;
    qint16 column = 0;
    qint16 row = 0;
    qint32 records = 0;
    qint32 catLength = 0;
    qint32 pntOffset = 0;
    qint32 reserved = 0;
    qint32 pntLength = 0;
};

QByteArray encodePageHeader(const PageFileHeader& h);
bool decodePageHeader(const char* p, int n, PageFileHeader* out);
QByteArray encodeIndexEntry(quint16 fileNumber, qint32 offset);
bool decodeIndexEntry(const char* p, int n, quint16* fileNumber, qint32* offset);

// ---- Layer catalogue "Layers.vsp" ----

struct LayerFileEntry
{
    quint16 number = 0;
    quint8 type = 0;
    QByteArray name;
    QByteArray attributes;
    QByteArray signName; // Windows-1251
};

// Attribute bytes read field by field; colours as the "Layer" table holds them (red, green, blue
// in bits 8..31; the brush's alpha in bits 0..7, 0 meaning opaque).
struct LayerAttributes
{
    qint32 penColor = 0;
    qint32 brushColor = 0;
    bool transparent = false;
    qint32 width = 0;
    bool visible = false;
    int maxSize = 0;
    bool extended = false; // the fields below were present
    int brushType = 0;
    int minSize = 0;
    qint32 minScale = 0;
    qint32 maxScale = 0;
    bool carried = false;
    int kind = 0;
};

// False when the file is cut short (entries read so far are kept in *out).
bool readLayersFile(const QByteArray& data, QVector<LayerFileEntry>* out);
QByteArray writeLayersFile(const QVector<LayerFileEntry>& layers);
LayerAttributes decodeLayerAttributes(const QByteArray& a);
QByteArray encodeLayerAttributes(const LayerAttributes& a);

} // namespace mapcodec
