/*
 * Holds map objects as raw coordinate arrays plus a packed property block, with geometry tests on
 * them, and moves them between memory and paged files. A page finds its place through the index
 * file, reads its cat and pnt bytes, and FillList turns these into objects; make_arrays goes the
 * other way. Colours, preset indexes, texts and part sizes are not kept as fields: each access
 * parses the property block, and each setter rebuilds it together with flags. Object lists and
 * page lists own what they hold, so removing an entry either deletes it or hands it to a new list.
 * The bounding box is cached, and code that changes points must clear m_boxSet.
 */
#include "mapstore/mgraph.h"

#include "mapstore/msem.h"
#include "mapstore/progress.h"

#include <QFile>
#include <QSet>
#include <QTextCodec>

#include <cmath>
#include <cstring>

using namespace mapcodec;

namespace {

// Coordinates are 1e-7 degree, so 180 degrees is 1800000000 units, and dividing a coordinate by
// kUnitsPerRad gives radians.
constexpr double kPi = 3.14159265358979323846;
constexpr double kUnitsPerRad = 1800000000.0 / kPi;

// A null filter lets every value through, while an empty list lets none through.
bool admits(const QList<int>* filter, int v)
{
    return !filter || filter->contains(v);
}

} // namespace

// ---- MGraphObject ----

MGraphObject::MGraphObject()
{
    // iGO rises here and falls in the destructor, so it follows the number of objects alive.
    ++iGO;
}

MGraphObject::~MGraphObject()
{
    delete[] points;
    delete[] props;
    // sem may belong to someone else; it is deleted only when ownsSem says this object holds it.
    if (ownsSem)
        delete sem;
    --iGO;
}

// Replaces the array with a private copy of count x, y pairs. The old array is freed first, so xy
// must not point into this object's own points. Counts outside 0..65535 are clamped, and zero or
// less leaves a null array.
void MGraphObject::setPoints(const qint32* xy, int count)
{
    delete[] points;
    points = nullptr;
    pointCount = quint16(qBound(0, count, 0xFFFF));
    if (pointCount) {
        points = new qint32[2 * pointCount];
        // One point is two 32-bit values, hence 8 bytes.
        std::memcpy(points, xy, size_t(pointCount) * 8);
    }
    // The cached box describes the old points; the next GetExtreems call works it out again.
    m_boxSet = false;
}

// Takes a private copy of the bytes but leaves flags alone. As flags tell how the block is parsed,
// a caller that changes the layout must set both, as setSections does.
void MGraphObject::setProps(const char* data, int size)
{
    delete[] props;
    props = nullptr;
    propSize = quint16(qBound(0, size, 0xFFFF));
    if (propSize) {
        props = new quint8[propSize];
        std::memcpy(props, data, propSize);
    }
}

// Deep copy of points and properties. sem and ownsSem are not touched, so the copy never shares
// ownership of the semantic object. Copying onto itself is refused because setPoints would free
// the source before reading it.
int MGraphObject::copy(MGraphObject* o)
{
    if (!o || o == this)
        return 1;
    Graph_Id = o->Graph_Id;
    user = o->user;
    tag = o->tag;
    parts = o->parts;
    changeTime = o->changeTime;
    type = o->type;
    layer = o->layer;
    map = o->map;
    flags = o->flags;
    scale = o->scale;
    setPoints(o->points, o->pointCount);
    setProps(reinterpret_cast<const char*>(o->props), o->propSize);
    osmKind = o->osmKind;
    osmId = o->osmId;
    osmTime = o->osmTime;
    implanted = o->implanted;
    linkedTemplates = o->linkedTemplates;
    linkedSemIds = o->linkedSemIds;
    text = o->text;
    // Has to follow setPoints, which clears m_boxSet; the box values are valid for the copy since
    // the points are the same.
    m_boxSet = o->m_boxSet;
    m_minX = o->m_minX;
    m_minY = o->m_minY;
    m_maxX = o->m_maxX;
    m_maxY = o->m_maxY;
    return 1;
}

// Recomputes the box unconditionally and caches it; returns 0 without points, leaving the cache as
// it was.
int MGraphObject::GetExtreems()
{
    if (!pointCount || !points)
        return 0;
    ::GetExtreems(points, pointCount, &m_minX, &m_minY, &m_maxX, &m_maxY);
    m_boxSet = true;
    return 1;
}

