#include "plugins/track/peakfilter.h"

#include <cmath>

#include "plugins/track/playroute.h"
#include "plugins/track/traceviewer.h"

unsigned int PeakFilter::minLengthParking = 60;

void PeakFilter::general(QMap<int, PlayRoute*>* tracks)
{
    if (!tracks)
        return;
    for (PlayRoute* track : qAsConst(*tracks))
        if (track)
            oneRoute(track, 0, 0);
}

void PeakFilter::oneRoute(PlayRoute* track, unsigned int from, unsigned int to)
{
    if (!track || track->count() == 0)
        return;
    if (from == 0) {
        track->curPart = 0;
        track->curIndex = 0;
    } else if (!track->searchByTime(from)) {
        return;
    }
    for (;;) {
        int sPart = track->curPart;
        int sIndex = track->curIndex;
        bool removedAny = false;
        if (!judge(track, to, &removedAny, &sPart, &sIndex))
            return;
        track->curPart = sPart;
        track->curIndex = sIndex;
        if (!removedAny && track->gotoNextCoord() == 0)
            return;
    }
}

// One step from the origin at the cursor. False when the track is done; otherwise removedAny
// says whether points went, and (startPart, startIndex) is where the next step starts.
bool PeakFilter::judge(PlayRoute* track, unsigned int to, bool* removedAny, int* startPart, int* startIndex)
{
    const bool atFirst = *startPart == 0 && *startIndex == 0;
    const PlayData a = track->current();
    const int gap = track->gotoNextCoord();
    if (gap <= 0)
        return false;
    Place window[kWindow];
    int votes = 0;
    int total = gap;
    const int filled = fillWindow(track, a, to, window, &votes, &total);
    if (filled == 0)
        return false;
    const bool majority = votes > 0;
    int removed = 0;
    for (int k = filled - 1; k >= 0; --k) {
        if (window[k].reachable != majority) {
            removePlace(track, window[k].part, window[k].index, window[k].count);
            removed += window[k].count;
        }
    }
    if (gap == 1) {
        const bool dropOrigin = (atFirst && majority != window[0].reachable)
            || (!majority && removed < total / 3);
        if (dropOrigin) {
            track->remove(*startPart, *startIndex, 1);
            ++removed;
            // An origin that ended its part: the next step starts at the following part.
            if (*startIndex >= track->count(*startPart)) {
                ++*startPart;
                *startIndex = 0;
            }
            if (*startPart >= track->count())
                return false;
        }
    }
    *removedAny = removed > 0;
    return true;
}

// Fills the window from the cursor (the first point of the place after the origin a); returns the
// records filled.
int PeakFilter::fillWindow(PlayRoute* track, const PlayData& a, unsigned int to, Place* window, int* votes, int* total)
{
    double reach = 0.0;
    PlayData b = a;
    int k = 0;
    for (; k < kWindow; ++k) {
        window[k].part = track->curPart;
        window[k].index = track->curIndex;
        const PlayData c = track->current();
        if (to != 0 && c.time > to)
            break;
        const int m = track->gotoNextCoord();
        if (m <= 0)
            break;
        *total += m;
        window[k].count = m;
        const bool parked = b.speed == 0 && b.time - a.time > minLengthParking;
        const quint32 limit = parked ? 20 : 200;
        reach += quint32(limit * (c.time - b.time)) / 3.6;
        const double d = (a.x == c.x || a.y == c.y) ? 0.0 : TraceViewer::calcDist(a.x, a.y, c.x, c.y);
        // A distance that is not a number fails the comparison: not reachable.
        window[k].reachable = reach >= d;
        *votes += window[k].reachable ? 1 : -1;
        b = c;
    }
    return k;
}

// Removes a place's points, continuing into the next part when the place crosses a part's end,
// so that a place goes whole.
void PeakFilter::removePlace(PlayRoute* track, int part, int index, int count)
{
    while (count > 0 && part < track->count()) {
        const int here = qMin(count, track->count(part) - index);
        if (here <= 0)
            return;
        const int partsBefore = track->count();
        track->remove(part, index, here);
        count -= here;
        // The part is gone when it was emptied; otherwise the rest starts the next part.
        if (track->count() == partsBefore)
            ++part;
        index = 0;
    }
}
