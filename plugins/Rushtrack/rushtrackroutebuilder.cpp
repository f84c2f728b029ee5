#include "plugins/Rushtrack/rushtrackroutebuilder.h"

#include "plugins/track/paramtable.h"

#include <QColor>
#include <QCoreApplication>
#include <QVector>

namespace {

enum Kind { Gap, Idle, Work, NoPosition };

constexpr int kLongitude = 1;
constexpr int kLatitude = 2;
constexpr int kSpeed = 3;
constexpr int kCourse = 4;
constexpr int kSatellites = 13;
constexpr int kHeater = 143;
constexpr int kEngine = 145;

SubscaleItem interval(quint64 start, quint64 end, Kind kind)
{
    switch (kind) {
    case Gap:
        return SubscaleItem(start, end, QColor(RushtrackRouteBuilder::gapColor()), QStringLiteral("no data"));
    case Idle:
        return SubscaleItem(start, end, QColor(RushtrackRouteBuilder::idleColor()), QStringLiteral("desc"));
    case Work:
        return SubscaleItem(start, end, QColor(RushtrackRouteBuilder::workColor()), QStringLiteral("desc"));
    case NoPosition:
        break;
    }
    return SubscaleItem(start, end, QColor(RushtrackRouteBuilder::noPositionColor()), QStringLiteral("desc"));
}

} // namespace

struct RushtrackRouteBuilder::Walk
{
    QVector<uint> t;
    QVector<const QMap<int, New_Sens>*> rec;
    quint32 threshold = 0;
    uint from = 0;
    uint to = 0;

    int size() const { return t.size(); }
    bool gapAfter(int i) const { return quint32(t[i + 1] - t[i]) >= threshold; }
    bool has(int i, int sensor) const { return rec[i]->contains(sensor); }
    float value(int i, int sensor) const { return rec[i]->value(sensor).value; }
    float speed(int i) const { return value(i, kSpeed); }

    // The head and tail gaps and, between them, the runs: classify(i) names the kind a run
    // starting at i has (-1: none), holds(kind, j) whether it goes on over j; a run also ends at
    // a gap and at the last record. ended(kind, s, j) sees each run's first and last record.
    template <typename Classify, typename Holds, typename Ended>
    QList<SubscaleItem> runs(Classify classify, Holds holds, Ended ended) const
    {
        QList<SubscaleItem> out;
        const int n = size();
        if (n == 0)
            return out;
        if (from < t[0])
            out << interval(from, t[0], Gap);
        int i = 0;
        while (i < n - 1) {
            if (gapAfter(i)) {
                out << interval(quint64(t[i]) + threshold, t[i + 1], Gap);
                ++i;
                continue;
            }
            const int kind = classify(i);
            if (kind < 0) {
                ++i;
                continue;
            }
            int j = i;
            while (holds(kind, j) && j < n - 1 && !gapAfter(j))
                ++j;
            ended(kind, i, j);
            out << interval(t[i], t[j], Kind(kind));
            i = std::max(j, i + 1);
        }
        if (to > t[n - 1])
            out << interval(t[n - 1], to, Gap);
        return out;
    }
};

QString RushtrackRouteBuilder::motionName()
{
    return QCoreApplication::translate("RushtrackRouteBuilder", "Motion");
}

QString RushtrackRouteBuilder::engineName()
{
    return QCoreApplication::translate("RushtrackRouteBuilder", "Engine running");
}

QString RushtrackRouteBuilder::heaterName()
{
    return QCoreApplication::translate("RushtrackRouteBuilder", "Heater running");
}

qint32 RushtrackRouteBuilder::toInt(float value)
{
    return ParamTable::toInt(value);
}