// Serves the cached box, computing it on first use. On 0 the four outputs are not written, so
// callers must test the result or make sure there are points.
int MGraphObject::GetExtreems(int* minX, int* minY, int* maxX, int* maxY)
{
    if (!pointCount || !points)
        return 0;
    if (!m_boxSet)
        GetExtreems();
    *minX = m_minX;
    *minY = m_minY;
    *maxX = m_maxX;
    *maxY = m_maxY;
    return 1;
}

// Parses the whole block on each call and returns a separate copy; changes to it reach the object
// only through setSections.
PropSections MGraphObject::sections() const
{
    PropSections s;
    parseProps(flags, reinterpret_cast<const char*>(props), propSize, &s);
    return s;
}

// buildProps writes flags to match the sections it packs, so block and flags change together.
void MGraphObject::setSections(const PropSections& s)
{
    const QByteArray b = buildProps(s, &flags);
    setProps(b.constData(), b.size());
}

// repairProps may correct flags even when the bytes stay the same; the block is reallocated only
// if it differs.
void MGraphObject::repair_props()
{
    const QByteArray block(reinterpret_cast<const char*>(props), propSize);
    const QByteArray fixed = repairProps(&flags, block);
    if (fixed != block)
        setProps(fixed.constData(), fixed.size());
}

// Point counts of the parts, in storage order. The result is never empty: without a usable parts
// section it holds the single value pointCount. With sections 5 and 4, an object of 9 points gives
// {5, 4} and one of 10 points gives {10}.
QVector<int> MGraphObject::partSizes() const
{
    QVector<int> sizes;
    if (flags & FlagParts) {
        const PropSections s = sections();
        int sum = 0;
        for (quint16 n : s.parts) {
            sizes << n;
            sum += n;
        }
        // Part sizes that do not add up to the points are not trusted.
        if (sizes.size() >= 2 && sum == pointCount)
            return sizes;
        sizes.clear();
    }
    sizes << pointCount;
    return sizes;
}

// Even-odd test of one ring, given as a range of points. A ray runs from the point towards larger
// x and each edge it crosses flips the answer; the closing edge from last to first is included.
// For the square (0,0) (10,0) (10,10) (0,10) and the point (5,5), only the edge at x = 10 counts,
// so the answer is true.
bool MGraphObject::ringHolds(int first, int count, int x, int y) const
{
    if (count < 3)
        return false;
    int minX, minY, maxX, maxY;
    ::GetExtreems(points + 2 * first, count, &minX, &minY, &maxX, &maxY);
    // Cheap rejection by the ring's own box; the object's cached box would not do, since it covers
    // all parts.
    if (!point_belongs_to_rectangle(x, y, minX, minY, maxX, maxY))
        return false;
    bool inside = false;
    const qint32* p = points + 2 * first;
    for (int i = 0, j = count - 1; i < count; j = i++) {
        const qint64 xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // Using the same strict comparison at both ends counts a vertex on the ray once and skips
        // horizontal edges, so yj - yi is never 0 below.
        if ((yi > y) != (yj > y)) {
            // x < xi + (xj - xi) * (y - yi) / (yj - yi), without division.
            const __int128 lhs = __int128(x - xi) * (yj - yi);
            // Differences of 32-bit coordinates can reach about 4.29e9, and their product about
            // 1.8e19, more than a signed 64-bit value holds. Multiplying by a negative yj - yi
            // reverses the inequality, hence the two comparisons.
            const __int128 rhs = __int128(xj - xi) * (y - yi);
            if (yj > yi ? lhs < rhs : lhs > rhs)
                inside = !inside;
        }
    }
    return inside;
}

// The first part is the outer ring and the later ones are holes. With parts of 5 and 4 points, the
// point must lie in the ring of points 0..4 and not in that of 5..8. The type is not looked at
// here.
bool MGraphObject::PointBelongs(int x, int y)
{
    if (!pointCount || !points)
        return false;
    // A point equal to any stored vertex belongs, even a hole's vertex; the ring test alone may go
    // either way there. This is also how objects of one or two points can match.
    for (int i = 0; i < pointCount; ++i)
        if (points[2 * i] == x && points[2 * i + 1] == y)
            return true;
    const QVector<int> sizes = partSizes();
    if (sizes.size() < 2)
        return ringHolds(0, pointCount, x, y);
    if (!ringHolds(0, sizes[0], x, y))
        return false;
    int first = sizes[0];
    for (int k = 1; k < sizes.size(); ++k) {
        if (ringHolds(first, sizes[k], x, y))
            return false;
        first += sizes[k];
    }
    return true;
}

