#include "mapstore/codec/mapcodec.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>

namespace {

constexpr qint64 kMaxLat = 900000000;
constexpr qint64 kMaxLon = 1800000000;
constexpr double kPi = 3.14159265358979323846;

int clampLat(qint64 y)
{
    return int(qBound(-kMaxLat, y, kMaxLat));
}

int clampLon(qint64 x)
{
    return int(qBound(-kMaxLon, x, kMaxLon));
}

bool levelOk(int level)
{
    return level >= 1 && level <= mapcodec::kMaxLevel;
}

// The angle of the parallel a row's width is measured on: its southern edge while that lies
// north of the equator, else its northern edge.
double rowEdgeAngle(int level, int row)
{
    const double g = WhatSideLengthByScale(level);
    const double u = (double(row) + 1) * g;
    const double a = u / dEarthRadius;
    return a < kPi / 2 ? a : (u - g) / dEarthRadius;
}

template <typename T>
T rd(const char* p)
{
    return qFromLittleEndian<T>(p);
}

template <typename T>
void put(QByteArray& out, T v)
{
    char b[sizeof(T)];
    qToLittleEndian<T>(v, b);
    out.append(b, int(sizeof(T)));
}

// Cells before each level in a page index (levels 7 down to 1) and before each row of a level.
struct IndexLayout
{
    std::array<qint64, mapcodec::kMaxLevel + 2> levelBase{};
    std::array<QVector<qint64>, mapcodec::kMaxLevel + 1> rowBase;
    qint64 total = 0;

    IndexLayout()
    {
        qint64 n = 0;
        for (int level = mapcodec::kMaxLevel; level >= 1; --level) {
            levelBase[level] = n;
            const int rows = mapcodec::gridRowCount(level);
            QVector<qint64>& rb = rowBase[level];
            rb.resize(rows + 1);
            qint64 inLevel = 0;
            for (int r = 0; r < rows; ++r) {
                rb[r] = inLevel;
                inLevel += mapcodec::gridColumnCount(level, r);
            }
            rb[rows] = inLevel;
            n += inLevel;
        }
        total = n;
    }
};

const IndexLayout& indexLayout()
{
    static const IndexLayout layout;
    return layout;
}

// Walks the cells of a rectangle at one grid level; stops when the callback says so.
template <typename F>
bool forEachCell(int level, int west, int south, int east, int north, F f)
{
    const int r0 = mapcodec::gridRow(level, north);
    const int r1 = mapcodec::gridRow(level, south);
    for (int r = r0; r <= r1; ++r) {
        const int c0 = mapcodec::gridColumn(level, r, west);
        const int c1 = mapcodec::gridColumn(level, r, east);
        for (int c = c0; c <= c1; ++c)
            if (!f(r, c))
                return false;
    }
    return true;
}

} // namespace

int WhatSideLengthByScale(int level)
{
    static const int sides[] = {0, 5000, 17000, 47000, 137000, 407000, 1215000};
    if (level >= 0 && level <= 6)
        return sides[level];
    if (level == 7)
        return int(10 * dEarthRadius);
    return -1;
}

qint64 make_page_id(int scale, int level, int column, int row)
{
    const quint64 id = (quint64(quint8(scale)) << 16) | (quint64(quint8(level)) << 24)
        | (quint64(quint16(column)) << 32) | (quint64(quint16(row)) << 48);
    return qint64(id);
}

int get_Scale(qint64 pageId)
{
    return qint8(quint8(quint64(pageId) >> 16));
}

int get_page_level(qint64 pageId)
{
    return quint8(quint64(pageId) >> 24);
}

int get_page_column(qint64 pageId)
{
    return qint16(quint16(quint64(pageId) >> 32));
}

int get_page_row(qint64 pageId)
{
    return qint16(quint16(quint64(pageId) >> 48));
}

