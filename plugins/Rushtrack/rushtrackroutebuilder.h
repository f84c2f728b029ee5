#pragma once

// Turns one object's route data into what the fast track player shows: its track points, its
// time-scale bands (motion, engine work, heater work) with the journal marks, and its stops.
// Pure: the same tables always give the same result, so a rerun never adds a point twice.

#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/subscaleeventitem.h"
#include "plugins/Rushtrack/subscaleitem.h"
#include "plugins/track/playdata.h"

#include <QList>
#include <QMap>

struct RushtrackObjectRoute
{
    int objectId = 0;
    QList<SubscaleItem> motion;
    QList<SubscaleItem> engine; // only with hasEngine
    QList<SubscaleItem> heater; // only with hasHeater
    bool hasEngine = false;
    bool hasHeater = false;
    QList<SubscaleEventItem> marks;
    QList<PlayData> points;
    // Stop start time -> time of its last standing record; one parking row each.
    QMap<uint, uint> stops;
};

class RushtrackRouteBuilder
{
public:
    // Band names in the client's language (context RushtrackRouteBuilder); colours are fixed.
    static QString motionName();
    static QString engineName();
    static QString heaterName();
    static const char* gapColor() { return "#A9A9A9"; }
    static const char* workColor() { return "#0000CD"; }
    static const char* noPositionColor() { return "yellow"; }
    static const char* idleColor() { return "white"; }

    // Empty (no points) for an object without records.
    static RushtrackObjectRoute build(int objectId, const RushtrackRouteData& data, uint from, uint to,
                                      bool showMessages, bool showHeater);

    // A float sample as an int: truncated toward zero, NaN 0, beyond the range clamped.
    static qint32 toInt(float value);

private:
    struct Walk;
    static QList<SubscaleItem> motionBand(const Walk& w, bool usesSatellites, QMap<uint, uint>* stops);
    static QList<SubscaleItem> workBand(const Walk& w, int sensor);
    static QList<SubscaleEventItem> marks(const QList<MessageProp>& messages);
};