// This object's type alone chooses the test: 2 looks for vertices of either object inside the
// other, 1 and 4 look for meeting segments, and other types give false. Keep this in mind when
// swapping the two objects.
bool MGraphObject::intersects(MGraphObject* other)
{
    if (!other || !pointCount || !other->pointCount)
        return false;
    int ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
    GetExtreems(&ax0, &ay0, &ax1, &ay1);
    other->GetExtreems(&bx0, &by0, &bx1, &by1);
    // Boxes that only touch are not rejected, so objects sharing a border go on to the exact
    // tests.
    if (ax1 < bx0 || bx1 < ax0 || ay1 < by0 || by1 < ay0)
        return false;
    if (type == 2) {
        for (int i = 0; i < pointCount; ++i)
            if (other->PointBelongs(points[2 * i], points[2 * i + 1]))
                return true;
        for (int i = 0; i < other->pointCount; ++i)
            if (PointBelongs(other->points[2 * i], other->points[2 * i + 1]))
                return true;
        return false;
    }
    if (type == 1 || type == 4) {
        for (int i = 0; i + 1 < pointCount; ++i)
            for (int j = 0; j + 1 < other->pointCount; ++j)
                if (segments_meet(points[2 * i], points[2 * i + 1], points[2 * i + 2], points[2 * i + 3],
                                  other->points[2 * j], other->points[2 * j + 1], other->points[2 * j + 2],
                                  other->points[2 * j + 3]))
                    return true;
        return false;
    }
    return false;
}

// Distance in the unit of dEarthRadius; -1 means no points and must not be taken for a small
// distance. An area holding the point gives 0.
double MGraphObject::DistanceToPoint(int x, int y)
{
    if (!pointCount || !points)
        return -1;
    if (type == 2 && PointBelongs(x, y))
        return 0;
    if (pointCount == 1)
        return Distance(x, y, points[0], points[1]);
    // Scales to a local plane with the given point at the origin. A unit of longitude shrinks with
    // the cosine of the latitude: at 60 degrees (y = 600000000) k is half of m.
    const double k = std::cos(y / kUnitsPerRad) * dEarthRadius / kUnitsPerRad;
    const double m = dEarthRadius / kUnitsPerRad;
    double best = -1;
    auto seg = [&](int i, int j) {
        const double ax = (qint64(points[2 * i]) - x) * k, ay = (qint64(points[2 * i + 1]) - y) * m;
        const double bx = (qint64(points[2 * j]) - x) * k, by = (qint64(points[2 * j + 1]) - y) * m;
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        // Position along the segment of the foot of the perpendicular from the origin, held to
        // 0..1 so that the ends limit it. From (-3,4) to (5,4), t = 24 / 64 = 0.375, the foot is
        // (0,4) and the distance 4. A segment of zero length uses its first end.
        double t = len2 > 0 ? -(ax * dx + ay * dy) / len2 : 0;
        t = qBound(0.0, t, 1.0);
        const double d = std::hypot(ax + t * dx, ay + t * dy);
        if (best < 0 || d < best)
            best = d;
    };
    for (int i = 0; i + 1 < pointCount; ++i)
        seg(i, i + 1);
    // An area's ring need not repeat its first point, so the edge back to the start is measured
    // too.
    if (type == 2)
        seg(pointCount - 1, 0);
    return best;
}

// The outer part is the start of the point array, so the array itself is returned with a shorter
// count. It stays owned by the object and is valid until its points are replaced.
int* MGraphObject::getExtern(int* count)
{
    const QVector<int> sizes = partSizes();
    *count = sizes.size() < 2 ? pointCount : sizes[0];
    return points;
}

// Splits the object into new ones, one per part, which the caller owns; null when there is just
// one part. Flags and properties are not passed on, so holes come out as plain objects with the
// same Graph_Id.
MGraphObjects* MGraphObject::get_parts()
{
    const QVector<int> sizes = partSizes();
    if (sizes.size() < 2)
        return nullptr;
    auto* out = new MGraphObjects;
    int first = 0;
    for (int n : sizes) {
        auto* p = new MGraphObject;
        p->Graph_Id = Graph_Id;
        p->layer = layer;
        p->scale = scale;
        p->type = type;
        p->map = map;
        p->changeTime = changeTime;
        p->parts = 1;
        p->setPoints(points + 2 * first, n);
        first += n;
        out->append(p);
    }
    return out;
}

// False leaves *out as it was. The flag is checked first to spare parsing the block.
bool MGraphObject::get_text(QString* out) const
{
    if (!(flags & FlagText) || !props)
        return false;
    const PropSections s = sections();
    if (!s.hasText)
        return false;
    // Looked up once and kept; if Qt offers no such codec the bytes are read as Latin-1.
    static QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    *out = codec ? codec->toUnicode(s.text) : QString::fromLatin1(s.text);
    return true;
}