QList<qint64> get_Graph_pages_ids(int level, int west, int south, int east, int north)
{
    QList<qint64> ids;
    if (!levelOk(level))
        return ids;
    for (int g = level; g <= mapcodec::kMaxLevel; ++g)
        forEachCell(g, west, south, east, north, [&](int r, int c) {
            ids.append(make_page_id(level, g, c, r));
            return true;
        });
    return ids;
}

namespace mapcodec {

int gridRowCount(int level)
{
    if (!levelOk(level))
        return -1;
    return int(std::trunc(kPi * dEarthRadius / WhatSideLengthByScale(level))) + 1;
}

int gridColumnCount(int level, int row)
{
    if (!levelOk(level) || row < 0 || row >= gridRowCount(level))
        return -1;
    const double g = WhatSideLengthByScale(level);
    return int(std::trunc(2 * kPi * dEarthRadius * std::sin(rowEdgeAngle(level, row)) / g)) + 1;
}

int gridRow(int level, int y)
{
    if (!levelOk(level))
        return -1;
    const double colat = (900000000.0 - clampLat(y)) / 1800000000.0 * kPi;
    const int row = int(std::trunc(colat * dEarthRadius / WhatSideLengthByScale(level)));
    return qMin(row, gridRowCount(level) - 1);
}

int gridColumn(int level, int row, int x)
{
    const int count = gridColumnCount(level, row);
    if (count < 0)
        return -1;
    const double lon = clampLon(x) / 1800000000.0 * kPi;
    const double g = WhatSideLengthByScale(level);
    const int col = int(std::trunc((lon + kPi) * dEarthRadius * std::sin(rowEdgeAngle(level, row)) / g));
    return qBound(0, col, count - 1);
}

bool cellExtent(int level, int row, int column, int* west, int* south, int* east, int* north)
{
    const int count = gridColumnCount(level, row);
    if (count < 0 || column < 0 || column >= count)
        return false;
    const double g = WhatSideLengthByScale(level);
    const double c1 = row * g / dEarthRadius;
    const double c2 = (row + 1) * g / dEarthRadius;
    *north = clampLat(qint64(std::trunc(900000000.0 - c1 / kPi * 1800000000.0)));
    *south = clampLat(qint64(std::trunc(900000000.0 - c2 / kPi * 1800000000.0)));
    const double radius = dEarthRadius * std::sin(rowEdgeAngle(level, row));
    if (count == 1 || radius <= 0) {
        *west = -int(kMaxLon);
        *east = int(kMaxLon);
        return true;
    }
    const double w = column * g / radius - kPi;
    const double e = (column + 1) * g / radius - kPi;
    *west = clampLon(qint64(std::trunc(w / kPi * 1800000000.0)));
    *east = e >= kPi ? int(kMaxLon) : clampLon(qint64(std::trunc(e / kPi * 1800000000.0)));
    return true;
}

qint64 pageIdOfBox(int scale, int minX, int minY, int maxX, int maxY)
{
    if (!levelOk(scale))
        return 0;
    for (int g = scale; g <= kMaxLevel; ++g) {
        const int r = gridRow(g, maxY);
        if (r != gridRow(g, minY))
            continue;
        const int c = gridColumn(g, r, minX);
        if (c == gridColumn(g, r, maxX) || g == kMaxLevel)
            return make_page_id(scale, g, c, r);
    }
    return make_page_id(scale, kMaxLevel, 0, 0);
}

bool rectanglePageIds(int x0, int y0, int x1, int y1, QVector<qint64>* out, int limit)
{
    out->clear();
    for (int s = 1; s <= kMaxLevel; ++s)
        for (int g = s; g <= kMaxLevel; ++g) {
            const bool whole = forEachCell(g, x0, y0, x1, y1, [&](int r, int c) {
                if (out->size() >= limit)
                    return false;
                out->append(make_page_id(s, g, c, r));
                return true;
            });
            if (!whole) {
                out->clear();
                return false;
            }
        }
    return true;
}

// ---- page blocks ----

qint32 RecordView::x(int i) const
{
    return rd<qint32>(points + i * kPointSize);
}

qint32 RecordView::y(int i) const
{
    return rd<qint32>(points + i * kPointSize + 4);
}

PageReader::PageReader(const char* cat, int catLen, const char* pnt, int pntLen)
    : m_cat(cat), m_catLen(cat ? qMax(0, catLen) : 0), m_pnt(pnt), m_pntLen(pnt ? qMax(0, pntLen) : 0)
{
}

PageReader::PageReader(const QByteArray& cat, const QByteArray& pnt)
    : PageReader(cat.constData(), cat.size(), pnt.constData(), pnt.size())
{
}

bool PageReader::next(RecordView* out)
{
    for (;;) {
        const int left = m_catLen - m_catPos;
        if (left == 0)
            return false;
        if (left < kRecordSize) {
            m_cut = true;
            m_catPos = m_catLen;
            return false;
        }
        const char* p = m_cat + m_catPos;
        RecordView r;
        r.layer = rd<quint16>(p);
        r.graphId = rd<qint64>(p + 2);
        r.changeTime = rd<qint32>(p + 10);
        r.map = qint32(qint8(p[14])) * 65536 + rd<quint16>(p + 15);
        r.pointCount = rd<quint16>(p + 17);
        r.flags = quint8(p[19]);
        int pos = m_catPos + kRecordSize;
        if (r.flags & FlagsWithProps) {
            if (m_catLen - pos < 2) {
                m_cut = true;
                m_catPos = m_catLen;
                return false;
            }
            r.propSize = rd<quint16>(m_cat + pos);
            pos += 2;
            if (m_catLen - pos < r.propSize) {
                m_cut = true;
                m_catPos = m_catLen;
                return false;
            }
            r.props = m_cat + pos;
            pos += r.propSize;
        }
        m_catPos = pos;
        const qint64 need = qint64(r.pointCount) * kPointSize;
        if (need > 0 && m_pntPos + need > m_pntLen) {
            // Points past the block: the object cannot be drawn, the rest of the page still can.
            m_pntPos += need;
            ++m_skipped;
            continue;
        }
        r.points = need > 0 ? m_pnt + m_pntPos : nullptr;
        m_pntPos += need;
        if (r.flags & FlagDropped)
            continue;
        *out = r;
        return true;
    }
}

bool PageReader::exact() const
{
    return !m_cut && m_skipped == 0 && m_catPos == m_catLen && m_pntPos == m_pntLen;
}

bool mapFitsRecord(qint32 map)
{
    return map >= -0x800000 && map <= 0x7FFFFF;
}

void PageWriter::reserve(int records, int points)
{
    cat.reserve(cat.size() + records * (kRecordSize + 4));
    pnt.reserve(pnt.size() + points * kPointSize);
}

void PageWriter::appendHeader(quint16 layer, qint64 graphId, qint32 changeTime, qint32 map,
                              quint16 pointCount, quint8 flags, const char* props, quint16 propSize)
{
    char h[kRecordSize];
    qToLittleEndian<quint16>(layer, h);
    qToLittleEndian<qint64>(graphId, h + 2);
    qToLittleEndian<qint32>(changeTime, h + 10);
    h[14] = char(qint8(map >> 16));
    qToLittleEndian<quint16>(quint16(map & 0xFFFF), h + 15);
    qToLittleEndian<quint16>(pointCount, h + 17);
    h[19] = char(flags);
    cat.append(h, kRecordSize);
    if (flags & FlagsWithProps) {
        const quint16 size = props ? propSize : 0;
        put<quint16>(cat, size);
        if (size)
            cat.append(props, size);
    }
    ++m_count;
}

bool PageWriter::add(const RecordView& r)
{
    if ((r.flags & FlagDropped) || !mapFitsRecord(r.map))
        return false;
    appendHeader(r.layer, r.graphId, r.changeTime, r.map, r.pointCount, r.flags, r.props, r.propSize);
    if (r.pointCount)
        pnt.append(r.points, r.pointCount * kPointSize);
    return true;
}

bool PageWriter::add(quint16 layer, qint64 graphId, qint32 changeTime, qint32 map, quint8 flags,
                     const char* props, quint16 propSize, const qint32* xy, quint16 pointCount)
{
    if ((flags & FlagDropped) || !mapFitsRecord(map))
        return false;
    appendHeader(layer, graphId, changeTime, map, pointCount, flags, props, propSize);
    const int at = pnt.size();
    pnt.resize(at + pointCount * kPointSize);
    char* d = pnt.data() + at;
    for (int i = 0; i < 2 * pointCount; ++i)
        qToLittleEndian<qint32>(xy[i], d + 4 * i);
    return true;
}

// ---- property block ----

bool parseProps(quint8 flags, const char* p, int n, PropSections* out, quint8* goodFlags)
{
    PropSections s;
    quint8 good = flags & ~FlagsWithProps;
    int pos = 0;
    bool ok = true;
    if (ok && (flags & FlagExtra)) {
        if (n - pos >= 2 && n - pos - 2 >= rd<quint16>(p + pos)) {
            const int len = rd<quint16>(p + pos);
            s.extra = QByteArray(p + pos + 2, len);
            s.hasExtra = true;
            pos += 2 + len;
            good |= FlagExtra;
        } else {
            ok = false;
        }
    }
    if (ok && (flags & FlagText)) {
        if (n - pos >= 1 && n - pos - 1 >= quint8(p[pos])) {
            const int len = quint8(p[pos]);
            s.text = QByteArray(p + pos + 1, len);
            s.hasText = true;
            pos += 1 + len;
            good |= FlagText;
        } else {
            ok = false;
        }
    }
    if (ok && (flags & FlagParts)) {
        if (n - pos >= 2 && (n - pos - 2) / 2 >= rd<quint16>(p + pos)) {
            const int count = rd<quint16>(p + pos);
            s.parts.resize(count);
            for (int i = 0; i < count; ++i)
                s.parts[i] = rd<quint16>(p + pos + 2 + 2 * i);
            s.hasParts = true;
            pos += 2 + 2 * count;
            good |= FlagParts;
        } else {
            ok = false;
        }
    }
    if (ok && (flags & FlagOwnProps)) {
        if (n - pos >= kOwnPropsSize) {
            const char* o = p + pos;
            s.hasOwn = true;
            s.ownMark = quint8(o[0]);
            s.ownMask = quint8(o[2]);
            s.brushColor = rd<qint32>(o + 3);
            s.penColor = rd<qint32>(o + 7);
            s.brushIndex = quint8(o[11]);
            s.penIndex = quint8(o[12]);
            pos += kOwnPropsSize;
            good |= FlagOwnProps;
        } else {
            ok = false;
        }
    }
    if (out)
        *out = s;
    if (goodFlags)
        *goodFlags = good;
    return ok && pos == n;
}

QByteArray buildProps(const PropSections& s, quint8* flags)
{
    QByteArray b;
    quint8 f = 0;
    if (s.hasExtra) {
        const int len = qMin(s.extra.size(), 0xFFFF);
        put<quint16>(b, quint16(len));
        b.append(s.extra.constData(), len);
        f |= FlagExtra;
    }
    if (s.hasText) {
        const int len = qMin(s.text.size(), 0xFF);
        b.append(char(quint8(len)));
        b.append(s.text.constData(), len);
        f |= FlagText;
    }
    if (s.hasParts) {
        const int count = qMin(s.parts.size(), 0x7FFE);
        put<quint16>(b, quint16(count));
        for (int i = 0; i < count; ++i)
            put<quint16>(b, s.parts[i]);
        f |= FlagParts;
    }
    if (s.hasOwn) {
        b.append(char(s.ownMark));
        b.append(char(0));
        b.append(char(s.ownMask));
        put<qint32>(b, s.brushColor);
        put<qint32>(b, s.penColor);
        b.append(char(s.brushIndex));
        b.append(char(s.penIndex));
        f |= FlagOwnProps;
    }
    if (b.size() > 0xFFFF) {
        // Only the opaque section can grow this far; a block must fit its uint16 size.
        PropSections t = s;
        t.extra.truncate(qMax(0, s.extra.size() - (b.size() - 0xFFFF)));
        return buildProps(t, flags);
    }
    if (flags)
        *flags = quint8((*flags & ~FlagsWithProps) | f);
    return b;
}

QByteArray repairProps(quint8* flags, const QByteArray& block)
{
    PropSections s;
    quint8 good = 0;
    if (parseProps(*flags, block.constData(), block.size(), &s, &good))
        return block;
    *flags = good;
    return buildProps(s, flags);
}

// ---- page files ----

qint64 pageIndexEntry(int level, int row, int column)
{
    const int count = gridColumnCount(level, row);
    if (count < 0 || column < 0 || column >= count)
        return -1;
    const IndexLayout& l = indexLayout();
    return l.levelBase[level] + l.rowBase[level][row] + column;
}

qint64 pageIndexEntryCount()
{
    return indexLayout().total;
}

QString scaleDirName(int scale)
{
    return QStringLiteral("S%1").arg(scale);
}

QString pageIndexFileName(int scale)
{
    return QStringLiteral("S%1/PagesIndex_%1").arg(scale);
}

QString catFileName(int scale, int fileNumber)
{
    return QStringLiteral("S%1/CatData_%1_%2").arg(scale).arg(fileNumber);
}

QString pntFileName(int scale, int fileNumber)
{
    return QStringLiteral("S%1/PntData_%1_%2").arg(scale).arg(fileNumber);
}

QByteArray encodePageHeader(const PageFileHeader& h)
{
    QByteArray b;
    b.reserve(kPageHeaderSize);
    b.append(char(h.level));
    put<qint16>(b, h.column);
    put<qint16>(b, h.row);
    put<qint32>(b, h.records);
    put<qint32>(b, h.catLength);
    put<qint32>(b, h.pntOffset);
    put<qint32>(b, h.reserved);
    put<qint32>(b, h.pntLength);
    return b;
}

bool decodePageHeader(const char* p, int n, PageFileHeader* out)
{
    if (!p || n < kPageHeaderSize)
        return false;
    out->level = quint8(p[0]);
    out->column = rd<qint16>(p + 1);
    out->row = rd<qint16>(p + 3);
    out->records = rd<qint32>(p + 5);
    out->catLength = rd<qint32>(p + 9);
    out->pntOffset = rd<qint32>(p + 13);
    out->reserved = rd<qint32>(p + 17);
    out->pntLength = rd<qint32>(p + 21);
    return true;
}

QByteArray encodeIndexEntry(quint16 fileNumber, qint32 offset)
{
    QByteArray b;
    put<quint16>(b, fileNumber);
    put<qint32>(b, offset);
    return b;
}

bool decodeIndexEntry(const char* p, int n, quint16* fileNumber, qint32* offset)
{
    if (!p || n < kIndexEntrySize)
        return false;
    *fileNumber = rd<quint16>(p);
    *offset = rd<qint32>(p + 2);
    return true;
}

// ---- layer catalogue ----

bool readLayersFile(const QByteArray& data, QVector<LayerFileEntry>* out)
{
    out->clear();
    const char* p = data.constData();
    const int n = data.size();
    if (n < 1)
        return false;
    int pos = quint8(p[0]);
    if (n - pos < 4)
        return false;
    const qint32 count = rd<qint32>(p + pos);
    pos += 4;
    if (count < 0)
        return false;
    out->reserve(qMin(count, (n - pos) / 7));
    for (qint32 i = 0; i < count; ++i) {
        LayerFileEntry e;
        if (n - pos < 4)
            return false;
        e.number = rd<quint16>(p + pos);
        e.type = quint8(p[pos + 2]);
        int len = quint8(p[pos + 3]);
        pos += 4;
        if (n - pos < len + 1)
            return false;
        e.name = QByteArray(p + pos, len);
        pos += len;
        len = quint8(p[pos]);
        pos += 1;
        if (n - pos < len + 2)
            return false;
        e.attributes = QByteArray(p + pos, len);
        pos += len;
        len = rd<quint16>(p + pos);
        pos += 2;
        if (n - pos < len)
            return false;
        e.signName = QByteArray(p + pos, len);
        pos += len;
        out->append(e);
    }
    return true;
}

QByteArray writeLayersFile(const QVector<LayerFileEntry>& layers)
{
    QByteArray b;
    b.append(char(1)); // header: its own length byte only
    put<qint32>(b, layers.size());
    for (const LayerFileEntry& e : layers) {
        put<quint16>(b, e.number);
        b.append(char(e.type));
        const int nl = qMin(e.name.size(), 255);
        b.append(char(nl));
        b.append(e.name.constData(), nl);
        const int al = qMin(e.attributes.size(), 255);
        b.append(char(al));
        b.append(e.attributes.constData(), al);
        const int sl = qMin(e.signName.size(), 0xFFFF);
        put<quint16>(b, quint16(sl));
        b.append(e.signName.constData(), sl);
    }
    return b;
}

LayerAttributes decodeLayerAttributes(const QByteArray& a)
{
    auto at = [&](int k) -> quint8 { return k < a.size() ? quint8(a[k]) : 0; };
    auto be32 = [&](int k) -> qint32 {
        return qint32((quint32(at(k)) << 24) | (quint32(at(k + 1)) << 16) | (quint32(at(k + 2)) << 8) | at(k + 3));
    };
    LayerAttributes r;
    r.penColor = qint32((quint32(at(3)) << 24) | (quint32(at(2)) << 16) | (quint32(at(1)) << 8));
    r.brushColor = qint32((quint32(at(7)) << 24) | (quint32(at(6)) << 16) | (quint32(at(5)) << 8) | at(4));
    r.transparent = at(8) != 0;
    r.width = be32(10);
    r.visible = at(14) != 0;
    if (a.size() > 15)
        r.maxSize = qint8(at(15));
    if (a.size() > 26) {
        r.extended = true;
        r.brushType = at(9);
        r.minSize = qint8(at(16));
        r.minScale = be32(17);
        r.maxScale = be32(21);
        r.carried = at(25) != 0;
        r.kind = at(26);
    }
    return r;
}

QByteArray encodeLayerAttributes(const LayerAttributes& r)
{
    QByteArray a(27, '\0');
    auto set32 = [&](int k, qint32 v) {
        a[k] = char(quint32(v) >> 24);
        a[k + 1] = char(quint32(v) >> 16);
        a[k + 2] = char(quint32(v) >> 8);
        a[k + 3] = char(v);
    };
    a[1] = char(quint32(r.penColor) >> 8);
    a[2] = char(quint32(r.penColor) >> 16);
    a[3] = char(quint32(r.penColor) >> 24);
    a[4] = char(r.brushColor);
    a[5] = char(quint32(r.brushColor) >> 8);
    a[6] = char(quint32(r.brushColor) >> 16);
    a[7] = char(quint32(r.brushColor) >> 24);
    a[8] = r.transparent ? 1 : 0;
    a[9] = char(r.brushType);
    set32(10, r.width);
    a[14] = r.visible ? 1 : 0;
    a[15] = char(qint8(r.maxSize));
    a[16] = char(qint8(r.minSize));
    set32(17, r.minScale);
    set32(21, r.maxScale);
    a[25] = r.carried ? 1 : 0;
    a[26] = char(r.kind);
    return a;
}

} // namespace mapcodec
