#pragma once

#include "inputs/NavisetInlet/navisetdecoder.h"

namespace navisettest {

inline QByteArray position(quint32 id, const QByteArray& rmc)
{
    return naviset::buildFrame("$$", id, naviset::PositionReport, rmc);
}
inline QByteArray alarm(quint32 id)
{
    return naviset::buildFrame("$$", id, naviset::AlarmReport);
}
inline QByteArray configured(quint32 id, char result)
{
    return naviset::buildFrame("$$", id, naviset::AlarmConfiguration, QByteArray(1, result));
}
// 2024-05-01 12:00:00 UTC, 55 deg 45.0 min N, 37 deg 37.5 min E, 10 knots, course 90.
inline QByteArray rmc(const QByteArray& status = "A", const QByteArray& ns = "N", const QByteArray& ew = "E")
{
    return "120000.000," + status + ",5545.0000," + ns + ",03737.5000," + ew + ",10.0,90.5,010524,,";
}

} // namespace navisettest
