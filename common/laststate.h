#pragma once

// How far ahead of our clock a record's time may lie and still count as an object's last state.
// The monitoring server drops live records beyond it, the archive keeps no such last state and the
// block input point keeps no such packet as its block's state: a state dated far ahead would
// freeze, since nothing older may replace it.

#include <QtGlobal>

namespace LastState {

constexpr qint64 kFutureToleranceSec = 86400;

// Whether a record dated time may become the last state at now.
inline bool mayBe(qint64 time, qint64 now) { return time <= now + kFutureToleranceSec; }

} // namespace LastState