// Overwrites the points with planar values around lon0, lat0. Call it once per object: a second
// call would convert planar values as if they were degrees, and DistanceToPoint likewise expects
// degrees.
int MGraphObject::FromGeoToPlanar(int lon0, int lat0)
{
    if (!pointCount || !points)
        return 0;
    for (int i = 0; i < pointCount; ++i) {
        int e, n;
        ::FromGeoToPlanar(points[2 * i], points[2 * i + 1], &e, &n, lon0, lat0);
        points[2 * i] = e;
        points[2 * i + 1] = n;
    }
    m_boxSet = false;
    return 1;
}

// Flags of 0 mean no section is present, so the parse can be skipped.
bool MGraphObject::there_is_brush_color() const
{
    if (!flags)
        return false;
    const PropSections s = sections();
    return s.hasOwn && (s.ownMask & OwnBrush);
}

bool MGraphObject::there_is_pen_color() const
{
    if (!flags)
        return false;
    const PropSections s = sections();
    return s.hasOwn && (s.ownMask & OwnPen);
}

namespace {

// Red is in the highest byte and alpha in the lowest: 0x11223344 gives red 0x11, green 0x22, blue
// 0x33, alpha 0x44.
void toColour(qint32 v, QColor* c)
{
    if (c)
        *c = QColor(quint8(quint32(v) >> 24), quint8(quint32(v) >> 16), quint8(quint32(v) >> 8), quint8(v));
}

} // namespace

// Returns the packed value as well as filling colour, which may be null. Ask there_is_brush_color
// first to learn whether the object has a colour of its own.
int MGraphObject::read_brush_color(QColor* colour) const
{
    const qint32 v = sections().brushColor;
    toColour(v, colour);
    return v;
}

int MGraphObject::read_pen_color(QColor* colour) const
{
    const qint32 v = sections().penColor;
    toColour(v, colour);
    return v;
}

bool MGraphObject::there_is_preset_brush_color_index() const
{
    const PropSections s = sections();
    return s.hasOwn && (s.ownMask & OwnBrushIndex);
}

bool MGraphObject::there_is_preset_pen_color_index() const
{
    const PropSections s = sections();
    return s.hasOwn && (s.ownMask & OwnPenIndex);
}

// -1 stands for no index of its own; it cannot clash with a stored index, which is one byte,
// 0..255.
int MGraphObject::read_brush_preset_color_index() const
{
    const PropSections s = sections();
    return s.hasOwn && (s.ownMask & OwnBrushIndex) ? s.brushIndex : -1;
}

int MGraphObject::read_pen_preset_color_index() const
{
    const PropSections s = sections();
    return s.hasOwn && (s.ownMask & OwnPenIndex) ? s.penIndex : -1;
}

// Parses, changes and repacks the whole block; the mask bit is added to those present, so the
// other own attributes and sections are carried over.
void MGraphObject::set_brush_color(int value)
{
    PropSections s = sections();
    s.hasOwn = true;
    s.ownMask |= OwnBrush;
    s.brushColor = value;
    setSections(s);
}

void MGraphObject::set_pen_color(int value)
{
    PropSections s = sections();
    s.hasOwn = true;
    s.ownMask |= OwnPen;
    s.penColor = value;
    setSections(s);
}

// Only the low byte is kept: 256 would be stored as 0.
void MGraphObject::set_brush_preset_color_index(int value)
{
    PropSections s = sections();
    s.hasOwn = true;
    s.ownMask |= OwnBrushIndex;
    s.brushIndex = quint8(value);
    setSections(s);
}

void MGraphObject::set_pen_preset_color_index(int value)
{
    PropSections s = sections();
    s.hasOwn = true;
    s.ownMask |= OwnPenIndex;
    s.penIndex = quint8(value);
    setSections(s);
}

// The order and widths of the fields are a format shared with operator>>; change both together.
// Semantic links, tag, text and the osm fields are not written.
QDataStream& operator<<(QDataStream& s, MGraphObject* o)
{
    s << qint32(o->map) << qint64(o->Graph_Id) << qint16(o->layer) << qint32(o->changeTime) << quint8(o->scale)
      << quint8(o->type) << quint8(o->flags) << quint16(o->propSize);
    if (o->propSize)
        s.writeRawData(reinterpret_cast<const char*>(o->props), o->propSize);
    s << qint16(o->parts) << qint16(o->pointCount);
    for (int i = 0; i < 2 * o->pointCount; ++i)
        s << qint32(o->points[i]);
    return s;
}

