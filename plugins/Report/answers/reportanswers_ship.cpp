// ReportAnswers: the vessel, sensor and card answers (reports 17, 18, 23, 25, 27, 29, 30, 32).

#include "plugins/Report/answers/reportanswers_codec.h"

namespace {

template <class IO>
void fields17(IO& io, Report17Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report17Block& b) {
        io.list(b.starts);
        for (RealList* l : {&b.mainLeft, &b.mainRight, &b.generatorLeft, &b.generatorRight, &b.boiler})
            io.list(*l);
    });
}

template <class IO>
void fields18(IO& io, Report18Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report18Block& b) {
        io.list(b.starts);
        for (IntList* l : {&b.mainLeft, &b.mainRight, &b.shaftLeft, &b.shaftRight})
            io.list(*l);
        for (RealList* l : {&b.averageSpeed, &b.distance, &b.motionHours})
            io.list(*l);
    });
}

template <class IO>
void fields23(IO& io, Report23Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report23Block& b) {
        io.list(b.starts);
        for (RealList& l : b.reals)
            io.list(l);
        for (IntList& l : b.revolutions)
            io.list(l);
        for (RealList& l : b.motion)
            io.list(l);
        io.list(b.firstPoint);
        io.list(b.lastPoint);
        io.list(b.expectedLeft);
        io.list(b.expectedRight);
    });
}

template <class IO>
void fields25(IO& io, Report25Answer& a)
{
    io.list(a.objects);
    io.list(a.curves);
    io.blocks(a.blocks, a.objects.size(), [&](Report25Block& b) {
        io.list(b.times);
        for (QVector<double>& c : b.curves)
            io.list(c);
        io.list(b.zoneTimes);
        io.list(b.zoneNames);
        io.value(b.river);
        if (b.river) {
            io.map(b.along);
            io.map(b.against);
        }
    });
}

template <class IO>
void fields27(IO& io, Report27Answer& a)
{
    io.list(a.objects);
    io.value(a.statistic);
    io.blocks(a.blocks, a.objects.size(), [&](Report27Block& b) {
        if (a.statistic) {
            io.list(b.secondsLeft);
            io.list(b.fuelLeft);
            io.list(b.secondsRight);
            io.list(b.fuelRight);
            io.list(b.lower);
            io.list(b.upper);
            return;
        }
        io.list(b.times);
        for (RealList* l : {&b.revLeft, &b.revRight, &b.rateLeft, &b.rateRight})
            io.list(*l);
        for (MapEntries<double, double>& t : b.tables)
            io.map(t);
    });
}

template <class IO>
void fields29(IO& io, Report29Answer& a)
{
    io.list(a.objects);
    io.value(a.needDistance);
    io.value(a.distanceAsX);
    io.list(a.captions);
    io.blocks(a.blocks, a.objects.size(), [&](QList<Report29Curve>& b) {
        if constexpr (IO::reading) {
            for (int c = 0; c < a.captions.size() && io.ok(); ++c) {
                Report29Curve curve;
                io.list(curve.x);
                io.list(curve.y);
                b.append(curve);
            }
        } else {
            for (const Report29Curve& curve : b) {
                io.list(curve.x);
                io.list(curve.y);
            }
        }
    });
}

template <class IO>
void fields30(IO& io, Report30Answer& a)
{
    io.list(a.objects);
    io.list(a.groups);
    io.blocks(a.blocks, a.objects.size(), [&](Report30Block& b) {
        io.map(b.values);
        io.value(b.staleBits);
    });
}

template <class IO>
void fields32(IO& io, Report32Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report32Block& b) {
        io.list(b.starts);
        io.list(b.ends);
        for (RealList* l : {&b.fuel, &b.distance, &b.parkingHours})
            io.list(*l);
        io.list(b.revLeft);
        io.list(b.revRight);
        io.list(b.firstPoint);
    });
}

} // namespace

ANSWER_CODEC(Report17Answer, fields17, true)
ANSWER_CODEC(Report18Answer, fields18, true)
ANSWER_CODEC(Report23Answer, fields23, true)
ANSWER_CODEC(Report25Answer, fields25, true)
ANSWER_CODEC(Report27Answer, fields27, true)
ANSWER_CODEC(Report29Answer, fields29, true)
ANSWER_CODEC(Report30Answer, fields30, true)
ANSWER_CODEC(Report32Answer, fields32, true)
