#pragma once

// One recorded point of a vehicle track, as both track players keep it: a plain value copied
// freely. The empty point (every number 0, no sensors) is what reads outside a track return.

#include <QList>

#include "common/records.h"

struct PlayData
{
    qint32 objectId = 0;
    qint32 x = 0;      // longitude, 1e-7 degree
    qint32 y = 0;      // latitude, 1e-7 degree
    qint32 speed = 0;  // km/h; 0 standing
    qint32 course = 0; // degrees
    quint32 time = 0;  // Unix seconds
    QList<Sensor> sensors;
    qint32 number = 0; // 1-based serial in the source's order; 0 or below: a parking point
    bool flag = false;

    // A record with a 0 coordinate has no fix: it is no place on the map (the archive's track
    // read leaves such records out too).
    static bool positioned(qint32 x, qint32 y) { return x != 0 && y != 0; }
};