QList<SubscaleItem> RushtrackRouteBuilder::motionBand(const Walk& w, bool usesSatellites, QMap<uint, uint>* stops)
{
    auto positioned = [&](int i) { return !usesSatellites || (!w.rec[i]->isEmpty() && w.has(i, kSatellites) && w.value(i, kSatellites) != 0); };
    auto classify = [&](int i) {
        if (!positioned(i))
            return int(NoPosition);
        const float v = w.speed(i);
        return v == 0 ? int(Idle) : v > 0 ? int(Work) : -1;
    };
    auto holds = [&](int kind, int j) {
        if (kind == NoPosition)
            return !positioned(j);
        return positioned(j) && (kind == Idle ? w.speed(j) == 0 : w.speed(j) > 0);
    };
    // A stop lasts to its last standing record, also when a gap or the end cut it there.
    auto ended = [&](int kind, int s, int j) {
        if (kind == Idle)
            stops->insert(w.t[s], holds(kind, j) ? w.t[j] : w.t[std::max(j - 1, s)]);
    };
    return w.runs(classify, holds, ended);
}

QList<SubscaleItem> RushtrackRouteBuilder::workBand(const Walk& w, int sensor)
{
    auto off = [&](int i) { return w.rec[i]->isEmpty() || !w.has(i, sensor) || w.value(i, sensor) == 0; };
    auto classify = [&](int i) { return off(i) ? int(Idle) : w.value(i, sensor) > 0 ? int(Work) : -1; };
    auto holds = [&](int kind, int j) { return kind == Idle ? off(j) : w.has(j, sensor) && w.value(j, sensor) > 0; };
    return w.runs(classify, holds, [](int, int, int) {});
}

QList<SubscaleEventItem> RushtrackRouteBuilder::marks(const QList<MessageProp>& messages)
{
    static const char* const icons[] = {"../img/icon_information.png", "../img/icon_warning.png", "../img/icon_alarm.png"};
    static const char* const colours[] = {"blue", "yellow", "red"};
    QList<SubscaleEventItem> out;
    for (const MessageProp& m : messages) {
        if (m.type < 0 || m.type > 2)
            continue;
        out << SubscaleEventItem(quint64(quint32(m.time)), QString::fromLatin1(icons[m.type]),
                                 QString::fromLatin1(colours[m.type]), m.text, m.type);
    }
    return out;
}

RushtrackObjectRoute RushtrackRouteBuilder::build(int objectId, const RushtrackRouteData& data, uint from, uint to,
                                                  bool showMessages, bool showHeater)
{
    RushtrackObjectRoute r;
    r.objectId = objectId;
    const auto records = data.samples.constFind(objectId);
    if (records == data.samples.constEnd() || records->isEmpty())
        return r;
    Walk w;
    w.threshold = quint32(data.linkTimeout) * 60u;
    w.from = from;
    w.to = to;
    w.t.reserve(records->size());
    w.rec.reserve(records->size());
    for (auto it = records->constBegin(); it != records->constEnd(); ++it) {
        w.t << it.key();
        w.rec << &it.value();
    }
    const QList<short> types = data.sensorTypes.value(objectId);
    if (showMessages)
        r.marks = marks(data.messages.value(objectId));
    r.motion = motionBand(w, types.contains(kSatellites), &r.stops);
    r.hasEngine = types.contains(kEngine);
    if (r.hasEngine)
        r.engine = workBand(w, kEngine);
    r.hasHeater = types.contains(kHeater) && showHeater;
    if (r.hasHeater)
        r.heater = workBand(w, kHeater);

    r.points.reserve(w.size());
    for (int k = 0; k < w.size(); ++k) {
        // A record without a position is no track point; its sensors stay in the samples.
        const qint32 x = toInt(w.value(k, kLongitude));
        const qint32 y = toInt(w.value(k, kLatitude));
        if (!PlayData::positioned(x, y))
            continue;
        PlayData p;
        p.objectId = objectId;
        p.x = x;
        p.y = y;
        p.speed = toInt(w.value(k, kSpeed));
        p.course = toInt(w.value(k, kCourse));
        p.time = w.t[k];
        p.number = k + 1;
        r.points << p;
    }
    return r;
}