// Reads everything into locals first and assigns at the end, so a short or corrupt stream leaves
// the object unchanged and the error in the stream's status.
QDataStream& operator>>(QDataStream& s, MGraphObject* o)
{
    qint32 map, changeTime;
    qint64 id;
    qint16 layer, parts, count;
    quint8 scale, type, flags;
    quint16 propSize;
    s >> map >> id >> layer >> changeTime >> scale >> type >> flags >> propSize;
    if (s.status() != QDataStream::Ok)
        return s;
    QByteArray props(propSize, '\0');
    // readRawData does not set the status on a short read, so it is set by hand.
    if (propSize && s.readRawData(props.data(), propSize) != propSize) {
        s.setStatus(QDataStream::ReadPastEnd);
        return s;
    }
    s >> parts >> count;
    if (s.status() != QDataStream::Ok)
        return s;
    if (count < 0) {
        s.setStatus(QDataStream::ReadCorruptData);
        return s;
    }
    QVector<qint32> xy(2 * count);
    for (int i = 0; i < 2 * count; ++i)
        s >> xy[i];
    if (s.status() != QDataStream::Ok)
        return s;
    o->map = map;
    o->Graph_Id = id;
    // Undoes the signed 16-bit form in the stream: layer 40000 is written as -25536 and becomes
    // 40000 again.
    o->layer = quint16(layer);
    o->changeTime = changeTime;
    o->scale = scale;
    o->type = type;
    o->flags = flags;
    o->setProps(props.constData(), props.size());
    o->parts = quint16(parts);
    o->setPoints(xy.constData(), count);
    return s;
}

// ---- MGraphObjects ----

MGraphObjects::~MGraphObjects()
{
    if (list)
        qDeleteAll(*list);
    delete list;
    delete tmplt;
}

// Takes ownership. The list is created on first use, which is why the other methods test it for
// null.
void MGraphObjects::append(MGraphObject* o)
{
    if (!list)
        list = new QList<MGraphObject*>;
    list->append(o);
}

int MGraphObjects::delete_if_no_points()
{
    if (!list)
        return 0;
    // Runs from the end so that a removal does not shift entries still to be visited.
    for (int i = list->size() - 1; i >= 0; --i)
        if (list->at(i)->pointCount == 0)
            delete list->takeAt(i);
    return 0;
}

// Keeps the first object of each Graph_Id and deletes later ones: ids 7, 8, 7 become 7, 8. Objects
// that all still have id 0 count as repetitions too. The index moves on only when nothing was
// removed.
bool MGraphObjects::delete_same_id()
{
    if (!list)
        return false;
    QSet<qint64> seen;
    bool removed = false;
    for (int i = 0; i < list->size();) {
        if (seen.contains(list->at(i)->Graph_Id)) {
            delete list->takeAt(i);
            removed = true;
        } else {
            seen.insert(list->at(i)->Graph_Id);
            ++i;
        }
    }
    return removed;
}

int MGraphObjects::delete_by_tag(int tag)
{
    int n = 0;
    if (!list)
        return 0;
    for (int i = list->size() - 1; i >= 0; --i)
        if (list->at(i)->tag == tag) {
            delete list->takeAt(i);
            ++n;
        }
    return n;
}

// The object stays owned by the list; with repeated ids the first one is returned.
MGraphObject* MGraphObjects::find_go_by_id(qint64 graphId)
{
    if (!list)
        return nullptr;
    for (MGraphObject* o : *list)
        if (o->Graph_Id == graphId)
            return o;
    return nullptr;
}

// Of two objects that intersect, the one with fewer points is deleted, and on a tie the earlier
// one. Every pair may be tested, so the cost grows with the square of the list size.
void MGraphObjects::DeleteRepetitions()
{
    if (!list)
        return;
    for (int i = 0; i < list->size(); ++i) {
        for (int j = i + 1; j < list->size();) {
            MGraphObject* a = list->at(i);
            MGraphObject* b = list->at(j);
            if (!a->intersects(b)) {
                ++j;
                continue;
            }
            if (a->pointCount <= b->pointCount) {
                // The earlier one goes; start over from its place.
                delete list->takeAt(i);
                // Another object now stands at i and has not been compared yet, so its comparisons
                // begin again with the one after it.
                j = i + 1;
                if (i >= list->size())
                    break;
            } else {
                delete list->takeAt(j);
            }
        }
    }
}

