#pragma once

// Deadlines of the waits in tests, scaled by one factor from the environment,
// TESSIL_TEST_TIME_SCALE (scripts/test sets it from the machine's load; 1 when unset). A wait
// ends as soon as its condition holds, so a larger factor costs time only when a test fails.
// The shared waiting helpers (rigs, harnesses, stand-in buses) pass their deadlines through it:
//
//   while (!done() && t.elapsed() < TestTime::deadline(ms)) QTest::qWait(10);
//   QTRY_VERIFY_WITH_TIMEOUT(seen(), TestTime::deadline(5000));

#include <QtGlobal>

#include <climits>

namespace TestTime {

inline int scale()
{
    static const int factor = [] {
        bool ok = false;
        const int v = qEnvironmentVariableIntValue("TESSIL_TEST_TIME_SCALE", &ok);
        return ok && v > 1 ? qMin(v, 100) : 1;
    }();
    return factor;
}

// ms times the factor; a QTRY_* macro waits up to three times its deadline, so it stays far
// from the int's end.
inline int deadline(int ms)
{
    return int(qMin<qint64>(qint64(ms) * scale(), INT_MAX / 4));
}

} // namespace TestTime
