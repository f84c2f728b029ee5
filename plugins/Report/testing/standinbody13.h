#pragma once

// A stand-in body for report 13 (parking) until the real one lands: its request (period, checked
// objects, daily intervals, parking parameters) and a reader of its answer, the object list then
// one QList<Segment> per object, into one table per object (a two-level header: "Period" over
// begin and end) and a summary. Linking the library fills report 13's row of the bodies table,
// and report 16's and the route history's with stand-ins that show what an answer is read for.

#include <QByteArray>
#include <QList>

#include "servers/reckonengine/motionrecords.h"

class QVeltReport;

namespace StandInBody13 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The answer the reader expects, for tests and the benchmark.
QByteArray answer(const QList<int>& objects, const QList<QList<Segment>>& segments);
} // namespace StandInBody13
