#pragma once

// The typed answers of the report server's reports and of the route history, with their decoders
// (bytes to a typed answer and a verdict) and their writer twins (the typed answer back to the
// same bytes). One field list per answer serves both directions (reportanswers_*.cpp).
//
// A decoder keeps the objects whose blocks read whole; the verdict names the first object that
// did not (its block cut, a count its bytes cannot hold, an odd text length, or bytes left over
// after the last object). Answers without per-object blocks (8, 24, 28, 31, 33) count their one
// block as object 0. QMap fields are kept as their pairs in stream order (largest key first,
// repeated keys kept), so that nothing is lost and the twin writes them back unchanged.

#include "plugins/Report/answers/answerreader.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

template <typename K, typename V>
using MapEntries = QList<QPair<K, V>>;

using IntList = QList<qint32>;
using RealList = QList<double>;
using PointList = QList<QPoint>;

// Report 1, statistics: per object, per flag set among the first 25, the counts (live, black
// box) or, for flags 2 and 3, the zone map of counts.
struct Report1Event
{
    int flag = 0;
    IntList counts;
    MapEntries<QString, IntList> zones;
};
struct Report1Answer
{
    IntList objects;
    QList<bool> flags;
    QList<QList<Report1Event>> blocks;
    static bool isZoneFlag(int flag) { return flag == 2 || flag == 3; }
};

// Report 2, mileage: one entry per interval in each list.
struct Report2Block
{
    IntList starts;
    RealList track, approximated, sensor, motion, parking, disconnection, satLoss, engine, standard;
    RealList system, fillings, discharges;
    IntList firstMotion, lastMotion;
    RealList firstFuel, lastFuel;
    PointList firstPoint, lastPoint;
    // After the last object: per interval the longest silence (s) a counted filling or
    // discharge went across, 0 for none.
    RealList fillingSilences, dischargeSilences;
};
struct Report2Answer
{
    IntList objects;
    QList<Report2Block> blocks;
};

// Report 3, in connection.
struct Report3Block
{
    IntList starts;
    RealList disconnection, connection, satLoss, engine, standard, system;
};
struct Report3Answer
{
    IntList objects;
    QList<Report3Block> blocks;
};

// Report 4, actions: the block of the answer's kind (0 speeding; 1 sensor triggers: times,
// numbers, values, xs, ys; 2 connection episodes: lost and restored times and places; 3 log
// records: times, texts, xs, ys; 4 formalized messages: numbers (codes), times, xs, ys). A kind
// above 4 has no blocks.
struct Report4Block
{
    QList<speeding> speedings;
    IntList times, numbers, values, xs, ys;
    QStringList texts;
    IntList lostTimes, lostXs, lostYs, backTimes, backXs, backYs;
};
struct Report4Answer
{
    IntList objects;
    qint32 kind = 0;
    QList<Report4Block> blocks;
    int rowCount(int object) const;
};

// Report 5, zones.
struct Report5Block
{
    QStringList names;
    IntList entries;
    PointList entryPoints;
    IntList exits;
    PointList exitPoints;
};
struct Report5Answer
{
    IntList objects;
    bool showAddress = false;
    QList<Report5Block> blocks;
};

// Report 6, patrol: seconds per zone and their total.
struct Report6Block
{
    MapEntries<QString, qint32> zones;
    qint32 total = 0;
};
struct Report6Answer
{
    IntList objects;
    QList<Report6Block> blocks;
};

// Report 8, system messages: one block.
struct Report8Answer
{
    IntList objects;
    IntList times;
    QStringList texts;
};

// Report 9, fuel: the level samples and the events.
struct Report9Block
{
    QVector<double> times;
    QVector<qint64> xs, ys;
    QVector<double> levels, engine;
    QVector<double> eventTimes, eventDurations, eventVolumes, eventKinds, eventLevels;
    QVector<double> eventAcrossSilence; // 1: the event went across a silence (its duration); after the last object
};
struct Report9Answer
{
    IntList objects;
    bool showAddress = false;
    QList<Report9Block> blocks;
};

// Reports 13 (parking) and 19 (ship motion): the engine's segments. A negative duration is no
// data (read unsigned it would be a million hours): its index is listed in noDuration.
struct SegmentBlock
{
    QList<Segment> segments;
    QList<int> noDuration;
};
struct SegmentAnswer
{
    IntList objects;
    QList<SegmentBlock> blocks;
};

