/*
 * Moves the operative records to and from a QDataStream and keeps a route the sole owner of its
 * sections. The stream carries no field names, so a writer and its reader must name the fields in
 * the same order and widths. The route reader calls the section reader and the list reader calls
 * the object reader; a failure in a nested read shows only in the stream status, which stops the
 * outer loop. Values such as delay and maxSection are not written but worked out again on reading.
 */
#include "operativerecords.h"

int RouteData::timedefPerehvat = 15;

void RouteSectionData::deriveSchedule()
{
    if (tIn >= 0 && tOut >= 0) {
        checkSchedule = true;
        // An exit earlier than the entry still counts as a schedule, with no delay: 1800 to 3600
        // gives 1800, 3600 to 1800 gives 0.
        delay = tIn < tOut ? tOut - tIn : 0;
    } else {
        checkSchedule = false;
        delay = 0;
    }
}

RouteData::~RouteData()
{
    clearSections();
}

RouteData::RouteData(const RouteData& o)
{
    *this = o;
}

RouteData& RouteData::operator=(const RouteData& o)
{
    // Self-assignment would otherwise delete the very sections that are to be copied.
    if (this == &o)
        return *this;
    clearSections();
    // The copies carry everything in a section, the run state included.
    for (const RouteSectionData* sect : o.sections)
        sections.append(new RouteSectionData(*sect));
    id = o.id;
    modeCheck = o.modeCheck;
    checkTimeType = o.checkTimeType;
    tStart = o.tStart;
    tStop = o.tStop;
    objects = o.objects;
    maxSection = o.maxSection;
    return *this;
}

void RouteData::clearSections()
{
    qDeleteAll(sections);
    sections.clear();
}

namespace operative {

QDataStream& readIntList(QDataStream& s, QList<int>& list)
{
    list.clear();
    quint32 count = 0;
    s >> count;
    // No reserve on the count: a lying count only costs reads until the bytes run out.
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        qint32 v = 0;
        s >> v;
        // A failed read must not leave its placeholder value in the list.
        if (s.status() != QDataStream::Ok)
            break;
        list.append(v);
    }
    return s;
}

} // namespace operative

QDataStream& operator<<(QDataStream& s, const GraphObData* v)
{
    if (!v)
        return s;
    s << qint32(v->type) << qint32(v->id) << v->desc << qint32(v->points.size());
    for (const QPoint& p : v->points)
        s << qint32(p.x()) << qint32(p.y());
    s << v->props;
    return s;
}

QDataStream& operator>>(QDataStream& s, GraphObData*& v)
{
    v = new GraphObData(GraphObData::Abstract, 0);
    qint32 type = 0, id = 0, n = 0;
    s >> type >> id >> v->desc >> n;
    v->type = type;
    v->id = id;
    // The count is signed here, so a negative n runs the loop zero times.
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        qint32 x = 0, y = 0;
        s >> x >> y;
        if (s.status() != QDataStream::Ok)
            break;
        v->points.append(QPoint(x, y));
    }
    if (s.status() == QDataStream::Ok)
        s >> v->props;
    return s;
}

QDataStream& operator<<(QDataStream& s, const RouteSectionData* v)
{
    if (!v)
        return s;
    // The int list goes out through Qt's own operator, as a count and 32-bit values, which is what
    // readIntList takes back.
    s << qint32(v->nSection) << v->desc << v->graphObjs << qint32(v->tIn) << qint32(v->tOut) << v->messOnIn
      << v->messOnOut << qint32(v->deltaTInAhead) << qint32(v->deltaTInBehind) << qint32(v->deltaTOutAhead)
      << qint32(v->deltaTOutBehind);
    return s;
}

QDataStream& operator>>(QDataStream& s, RouteSectionData*& v)
{
    v = new RouteSectionData();
    s >> v->nSection >> v->desc;
    operative::readIntList(s, v->graphObjs);
    s >> v->tIn >> v->tOut >> v->messOnIn >> v->messOnOut >> v->deltaTInAhead >> v->deltaTInBehind
        >> v->deltaTOutAhead >> v->deltaTOutBehind;
    v->deriveSchedule();
    v->state = 0;
    return s;
}

QDataStream& operator<<(QDataStream& s, const RouteData* v)
{
    if (!v)
        return s;
    s << qint32(v->id) << qint32(v->modeCheck) << qint32(v->checkTimeType) << qint32(v->tStart)
      << qint32(v->tStop) << v->objects << qint32(v->sections.size());
    for (const RouteSectionData* sect : v->sections)
        s << sect;
    return s;
}

QDataStream& operator>>(QDataStream& s, RouteData*& v)
{
    qint32 id = 0;
    s >> id;
    v = new RouteData(id);
    qint32 tStart = 0, tStop = 0, n = 0;
    s >> v->modeCheck >> v->checkTimeType >> tStart >> tStop;
    // The unsigned time crossed as a signed word with the same bits: 4000000000 arrives as
    // -294967296 and turns back here.
    v->tStart = quint32(tStart);
    v->tStop = quint32(tStop);
    operative::readIntList(s, v->objects);
    s >> n;
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok; ++i) {
        RouteSectionData* sect = nullptr;
        s >> sect;
        if (s.status() != QDataStream::Ok) {
            // The section reader allocates before it reads, so a half-read section has to be freed
            // here.
            delete sect;
            break;
        }
        v->sections.append(sect);
        // maxSection starts at 0, so a route with only section -2 keeps 0.
        if (sect->nSection > v->maxSection)
            v->maxSection = sect->nSection;
    }
    return s;
}

QDataStream& operator<<(QDataStream& s, const SectInfo& v)
{
    s.writeRawData(reinterpret_cast<const char*>(&v), sizeof(SectInfo));
    return s;
}

QDataStream& operator>>(QDataStream& s, SectInfo& v)
{
    SectInfo read;
    // readRawData reports a short read only by its return value; setting the status lets the
    // RouteInfo loop stop, and v keeps its old value.
    if (s.readRawData(reinterpret_cast<char*>(&read), sizeof(SectInfo)) != int(sizeof(SectInfo))) {
        s.setStatus(QDataStream::ReadPastEnd);
        return s;
    }
    v = read;
    return s;
}

QDataStream& operator<<(QDataStream& s, const RouteInfo& v)
{
    s << v.w0 << v.w3 << v.w1 << v.w2 << v.value << v.w4 << v.sects;
    return s;
}

QDataStream& operator>>(QDataStream& s, RouteInfo& v)
{
    s >> v.w0 >> v.w3 >> v.w1 >> v.w2 >> v.value >> v.w4;
    v.sects.clear();
    quint32 count = 0;
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        qint32 key = 0;
        SectInfo info;
        s >> key >> info;
        if (s.status() != QDataStream::Ok)
            break;
        // A repeated key replaces the earlier entry.
        v.sects.insert(key, info);
    }
    return s;
}

QDataStream& operator<<(QDataStream& s, const QList<GraphObData*>& v)
{
    s << quint32(v.size());
    for (const GraphObData* o : v)
        s << o;
    return s;
}

QDataStream& operator>>(QDataStream& s, QList<GraphObData*>& v)
{
    quint32 count = 0;
    s >> count;
    for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
        GraphObData* o = nullptr;
        s >> o;
        if (s.status() != QDataStream::Ok) {
            delete o;
            break;
        }
        v.append(o);
    }
    return s;
}