// The result stays owned by the list. Objects without points are passed over, and on equal
// distances the earlier one is kept. When null is returned, *distance is not written.
MGraphObject* MGraphObjects::GetClosest(int x, int y, double* distance)
{
    if (!list || list->isEmpty())
        return nullptr;
    MGraphObject* best = nullptr;
    double bestD = 0;
    for (MGraphObject* o : *list) {
        const double d = o->DistanceToPoint(x, y);
        if (d < 0)
            continue;
        // An area holding the point ends the search, while a line at distance 0 does not: an area
        // later in the list can still be chosen over it.
        if (d == 0 && o->type == 2) {
            if (distance)
                *distance = 0;
            return o;
        }
        if (!best || d < bestD) {
            best = o;
            bestD = d;
        }
    }
    if (best && distance)
        *distance = bestD;
    return best;
}

// Moves the objects of the topmost layer present into a new list that the caller owns. Height is
// the position in Layers, not the layer number: with layers numbered 9, 5, 7 in that order and
// objects on 9 and 5, those on 5 are taken. Objects on unknown layers stay.
MGraphObjects* MGraphObjects::ExcludeTopObjects()
{
    MLayers* layers = Layers;
    if (!layers || !layers->list || !list || list->isEmpty())
        return nullptr;
    int topPos = -1;
    int topLayer = -1;
    for (MGraphObject* o : *list) {
        // Only positions above the best so far can change the result, so the scan stops there.
        for (int i = layers->list->size() - 1; i > topPos; --i)
            if (layers->list->at(i)->number == o->layer) {
                topPos = i;
                topLayer = o->layer;
                break;
            }
    }
    if (topPos < 0)
        return nullptr;
    auto* out = new MGraphObjects;
    for (int i = 0; i < list->size();) {
        if (list->at(i)->layer == topLayer)
            out->append(list->takeAt(i));
        else
            ++i;
    }
    return out;
}

// Moves matching objects to a new list owned by the caller, or returns null if none match. An
// attached sem decides alone; linkedTemplates is consulted only without one.
MGraphObjects* MGraphObjects::extract_by_template(int templateNumber)
{
    if (!list)
        return nullptr;
    MGraphObjects* out = nullptr;
    for (int i = 0; i < list->size();) {
        MGraphObject* o = list->at(i);
        const bool linked = o->sem ? o->sem->templateNo == templateNumber : o->linkedTemplates.contains(templateNumber);
        if (linked) {
            if (!out)
                out = new MGraphObjects;
            out->append(list->takeAt(i));
        } else {
            ++i;
        }
    }
    return out;
}

// Only layers explicitly set to false are removed; a layer missing from the map counts as visible.
void MGraphObjects::filter_visible(QMap<int, bool> visibility)
{
    if (!list)
        return;
    for (int i = list->size() - 1; i >= 0; --i) {
        auto it = visibility.constFind(list->at(i)->layer);
        if (it != visibility.constEnd() && !it.value())
            delete list->takeAt(i);
    }
}

// ---- MGraphPage ----

MGraphPage::MGraphPage()
    : lastUse(QDateTime::currentSecsSinceEpoch())
{
}

MGraphPage::MGraphPage(qint64 id)
    : MGraphPage()
{
    setId(id);
}

MGraphPage::~MGraphPage()
{
    delete objects;
}

// Scale, level, column and row are all derived from the id, so change the id only through here or
// ReadPages would look in the wrong place.
void MGraphPage::setId(qint64 id)
{
    page_id = id;
    scale = get_Scale(id);
    level = get_page_level(id);
    column = get_page_column(id);
    row = get_page_row(id);
}

// Replaces the page's objects with those decoded from cat and pnt, deleting the old ones even when
// there is nothing to decode. If the filters reject every record, objects stays null, whatever the
// return value.
bool MGraphPage::FillList(QList<int>* layers, QList<int>* maps)
{
    delete objects;
    objects = nullptr;
    if (cat.isEmpty())
        return false;
    PageReader r(cat, pnt);
    RecordView v;
    while (r.next(&v)) {
        if (!admits(layers, v.layer) || !admits(maps, v.map))
            continue;
        auto* o = new MGraphObject;
        o->Graph_Id = v.graphId;
        o->changeTime = v.changeTime;
        o->layer = v.layer;
        o->map = v.map;
        o->flags = v.flags;
        o->scale = quint8(scale);
        // Properties and points are copied out of the page's arrays, which lets ReadPages clear
        // those arrays afterwards.
        o->setProps(v.props, v.propSize);
        if (v.pointCount) {
            o->pointCount = v.pointCount;
            o->points = new qint32[2 * v.pointCount];
            // The stored points are little-endian int32 pairs: on such a host one copy.
            if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && kPointSize == 8) {
                std::memcpy(o->points, v.points, size_t(v.pointCount) * 8);
            } else {
                for (int i = 0; i < v.pointCount; ++i) {
                    o->points[2 * i] = v.x(i);
                    o->points[2 * i + 1] = v.y(i);
                }
            }
        }
        // Only objects with a parts section have more than one part: no list made for the rest.
        o->parts = (o->flags & FlagParts) ? quint16(o->partSizes().size()) : 1;
        if (!objects)
            objects = new MGraphObjects;
        objects->append(o);
    }
    return r.exact();
}

