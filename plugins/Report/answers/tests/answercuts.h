#pragma once

// Checks shared by the answer tests: an answer decodes complete and its twin writes the same
// bytes; every cut of it (each object boundary and each byte inside the blocks) and one byte too
// many give a verdict naming the first object not read whole, without a crash.

#include "plugins/Report/answers/reportanswers.h"

#include <QtTest>

namespace answercuts {

// The fields a block carries after the last object: none but in these.
template <typename B> void clearTrailing(B&) {}
inline void clearTrailing(Report2Block& b)
{
    b.fillingSilences.clear();
    b.dischargeSilences.clear();
}
inline void clearTrailing(Report9Block& b)
{
    b.eventAcrossSilence.clear();
}

// Where each object's block ends in the answer of a: the encoding of its first k blocks.
template <typename A>
QList<int> blockEnds(const A& a, int tail = 0)
{
    QList<int> ends;
    A prefix = a;
    for (int k = 1; k <= a.blocks.size(); ++k) {
        prefix.blocks = a.blocks.mid(0, k);
        // The fields after the last object stay out: an object ends where its block does.
        for (auto& b : prefix.blocks)
            clearTrailing(b);
        ends << ReportAnswers::encode(prefix).size() - tail;
    }
    return ends;
}

// Every cut of bytes (every byte when short, else every object boundary and a spread of bytes
// within the blocks) decodes broken at the object whose block holds the cut.
inline bool cutTable(const QByteArray& command, const QByteArray& bytes, const QList<int>& ends)
{
    QList<int> cuts;
    if (bytes.size() <= 4096) {
        for (int c = 0; c < bytes.size(); ++c)
            cuts << c;
    } else {
        for (int c = 0; c < bytes.size(); c += bytes.size() / 1500)
            cuts << c;
        for (int e : ends)
            cuts << e - 1 << e << e + 1;
    }
    for (int c : cuts) {
        if (c < 0 || c >= bytes.size())
            continue;
        int expected = 0;
        for (int e : ends)
            if (e <= c)
                ++expected;
        AnswerVerdict v;
        if (!ReportAnswers::decodeAny(command, bytes.left(c), &v)) {
            qWarning() << command << "has no layout";
            return false;
        }
        // Cut just after the last object, an answer with fields after it reads as an older
        // server's: complete.
        const bool older = !ends.isEmpty() && c == ends.last() && v.complete;
        if (!older && (v.complete || v.brokenAt != expected)) {
            qWarning() << command << "cut at" << c << "of" << bytes.size() << ": broken at" << v.brokenAt << "expected" << expected
                       << v.reason;
            return false;
        }
    }
    AnswerVerdict v;
    ReportAnswers::decodeAny(command, bytes + QByteArray(1, '\0'), &v);
    if (v.complete || v.brokenAt != ends.size()) {
        qWarning() << command << "with a byte too many: broken at" << v.brokenAt;
        return false;
    }
    return true;
}

// A typed answer: complete, its twin writes the same bytes, and the cut table holds.
template <typename A>
bool wholeAndCut(const QByteArray& command, const QByteArray& bytes, A* decoded = nullptr, int tail = 0)
{
    A a;
    const AnswerVerdict v = ReportAnswers::decode(bytes, &a);
    if (!v.complete) {
        qWarning() << command << "not complete: broken at" << v.brokenAt << v.reason;
        return false;
    }
    if (ReportAnswers::encode(a) != bytes) {
        qWarning() << command << "twin wrote other bytes";
        return false;
    }
    if (decoded)
        *decoded = a;
    return cutTable(command, bytes, blockEnds(a, tail));
}

// An answer of one block (8, 24, 28, 31, 33): any cut is broken at object 0.
inline bool wholeAndCutSingle(const QByteArray& command, const QByteArray& bytes)
{
    AnswerVerdict v;
    QByteArray again;
    if (!ReportAnswers::decodeAny(command, bytes, &v, &again) || !v.complete || again != bytes) {
        qWarning() << command << "not complete or twin differs:" << v.reason;
        return false;
    }
    return cutTable(command, bytes, {bytes.size()});
}

} // namespace answercuts