// Report 12, mileage with fuel level.
struct Report12Block
{
    IntList starts;
    RealList track, approximated, sensor, motion, parking, disconnection, satLoss, engine, standard;
    RealList system, endFuel;
};
struct Report12Answer
{
    IntList objects;
    QList<Report12Block> blocks;
};

// Route history (reports 16, 31 and 33 through the route-check server): per object its rows,
// each a kind, a flag, a colour (rgba) and the cells. The stream carries no version.
struct HistoryRow
{
    qint32 kind = 0;
    bool flag = false;
    qint32 colour = 0;
    QStringList cells;
};
struct HistoryBlock
{
    qint32 object = 0;
    QList<HistoryRow> rows;
};
struct HistoryAnswer
{
    QList<HistoryBlock> blocks;
};

// Report 17, ship fuel per day, kg.
struct Report17Block
{
    IntList starts;
    RealList mainLeft, mainRight, generatorLeft, generatorRight, boiler;
};
struct Report17Answer
{
    IntList objects;
    QList<Report17Block> blocks;
};

// Report 18, ship particulars per day.
struct Report18Block
{
    IntList starts;
    IntList mainLeft, mainRight, shaftLeft, shaftRight; // mean revolutions
    RealList averageSpeed, distance, motionHours;
};
struct Report18Answer
{
    IntList objects;
    QList<Report18Block> blocks;
};

// Report 20, run totals: the object id and ten sums (ruler, approximated and sensor distance;
// motion, parking, disconnection, satellite-loss and engine time; standard and measured fuel).
struct Report20Block
{
    qint32 id = 0;
    std::array<double, 10> values{};
};
struct Report20Answer
{
    IntList objects;
    QList<Report20Block> blocks;
};

// Report 21, accident: per visit of the place its distance, entry time and stay.
struct Report21Block
{
    RealList distances;
    IntList entries, durations;
};
struct Report21Answer
{
    IntList objects;
    QList<Report21Block> blocks;
};

// Report 23, consolidated ship report: 34 lists per object.
struct Report23Block
{
    // The double lists 2.2 to 2.21 of the answer, in stream order.
    enum Real { MainLeft, MainRight, MainRateLeft, MainRateRight, MainHoursLeft, MainHoursRight, GenLeft, GenRight, GenThird,
                GenRateLeft, GenRateRight, GenRateThird, GenHoursLeft, GenHoursRight, GenHoursThird, BoilerHours, BoilerFuel,
                ParkingHours, MotionHours, DisconnectionHours, RealCount };
    // 2.26 to 2.30.
    enum Motion { AverageSpeed, Distance, RiverAlong, RiverAgainst, Sea, MotionCount };
    IntList starts;
    std::array<RealList, RealCount> reals;
    std::array<IntList, 4> revolutions; // main left, main right, shaft left, shaft right
    std::array<RealList, MotionCount> motion;
    PointList firstPoint, lastPoint;
    RealList expectedLeft, expectedRight;
};
struct Report23Answer
{
    IntList objects;
    QList<Report23Block> blocks;
};

// Report 24, interception plans: one block, no object list.
struct Report24Answer
{
    IntList times;
    QStringList zones; // "-1" a start entry, "-2" a stop entry
    QStringList patrols;
    IntList checkTimes;
    QStringList plans;
};

// Report 25, graphs: interval times, ten curves, zone changes and the river marks.
struct Report25Block
{
    QVector<double> times;
    std::array<QVector<double>, 10> curves;
    QVector<double> zoneTimes;
    QVector<QString> zoneNames;
    bool river = false;
    MapEntries<double, double> along, against; // only when river is set
};
struct Report25Answer
{
    IntList objects;
    QList<bool> curves;
    QList<Report25Block> blocks;
};

// Report 26, idle objects: last time (-1 not idle, -2 no data), group, message, alarm sensors.
struct Report26Block
{
    qint32 lastTime = 0;
    QString group;
    QString message;
    MapEntries<qint32, qint32> alarms;
};
struct Report26Answer
{
    IntList objects;
    double limit = 0;
    QList<Report26Block> blocks;
};

// Report 27, revolutions: bands (statistic) or samples with the calibration tables.
struct Report27Block
{
    // statistic
    IntList secondsLeft;
    RealList fuelLeft;
    IntList secondsRight;
    RealList fuelRight;
    IntList lower, upper;
    // samples
    IntList times;
    RealList revLeft, revRight, rateLeft, rateRight;
    // calibration left, right; passport left, right; fits of both; idle fits of both
    std::array<MapEntries<double, double>, 8> tables;
};
struct Report27Answer
{
    IntList objects;
    bool statistic = false;
    QList<Report27Block> blocks;
};