// Packs the objects back into cat and pnt. Without an object list the arrays are left alone; an
// empty list clears them.
bool MGraphPage::make_arrays()
{
    if (!objects)
        return false;
    if (objects->isEmpty()) {
        cat.clear();
        pnt.clear();
        return false;
    }
    PageWriter w;
    for (MGraphObject* o : *objects->list) {
        // Dropped objects are left out of the arrays but remain in the list.
        if (o->flags & FlagDropped)
            continue;
        // Comes before add because it can change both the flags and the block that are written.
        o->repair_props();
        if (!w.add(o->layer, o->Graph_Id, o->changeTime, o->map, o->flags, reinterpret_cast<const char*>(o->props),
                   o->propSize, o->points, o->pointCount))
            make_log_record(QStringLiteral("MGraphPage::make_arrays: object %1 of map %2 left out: the map number "
                                           "does not fit a page record")
                                .arg(o->Graph_Id)
                                .arg(o->map));
    }
    if (!w.count())
        return false;
    cat = w.cat;
    pnt = w.pnt;
    return true;
}

void MGraphPage::update_time()
{
    lastUse = QDateTime::currentSecsSinceEpoch();
}

// ---- MGraphPages ----

MGraphPages::~MGraphPages()
{
    if (list)
        qDeleteAll(*list);
    delete list;
}

void MGraphPages::append(MGraphPage* p)
{
    if (!list)
        list = new QList<MGraphPage*>;
    list->append(p);
}

bool MGraphPages::make_arrays()
{
    bool any = false;
    // The |= matters: a short-circuiting || would stop packing pages after the first success.
    if (list)
        for (MGraphPage* p : *list)
            any |= p->make_arrays();
    return any;
}

// Keeps the pages of scale s and deletes all others.
void MGraphPages::extract_scale(int s)
{
    if (!list)
        return;
    for (int i = list->size() - 1; i >= 0; --i)
        if (list->at(i)->scale != s)
            delete list->takeAt(i);
}

void MGraphPages::extract_scales(QList<int>* levels)
{
    if (!list || !levels)
        return;
    for (int i = list->size() - 1; i >= 0; --i)
        if (!levels->contains(list->at(i)->scale))
            delete list->takeAt(i);
}

// Compares page ids position by position, so the same pages in another order are not the same. A
// null list equals an empty one.
bool MGraphPages::is_same(MGraphPages* other) const
{
    const int a = count();
    const int b = other ? other->count() : 0;
    if (a != b)
        return false;
    if ((list == nullptr) != (!other || other->list == nullptr) && (a > 0 || b > 0))
        return false;
    for (int i = 0; i < a; ++i)
        if (list->at(i)->page_id != other->list->at(i)->page_id)
            return false;
    return true;
}

// A hit renews the page's lastUse, which protects it from the next purge.
MGraphPage* MGraphPages::find_Page(qint64 id)
{
    if (!list)
        return nullptr;
    for (MGraphPage* p : *list)
        if (p->page_id == id) {
            p->update_time();
            return p;
        }
    return nullptr;
}

// Deletes pages unused for more than lifetime seconds; one exactly that old stays. A now of 0
// means the current time. Pointers obtained from find_Page do not survive the deletion of their
// page.
void MGraphPages::purge(qint64 now)
{
    if (!list)
        return;
    if (!now)
        now = QDateTime::currentSecsSinceEpoch();
    for (int i = list->size() - 1; i >= 0; --i)
        if (list->at(i)->lastUse < now - lifetime)
            delete list->takeAt(i);
}

// The pages carry only their ids and positions; ReadPages fills them. The caller owns the result,
// null when no page is covered.
MGraphPages* WhatPagesBelongsRectangle(int x0, int y0, int x1, int y1)
{
    QVector<qint64> ids;
    if (!rectanglePageIds(x0, y0, x1, y1, &ids) || ids.isEmpty())
        return nullptr;
    auto* pages = new MGraphPages;
    for (qint64 id : ids)
        pages->append(new MGraphPage(id));
    return pages;
}

