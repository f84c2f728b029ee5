#pragma once

// The readings the servers put into a record on its way from the device: no device measures
// them. The route check stamps every record it hands on with the route state; the monitoring
// server keeps the time of an object's last position. A record reaches the Archive from its
// receiver and again from the route check with these added: both are one record, and the later
// copy's road readings are what the stored row gains.

#include <QtGlobal>

namespace RoadReadings {

// The route state Routewatch stamps into each record it hands on.
constexpr qint16 RouteState = 52;
// The time of the object's last position, kept by the monitoring server (a Unix time as the
// value's bit pattern).
constexpr qint16 PositionTime = 55;

constexpr qint16 all[] = {RouteState, PositionTime};

inline bool added(qint16 type)
{
    for (const qint16 t : all) {
        if (t == type)
            return true;
    }
    return false;
}

} // namespace RoadReadings