// Report 28, alarms: one block of parallel lists.
struct Report28Answer
{
    IntList objects;
    qint32 user = 0;
    bool admin = false;
    IntList alarms, objectIds, times, states;
    QStringList texts;
    QList<quint32> users;
    QStringList descriptions, logins;
};

// Report 29, sensor graphs: per object one curve per caption.
struct Report29Curve
{
    QVector<double> x, y;
};
struct Report29Answer
{
    IntList objects;
    bool needDistance = false;
    bool distanceAsX = false;
    QStringList captions;
    QList<QList<Report29Curve>> blocks;
};

// Report 30, object cards: the card's values and the bit pattern of the stale-since float (a
// 4-byte float at stream version 11, kept as its bits: they are a Unix time).
struct Report30Block
{
    MapEntries<QString, QString> values;
    quint32 staleBits = 0;
};
struct Report30Answer
{
    IntList objects;
    QStringList groups;
    QList<Report30Block> blocks;
};

// Reports 31 and 33, route statistics: the groups as sent (group name to object id, repeated
// names kept), a distance per entry and, for 33, the models.
struct RouteStatAnswer
{
    MapEntries<QString, qint32> groups;
    RealList distances;
    MapEntries<qint32, QString> models;
};

// Report 32, accounting export.
struct Report32Block
{
    IntList starts, ends;
    RealList fuel, distance, parkingHours;
    IntList revLeft, revRight;
    PointList firstPoint;
};
struct Report32Answer
{
    IntList objects;
    QList<Report32Block> blocks;
};

class ReportAnswers
{
public:
    static AnswerVerdict decode(const QByteArray& bytes, Report1Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report2Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report3Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report4Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report5Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report6Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report8Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report9Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report12Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, SegmentAnswer* a); // 13 and 19
    static AnswerVerdict decode(const QByteArray& bytes, HistoryAnswer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report17Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report18Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report20Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report21Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report23Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report24Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report25Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report26Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report27Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report28Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report29Answer* a);
    static AnswerVerdict decode(const QByteArray& bytes, Report30Answer* a);
    // withModels: report 33's answer, which adds the models map.
    static AnswerVerdict decode(const QByteArray& bytes, RouteStatAnswer* a, bool withModels);
    static AnswerVerdict decode(const QByteArray& bytes, Report32Answer* a);

    static QByteArray encode(const Report1Answer& a);
    static QByteArray encode(const Report2Answer& a);
    static QByteArray encode(const Report3Answer& a);
    static QByteArray encode(const Report4Answer& a);
    static QByteArray encode(const Report5Answer& a);
    static QByteArray encode(const Report6Answer& a);
    static QByteArray encode(const Report8Answer& a);
    static QByteArray encode(const Report9Answer& a);
    static QByteArray encode(const Report12Answer& a);
    static QByteArray encode(const SegmentAnswer& a);
    static QByteArray encode(const HistoryAnswer& a);
    static QByteArray encode(const Report17Answer& a);
    static QByteArray encode(const Report18Answer& a);
    static QByteArray encode(const Report20Answer& a);
    static QByteArray encode(const Report21Answer& a);
    static QByteArray encode(const Report23Answer& a);
    static QByteArray encode(const Report24Answer& a);
    static QByteArray encode(const Report25Answer& a);
    static QByteArray encode(const Report26Answer& a);
    static QByteArray encode(const Report27Answer& a);
    static QByteArray encode(const Report28Answer& a);
    static QByteArray encode(const Report29Answer& a);
    static QByteArray encode(const Report30Answer& a);
    static QByteArray encode(const RouteStatAnswer& a, bool withModels);
    static QByteArray encode(const Report32Answer& a);

    // Any answer by its layout: the command ("Report_13", "Get_history4report", ...) names it.
    // Decodes, and on out the re-encoded bytes of what was read; false for a command without
    // an answer layout here.
    static bool decodeAny(const QByteArray& command, const QByteArray& bytes, AnswerVerdict* verdict, QByteArray* reencoded = nullptr);
    // The commands decodeAny knows, in a fixed order (the fuzz target picks by index).
    static QList<QByteArray> commands();

    // Value i of a parallel list, or the no-value mark when the list is short.
    template <typename L, typename T>
    static T at(const L& list, int i, T none)
    {
        return i >= 0 && i < list.size() ? list.at(i) : none;
    }
};
