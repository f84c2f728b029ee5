// ReportAnswers: the motion and event statistics answers (reports 1, 2, 3, 4, 12, 13, 19, 20).

#include "plugins/Report/answers/reportanswers_codec.h"

namespace {

template <class IO>
void fields1(IO& io, Report1Answer& a)
{
    io.list(a.objects);
    io.list(a.flags);
    // The server pads the flags to 25 and answers only for the set ones among them.
    const int flags = qMin(25, a.flags.size());
    // The block holds one event per set flag, without the flag's number. With flags 0 and 2 set,
    // the first event is a list of counts and the second a zone map.
    io.blocks(a.blocks, a.objects.size(), [&](QList<Report1Event>& b) {
        int k = 0;
        // Testing ok() stops the loop at the first failed read, before events are added for the
        // remaining flags.
        for (int f = 0; f < flags && io.ok(); ++f) {
            if (!a.flags.at(f))
                continue;
            // The reader appends the event first, so that b[k++] below exists; the writer stops
            // when the block has fewer events than there are set flags.
            if constexpr (IO::reading) {
                b.append(Report1Event{f, {}, {}});
            } else if (k >= b.size()) {
                return;
            }
            Report1Event& e = b[k++];
            if (Report1Answer::isZoneFlag(f))
                io.map(e.zones);
            else
                io.list(e.counts);
        }
    });
}

template <class IO>
void fields2(IO& io, Report2Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report2Block& b) {
        io.list(b.starts);
        // The byte order is the order in these braces, not that of the struct's members.
        for (RealList* l : {&b.track, &b.approximated, &b.sensor, &b.motion, &b.parking, &b.disconnection, &b.satLoss, &b.engine,
                            &b.standard, &b.system, &b.fillings, &b.discharges})
            io.list(*l);
        io.list(b.firstMotion);
        io.list(b.lastMotion);
        io.list(b.firstFuel);
        io.list(b.lastFuel);
        io.list(b.firstPoint);
        io.list(b.lastPoint);
    });
    // The two lists alternate by object: fillings then discharges of the first, then both of the
    // second.
    io.trailing(a.blocks, [&](Report2Block& b) {
        io.list(b.fillingSilences);
        io.list(b.dischargeSilences);
    });
}

template <class IO>
void fields3(IO& io, Report3Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report3Block& b) {
        io.list(b.starts);
        for (RealList* l : {&b.disconnection, &b.connection, &b.satLoss, &b.engine, &b.standard, &b.system})
            io.list(*l);
    });
}

template <class IO>
void fields4(IO& io, Report4Answer& a)
{
    io.list(a.objects);
    io.value(a.kind);
    // A kind the server does not know gets no block at all.
    const int n = a.kind >= 0 && a.kind <= 4 ? a.objects.size() : 0;
    // The writer ignores n, so an answer with an unknown kind must have no blocks; otherwise they
    // would be written in the default layout below.
    io.blocks(a.blocks, n, [&](Report4Block& b) {
        switch (a.kind) {
        case 0:
            io.speedings(b.speedings);
            break;
        case 1:
            for (IntList* l : {&b.times, &b.numbers, &b.values, &b.xs, &b.ys})
                io.list(*l);
            break;
        case 2:
            for (IntList* l : {&b.lostTimes, &b.lostXs, &b.lostYs, &b.backTimes, &b.backXs, &b.backYs})
                io.list(*l);
            break;
        // The texts are of another type than the integer lists, so this kind cannot use a loop
        // like the others.
        case 3:
            io.list(b.times);
            io.list(b.texts);
            io.list(b.xs);
            io.list(b.ys);
            break;
        // Only kind 4 gets here when reading, as n is 0 for unknown kinds. Its numbers come before
        // its times, the reverse of kind 1.
        default:
            for (IntList* l : {&b.numbers, &b.times, &b.xs, &b.ys})
                io.list(*l);
            break;
        }
    });
}

template <class IO>
void fields12(IO& io, Report12Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report12Block& b) {
        io.list(b.starts);
        for (RealList* l : {&b.track, &b.approximated, &b.sensor, &b.motion, &b.parking, &b.disconnection, &b.satLoss, &b.engine,
                            &b.standard, &b.system, &b.endFuel})
            io.list(*l);
    });
}

template <class IO>
void fieldsSegments(IO& io, SegmentAnswer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](SegmentBlock& b) {
        io.segments(b.segments);
        // noDuration is derived and not part of the stream, so only the reader fills it: durations
        // 30, -1, 45 give the single index 1. Code that changes the segments must update it too.
        if constexpr (IO::reading) {
            for (int i = 0; i < b.segments.size(); ++i)
                if (b.segments.at(i).duration < 0)
                    b.noDuration.append(i);
        }
    });
}

template <class IO>
void fields20(IO& io, Report20Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report20Block& b) {
        io.value(b.id);
        // The values go out without a count, unlike a list, so the array's size of ten is part of
        // the format.
        for (double& v : b.values)
            io.value(v);
    });
}

} // namespace

ANSWER_CODEC(Report1Answer, fields1, true)
ANSWER_CODEC(Report2Answer, fields2, true)
ANSWER_CODEC(Report3Answer, fields3, true)
ANSWER_CODEC(Report4Answer, fields4, true)
ANSWER_CODEC(Report12Answer, fields12, true)
ANSWER_CODEC(SegmentAnswer, fieldsSegments, true)
ANSWER_CODEC(Report20Answer, fields20, true)

int Report4Answer::rowCount(int object) const
{
    // Covers objects named in the list whose block was not kept, as well as kinds without blocks.
    if (object < 0 || object >= blocks.size())
        return 0;
    const Report4Block& b = blocks.at(object);
    // The lists of a block run in parallel, so the length of one is the row count. Kinds 0 and 2
    // leave times empty and need their own list; counting times would give 0 for them.
    switch (kind) {
    case 0: return b.speedings.size();
    case 2: return b.lostTimes.size();
    default: return b.times.size();
    }
}