// Sorts copies of the objects into new pages by bounding box and scale; gos keeps its own objects.
// The caller owns the result, which is null when no object has points.
MGraphPages* spread_Graph_objects_among_pages(MGraphObjects* gos, QProgressBar* pb)
{
    if (!gos || gos->isEmpty())
        return nullptr;
    auto* pages = new MGraphPages;
    QHash<qint64, MGraphPage*> byId;
    Progress progress(pb, gos->count());
    for (int i = 0; i < gos->count(); ++i) {
        progress.step(i);
        MGraphObject* o = gos->list->at(i);
        int minX, minY, maxX, maxY;
        if (!o->GetExtreems(&minX, &minY, &maxX, &maxY))
            continue;
        // Scales outside the valid levels are clamped, so an object of scale 0 goes to a page of
        // level 1.
        const int s = qBound(1, int(o->scale), kMaxLevel);
        const qint64 id = pageIdOfBox(s, minX, minY, maxX, maxY);
        // A reference into the hash: assigning to it stores the new page under its id. It must not
        // be used after another insertion, which may move the entries.
        MGraphPage*& page = byId[id];
        if (!page) {
            page = new MGraphPage(id);
            page->objects = new MGraphObjects;
            pages->append(page);
        }
        auto* c = new MGraphObject;
        c->copy(o);
        page->objects->append(c);
    }
    progress.finish();
    if (!pages->count()) {
        delete pages;
        return nullptr;
    }
    return pages;
}

// Loads the pages in the list and returns how many were read; a page that cannot be located or
// read is passed over and the rest go on. The filters apply at load time: a page that already has
// objects is skipped, so calling again with wider filters does not add to it.
int MGraphPages::ReadPages(QList<int>* layers, QList<int>* maps, QList<int>* scales, QProgressBar* bar)
{
    if (!list)
        return 0;
    int read = 0;
    Progress progress(bar, list->size());
    for (int i = 0; i < list->size(); ++i) {
        progress.step(i);
        MGraphPage* p = list->at(i);
        if (p->objects || (scales && !scales->contains(p->scale)))
            continue;
        const qint64 entry = pageIndexEntry(p->level, p->row, p->column);
        if (entry < 0)
            continue;
        QFile index(mapDir + QLatin1Char('/') + pageIndexFileName(p->scale));
        if (!index.open(QIODevice::ReadOnly) || !index.seek(entry * kIndexEntrySize))
            continue;
        const QByteArray e = index.read(kIndexEntrySize);
        quint16 file = 0;
        qint32 offset = 0;
        // File number 0 in the index marks a page that has no stored data.
        if (!decodeIndexEntry(e.constData(), e.size(), &file, &offset) || file == 0)
            continue;
        QFile cat(mapDir + QLatin1Char('/') + catFileName(p->scale, file));
        QFile pnt(mapDir + QLatin1Char('/') + pntFileName(p->scale, file));
        if (!cat.open(QIODevice::ReadOnly) || !pnt.open(QIODevice::ReadOnly))
            continue;
        PageFileHeader h;
        const QByteArray hb = (offset >= 0 && cat.seek(offset)) ? cat.read(kPageHeaderSize) : QByteArray();
        // The header must name this very page and its lengths must lie within both files, which
        // catches an index that does not match them. The sums are done in 64 bits because offset
        // plus length could overflow 32.
        const bool fits = decodePageHeader(hb.constData(), hb.size(), &h) && h.level == p->level && h.column == p->column
            && h.row == p->row && h.catLength >= 0 && h.pntLength >= 0 && h.pntOffset >= 0
            && qint64(offset) + kPageHeaderSize + h.catLength <= cat.size() && qint64(h.pntOffset) + h.pntLength <= pnt.size();
        if (!fits) {
            make_log_record(QStringLiteral("MGraphPages::ReadPages: page %1 does not fit its files in %2").arg(p->page_id).arg(mapDir));
            continue;
        }
        // Reading the header left the file position just behind it, where the cat bytes begin; pnt
        // needs a seek of its own.
        p->cat = cat.read(h.catLength);
        pnt.seek(h.pntOffset);
        p->pnt = pnt.read(h.pntLength);
        p->FillList(layers, maps);
        // The objects hold their own copies by now, so the raw bytes are released to save memory.
        p->cat.clear();
        p->pnt.clear();
        ++read;
    }
    return read;
}
