#pragma once

// The records of the operative check shared by Routewatch and the operative plug-ins: graphic
// objects on operative layers, route check rules (and interception plans) with their sections,
// and the route summary records. One stream form for all processes: QDataStream version 11,
// big-endian (SectInfo alone is raw memory).
//
// Readers allocate the record and hand it over even on a short stream; callers that care look at
// the stream status. Counts from the stream are never trusted for allocation, and a reader stops
// at the first failed item.

#include <QDataStream>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QString>
#include <QVariant>

struct GraphObData
{
    enum GraphObTypes { Abstract = 0, IconText = 1, Line = 2, Polygone = 3, Circle = 4, Cone = 5 };

    explicit GraphObData(GraphObTypes type_ = Abstract, int id_ = 0) : id(id_), type(type_) {}

    qint32 id = 0;
    qint32 type = Abstract;
    QString desc;
    QList<QPoint> points; // 1e-7 degree: x longitude, y latitude
    QMap<QString, QVariant> props;

    // Whether the map point lies in this object (polygon, circle, line corridor).
    bool isPointIn(int x, int y) const;
    // Even-odd test with a ray to the right on raw coordinates; the polygon closes itself.
    static bool isPointInPolygon(int x, int y, const QList<QPoint>* polygon);

    bool operator==(const GraphObData& o) const
    {
        return id == o.id && type == o.type && desc == o.desc && points == o.points && props == o.props;
    }
};

struct RouteSectionData
{
    qint32 nSection = 0;
    QString desc;
    QList<int> graphObjs;
    qint32 tIn = -1;  // -1: not set; negative: schedule switched off, magnitude kept
    qint32 tOut = -1;
    qint32 delay = 0; // derived
    qint32 deltaTInAhead = 0;
    qint32 deltaTInBehind = 0;
    qint32 deltaTOutAhead = 0;
    qint32 deltaTOutBehind = 0;
    bool messOnIn = true;
    bool messOnOut = true;
    bool checkSchedule = false; // derived
    qint32 state = 0;           // server run state, never streamed

    // The one schedule rule: both times set (>= 0; 00:00 is a time like any other).
    void deriveSchedule();

    bool sameDefinition(const RouteSectionData& o) const
    {
        return nSection == o.nSection && desc == o.desc && graphObjs == o.graphObjs && tIn == o.tIn
            && tOut == o.tOut && deltaTInAhead == o.deltaTInAhead && deltaTInBehind == o.deltaTInBehind
            && deltaTOutAhead == o.deltaTOutAhead && deltaTOutBehind == o.deltaTOutBehind
            && messOnIn == o.messOnIn && messOnOut == o.messOnOut;
    }
};

struct RouteData
{
    enum CheckTimeType { AtStart = 0, EveryDay = 1, Weekly = 2, Monthly = 3, PlanPerehvat = 4 };

    explicit RouteData(int id_ = 0) : id(id_) {}
    ~RouteData();
    RouteData(const RouteData& o);
    RouteData& operator=(const RouteData& o);

    QList<RouteSectionData*> sections; // owned
    qint32 id = 0;
    qint32 modeCheck = 0;
    qint32 checkTimeType = EveryDay;
    quint32 tStart = 0;
    quint32 tStop = 0;
    QList<int> objects; // an interception plan: one element, its check time in minutes
    qint32 maxSection = 0;

    static int timedefPerehvat;

    void clearSections();
};

// Raw 12-byte block (three words in host order on the wire).
struct SectInfo
{
    qint32 w0 = 0;
    qint32 w1 = 0;
    qint32 w2 = 0;
    bool operator==(const SectInfo& o) const { return w0 == o.w0 && w1 == o.w1 && w2 == o.w2; }
};
static_assert(sizeof(SectInfo) == 12, "SectInfo travels as its 12 raw bytes");

struct RouteInfo
{
    qint32 w0 = 0;
    qint32 w1 = 0;
    qint32 w2 = 0;
    qint32 w3 = 0;
    qint32 w4 = 0;
    double value = 0;
    QHash<int, SectInfo> sects;
    bool operator==(const RouteInfo& o) const
    {
        return w0 == o.w0 && w1 == o.w1 && w2 == o.w2 && w3 == o.w3 && w4 == o.w4 && value == o.value
            && sects == o.sects;
    }
};

// Writers given a null pointer write nothing.
QDataStream& operator<<(QDataStream& s, const GraphObData* v);
QDataStream& operator>>(QDataStream& s, GraphObData*& v);
QDataStream& operator<<(QDataStream& s, const RouteSectionData* v);
QDataStream& operator>>(QDataStream& s, RouteSectionData*& v);
QDataStream& operator<<(QDataStream& s, const RouteData* v);
QDataStream& operator>>(QDataStream& s, RouteData*& v);
QDataStream& operator<<(QDataStream& s, const SectInfo& v);
QDataStream& operator>>(QDataStream& s, SectInfo& v);
QDataStream& operator<<(QDataStream& s, const RouteInfo& v);
QDataStream& operator>>(QDataStream& s, RouteInfo& v);

// Lists of records in Qt's list form: quint32 count, then the records. The reader appends the
// records read whole and stops at the first short one (which it frees).
QDataStream& operator<<(QDataStream& s, const QList<GraphObData*>& v);
QDataStream& operator>>(QDataStream& s, QList<GraphObData*>& v);

namespace operative {
// Qt's list form of ints, read without trusting the count for allocation.
QDataStream& readIntList(QDataStream& s, QList<int>& list);
// A stream over bytes with the protocol's version.
inline void setProtocolVersion(QDataStream& s) { s.setVersion(QDataStream::Qt_4_5); }

// A save answer's triple (SaveRefused, id, reason) names an item the server did not store; a
// client that knows no such kind passes over it and keeps the item unsaved all the same.
enum SaveAnswerKind { SaveRefused = 4 };
enum SaveRefusal { RefusedNoRight = 1, RefusedGone = 2, RefusedNotStored = 3, RefusedChanged = 4 };
} // namespace operative
