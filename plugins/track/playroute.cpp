#include "plugins/track/playroute.h"

#include <algorithm>

PlayRoute::PlayRoute(int id_, const QString& name_) : id(id_), name(name_) {}

int PlayRoute::count(int part) const
{
    return part >= 0 && part < parts.size() ? parts.at(part).size() : 0;
}

PlayData PlayRoute::getByIndex(int part, int index) const
{
    if (part < 0 || part >= parts.size() || index < 0 || index >= parts.at(part).size())
        return PlayData();
    return parts.at(part).at(index);
}

const QList<PlayData>* PlayRoute::partAt(int part) const
{
    return part >= 0 && part < parts.size() ? &parts.at(part) : nullptr;
}

void PlayRoute::appendPart()
{
    parts.append(QList<PlayData>());
    curPart = parts.size() - 1;
    curIndex = -1;
}

void PlayRoute::append(const PlayData& point)
{
    // The last part, not the one under the cursor: a load that ran events while a seek moved
    // the cursor still puts its points at the end, in time order.
    if (parts.isEmpty() || parts.last().size() > kPartLimit - 1)
        appendPart();
    parts.last().append(point);
    curPart = parts.size() - 1;
    curIndex = parts.last().size() - 1;
}

bool PlayRoute::insertPart(const QList<PlayData>& list)
{
    if (list.isEmpty())
        return false;
    const uint t = list.first().time;
    int at = 0;
    while (at < parts.size() && (parts.at(at).isEmpty() || parts.at(at).first().time < t))
        ++at;
    parts.insert(at, list);
    // The cursor goes on naming the point it named before.
    if (curPart >= at)
        ++curPart;
    return at == parts.size() - 1;
}

void PlayRoute::remove(int part, int index, int n)
{
    if (part < 0 || part >= parts.size() || n < 1)
        return;
    QList<PlayData>& p = parts[part];
    for (int i = index + n - 1; i >= index; --i) {
        if (i >= 0 && i < p.size())
            p.removeAt(i);
        if (p.isEmpty()) {
            parts.removeAt(part);
            return;
        }
    }
}

bool PlayRoute::gotoNext()
{
    if (curIndex < count(curPart) - 1) {
        ++curIndex;
        return true;
    }
    if (curPart < parts.size() - 1) {
        ++curPart;
        curIndex = 0;
        return true;
    }
    return false;
}

bool PlayRoute::gotoPrev()
{
    if (curIndex >= 1) {
        --curIndex;
        return true;
    }
    if (curPart > 0) {
        --curPart;
        curIndex = count(curPart) - 1;
        return true;
    }
    return false;
}

bool PlayRoute::hasNext() const
{
    if (curPart < parts.size() - 1)
        return true;
    if (curPart >= parts.size())
        return false;
    return curIndex < count(curPart) - 1;
}

bool PlayRoute::hasPrev() const
{
    return curPart > 0 || curIndex >= 1;
}

int PlayRoute::gotoNextCoord()
{
    const PlayData ref = current();
    int steps = 0;
    while (gotoNext()) {
        ++steps;
        const PlayData& p = parts.at(curPart).at(curIndex);
        // Sharing either coordinate counts as the same place.
        if (p.x != ref.x && p.y != ref.y)
            return steps;
    }
    return steps;
}

PlayData PlayRoute::firstOfSecond() const
{
    int part = curPart, index = curIndex;
    if (part < 0 || part >= parts.size() || index < 0 || index >= parts.at(part).size())
        return current();
    const uint t = parts.at(part).at(index).time;
    for (;;) {
        int p = part, i = index - 1;
        while (i < 0 && p > 0)
            i = parts.at(--p).size() - 1;
        if (i < 0 || parts.at(p).at(i).time != t)
            break;
        part = p;
        index = i;
    }
    return parts.at(part).at(index);
}

bool PlayRoute::searchByTime(uint t)
{
    // The last entry at or before t, so that equal times never stop the search early: a
    // bisection that stopped on the first of several equal times never reached the end.
    const auto firstAfter = [](const QList<PlayData>& part, uint when) {
        return int(std::upper_bound(part.cbegin(), part.cend(), when,
                                    [](uint v, const PlayData& p) { return v < p.time; })
                   - part.cbegin());
    };
    int lo = 0;
    int hi = parts.size(); // parts [0, lo) start at or before t
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (!parts.at(mid).isEmpty() && parts.at(mid).first().time <= t)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) {
        curPart = -1;
        curIndex = -1;
        return false;
    }
    curPart = lo - 1;
    curIndex = firstAfter(parts.at(curPart), t) - 1;
    return curIndex >= 0;
}

QPair<int, int> PlayRoute::searchByXY(int x, int y, bool* isEnd) const
{
    QPair<int, int> found(-1, -1);
    for (int p = 0; p < parts.size(); ++p) {
        const QList<PlayData>& part = parts.at(p);
        for (int i = 0; i < part.size(); ++i) {
            if (part.at(i).x == x && part.at(i).y == y) {
                found = qMakePair(p, i);
                break;
            }
        }
    }
    if (isEnd) {
        const bool first = found.first == 0 && found.second == 0;
        const bool last = found.first >= 0 && found.first == parts.size() - 1
            && found.second == parts.at(found.first).size() - 1;
        *isEnd = first || last;
    }
    return found;
}
