#pragma once

// The black-box record both Player reader tests start from: a fix near Moscow at kT, with its
// coordinates as the dump packs them and as the reader turns them into degrees.

#include "testsupport/blackboxdump.h"

// 37 deg 22.1234 min packed; degrees in 1e-7: 37e7 + 2212340 / 0.6 = 373687233 (truncated).
inline constexpr qint32 kX = 372212340;
inline constexpr qint32 kXDeg = 373687233;
// 55 deg 45.1234 min: 55e7 + 4512340 / 0.6 = 557520566.
inline constexpr qint32 kY = 554512340;
inline constexpr qint32 kYDeg = 557520566;
inline constexpr quint32 kT = 1714557600;

inline BlackBoxRecord baseRecord(quint32 time)
{
    BlackBoxRecord r;
    r.x = kX;
    r.y = kY;
    r.time = time;
    return r;
}
