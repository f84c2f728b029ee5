/*
 * Counts failed logins per key and works out how long the next attempt must wait, all in one hash
 * of entries and on the caller's clock. A caller asks delay(), parks the attempt with hold(),
 * gives the turn back with release() and notes the start with started(); checking() brackets a
 * password check and fail() records a bad verdict. An entry without failures, turns or checks may
 * be dropped at the next look, so no method takes it for granted that a key exists.
 */
#include "supervisor/loginholds.h"

#include <QtGlobal>

int LoginHolds::failures(const QString& key, qint64 now)
{
    auto it = entries.find(key);
    if (it == entries.end())
        return 0;
    const qint64 from = now - lim.windowMs;
    // Once its attempts went in turn, a key's failures go together after a quiet window: a wave
    // kept up at the pace of its turns never empties its window and earns the free ones again.
    if (it->held && !it->times.isEmpty() && it->times.last() < from) {
        it->times.clear();
        it->held = false;
    }
    while (!it->held && !it->times.isEmpty() && it->times.first() < from)
        it->times.removeFirst();
    // Waiting turns and running checks keep the entry, since release() and checking() still have
    // to find it.
    if (it->times.isEmpty() && it->turns.isEmpty() && it->checks == 0) {
        entries.erase(it);
        return 0;
    }
    return it->times.size();
}

bool LoginHolds::fail(const QString& key, qint64 now)
{
    failures(key, now);
    Entry& e = entries[key];
    // Set by the failure after the one that reaches the bound: with a bound of 100 the 100th
    // returns true and the 101st sets this.
    if (e.times.size() >= lim.bound)
        e.held = true;
    e.times.append(now);
    // Only the count up to some way past the bound matters.
    while (e.times.size() > lim.bound + 32)
        e.times.removeFirst();
    if (entries.size() > 4096)
        forget(now);
    return e.times.size() == lim.bound;
}

void LoginHolds::checking(const QString& key, int change)
{
    auto it = entries.find(key);
    if (it == entries.end()) {
        if (change <= 0)
            return;
        it = entries.insert(key, Entry());
    }
    it->checks = qMax(0, it->checks + change);
}

qint64 LoginHolds::delay(const QString& key, qint64 now)
{
    const int count = failures(key, now) + (entries.contains(key) ? entries.value(key).checks : 0);
    // The second test matters for a bound of 0: without it a key that has no entry would get one
    // from entries[key] below.
    if (count < lim.bound || count == 0)
        return 0;
    const Entry& e = entries[key];
    const qint64 last = e.times.isEmpty() ? now : e.times.last();
    return turnDelay(count - lim.bound, last, e.lastStart, e.turns, now, lim.stepMs, lim.maxStepMs);
}

qint64 LoginHolds::hold(const QString& key, qint64 now, qint64 delayMs)
{
    const qint64 turn = now + delayMs;
    entries[key].turns.append(turn);
    return turn;
}

void LoginHolds::release(const QString& key, qint64 turn)
{
    auto it = entries.find(key);
    if (it != entries.end())
        it->turns.removeOne(turn);
}

void LoginHolds::started(const QString& key, qint64 now)
{
    auto it = entries.find(key);
    if (it != entries.end())
        it->lastStart = now;
}

int LoginHolds::held(const QString& key) const
{
    const auto it = entries.constFind(key);
    return it == entries.constEnd() ? 0 : it->turns.size();
}

void LoginHolds::forget(qint64 now)
{
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->turns.isEmpty() && it->checks == 0 && (it->times.isEmpty() || it->times.last() < now - lim.windowMs))
            it = entries.erase(it);
        else
            ++it;
    }
}

qint64 LoginHolds::turnDelay(int beyondFree, qint64 lastFailure, qint64 lastStart, const QList<qint64>& turns,
                             qint64 now, int stepMs, int maxStepMs)
{
    // With the default limits, 3 beyond gives 1000 << 3 = 8000 ms, and 5 gives 32000, cut to
    // 30000. At a step of 8000, a last failure 2000 ms ago puts the slot 6000 ms ahead, and a turn
    // already held there moves it to 14000.
    const int doublings = qMin(beyondFree, 16);
    const qint64 step = qMin<qint64>(qint64(stepMs) << doublings, maxStepMs);
    qint64 slot = qMax(now, lastFailure + step);
    if (lastStart >= 0)
        slot = qMax(slot, lastStart + step);
    for (const qint64 held : turns)
        slot = qMax(slot, held + step);
    return slot - now;
}
