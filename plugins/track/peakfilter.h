#pragma once

// Removes coordinate peaks from recorded tracks in place: points or short runs at a place the
// vehicle could not have reached in the elapsed time, judged by a window of the 9 following
// places (a majority vote). After a standstill longer than minLengthParking the reachable
// distance grows ten times slower. GUI thread only.

#include <QMap>

#include "plugins/track/playdata.h"

class PlayRoute;

class PeakFilter
{
public:
    // A standstill longer than this (seconds) counts as parking; the players set it from their
    // "MinLengthParking_Seconds" setting.
    static unsigned int minLengthParking;

    static void general(QMap<int, PlayRoute*>* tracks);
    // from 0: from the first point, otherwise from the point searchByTime(from) finds;
    // to 0: to the end, otherwise a window stops at the first place later than to.
    static void oneRoute(PlayRoute* track, unsigned int from, unsigned int to);

private:
    struct Place
    {
        int part = 0;
        int index = 0;
        bool reachable = false;
        int count = 0; // the point there and its following repeats at the same place
    };
    static constexpr int kWindow = 9;

    static bool judge(PlayRoute* track, unsigned int to, bool* removedAny, int* startPart, int* startIndex);
    static int fillWindow(PlayRoute* track, const PlayData& a, unsigned int to, Place* window, int* votes, int* total);
    static void removePlace(PlayRoute* track, int part, int index, int count);
};
