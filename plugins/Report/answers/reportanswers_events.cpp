// ReportAnswers: the zone, event, fuel, alarm and route answers (reports 5, 6, 8, 9, 21, 24, 26,
// 28, 31, 33 and the route history).

#include "plugins/Report/answers/reportanswers_codec.h"

namespace {

template <class IO>
void fields5(IO& io, Report5Answer& a)
{
    io.list(a.objects);
    io.value(a.showAddress);
    // The writer ignores the count and writes the blocks it holds, so an answer whose decoding
    // stopped early goes back with its full object list but fewer blocks.
    io.blocks(a.blocks, a.objects.size(), [&](Report5Block& b) {
        io.list(b.names);
        io.list(b.entries);
        io.list(b.entryPoints);
        io.list(b.exits);
        io.list(b.exitPoints);
    });
}

template <class IO>
void fields6(IO& io, Report6Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report6Block& b) {
        io.map(b.zones);
        io.value(b.total);
    });
}

template <class IO>
void fields8(IO& io, Report8Answer& a)
{
    io.list(a.objects);
    io.list(a.times);
    io.list(a.texts);
    // The three lists are one block for the whole answer, so it is marked done once, here, and
    // only if all of them were read.
    if (io.ok())
        io.objectDone();
}

template <class IO>
void fields9(IO& io, Report9Answer& a)
{
    io.list(a.objects);
    io.value(a.showAddress);
    io.blocks(a.blocks, a.objects.size(), [&](Report9Block& b) {
        io.list(b.times);
        io.list(b.xs);
        io.list(b.ys);
        // The order in the braces is the byte order; moving a pointer changes the format.
        for (QVector<double>* l : {&b.levels, &b.engine, &b.eventTimes, &b.eventDurations, &b.eventVolumes, &b.eventKinds, &b.eventLevels})
            io.list(*l);
    });
    // These lists follow the last object's block, so they need a second pass over the blocks. With
    // two objects and no events the writer puts two 4-byte zero counts, finds all 8 bytes zero and
    // cuts them off again.
    io.trailing(a.blocks, [&](Report9Block& b) { io.list(b.eventAcrossSilence); });
}

template <class IO>
void fields21(IO& io, Report21Answer& a)
{
    io.list(a.objects);
    io.blocks(a.blocks, a.objects.size(), [&](Report21Block& b) {
        io.list(b.distances);
        io.list(b.entries);
        io.list(b.durations);
    });
}

template <class IO>
void fields24(IO& io, Report24Answer& a)
{
    io.list(a.times);
    io.list(a.zones);
    io.list(a.patrols);
    io.list(a.checkTimes);
    io.list(a.plans);
    // There is no object list to count by, so the five lists are marked done together.
    if (io.ok())
        io.objectDone();
}

template <class IO>
void fields26(IO& io, Report26Answer& a)
{
    io.list(a.objects);
    io.value(a.limit);
    io.blocks(a.blocks, a.objects.size(), [&](Report26Block& b) {
        io.value(b.lastTime);
        io.value(b.group);
        io.value(b.message);
        io.map(b.alarms);
    });
}

template <class IO>
void fields28(IO& io, Report28Answer& a)
{
    io.list(a.objects);
    io.value(a.user);
    io.value(a.admin);
    for (IntList* l : {&a.alarms, &a.objectIds, &a.times, &a.states})
        io.list(*l);
    io.list(a.texts);
    io.list(a.users);
    io.list(a.descriptions);
    io.list(a.logins);
    if (io.ok())
        io.objectDone();
}

// Per object: its id, its rows, a 0 where a row's kind would stand; a 0 where an id would stand
// ends the answer.
template <class IO>
void fieldsHistory(IO& io, HistoryAnswer& a)
{
    // No counts of objects or rows are stored, so the two directions differ: the reader looks for
    // the zeros and the writer must place them. Object 7 with one row of kind 2 is 7, 2, flag,
    // colour, cells, 0, 0.
    if constexpr (IO::reading) {
        a.blocks.clear();
        for (;;) {
            HistoryBlock b;
            io.value(b.object);
            // The closing 0 and a failed read both end here, with the earlier blocks kept.
            if (!io.ok() || b.object == 0)
                return;
            for (;;) {
                HistoryRow r;
                io.value(r.kind);
                if (!io.ok() || r.kind == 0)
                    break;
                io.value(r.flag);
                io.value(r.colour);
                io.list(r.cells);
                if (!io.ok())
                    break;
                b.rows.append(r);
            }
            // The row loop also breaks on a failed read; this check tells that from a normal end
            // and keeps a cut object out of the answer.
            if (!io.ok())
                return;
            a.blocks.append(b);
            io.objectDone();
        }
    } else {
        for (const HistoryBlock& b : a.blocks) {
            io.value(b.object);
            for (const HistoryRow& r : b.rows) {
                // Must not be 0, nor may the object id above, or the reader would take it for an
                // end mark.
                io.value(r.kind);
                io.value(r.flag);
                io.value(r.colour);
                io.list(r.cells);
            }
            io.value(qint32(0));
        }
        // Written for an empty answer too, which is then just these 4 bytes.
        io.value(qint32(0));
    }
}

} // namespace

// The last argument pins the stream version; the history passes false and so keeps QDataStream's
// default.
ANSWER_CODEC(Report5Answer, fields5, true)
ANSWER_CODEC(Report6Answer, fields6, true)
ANSWER_CODEC(Report8Answer, fields8, true)
ANSWER_CODEC(Report9Answer, fields9, true)
ANSWER_CODEC(Report21Answer, fields21, true)
ANSWER_CODEC(Report24Answer, fields24, true)
ANSWER_CODEC(Report26Answer, fields26, true)
ANSWER_CODEC(Report28Answer, fields28, true)
ANSWER_CODEC(HistoryAnswer, fieldsHistory, false)

AnswerVerdict ReportAnswers::decode(const QByteArray& bytes, RouteStatAnswer* a, bool withModels)
{
    // Written by hand because the macro has no room for the withModels argument.
    AnswerReader r(bytes);
    RouteStatAnswer t;
    r.map(t.groups);
    r.list(t.distances);
    if (withModels)
        r.map(t.models);
    if (r.ok())
        r.objectDone();
    *a = std::move(t);
    return r.verdict();
}

// The field order is repeated here, so a change in decode must be made here as well, and callers
// must pass the same withModels to both.
QByteArray ReportAnswers::encode(const RouteStatAnswer& a, bool withModels)
{
    AnswerWriter w;
    w.map(a.groups);
    w.list(a.distances);
    if (withModels)
        w.map(a.models);
    return w.bytes();
}
