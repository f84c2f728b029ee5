/*
 * Keeps the last login time of each key and drops it once it is older than the span, either on
 * lookup in knows() or in the sweep that remember() runs when the hash is large.
 */
#include "supervisor/loginmemory.h"

bool LoginMemory::knows(const QString& key, qint64 now)
{
    auto it = when.find(key);
    if (it == when.end())
        return false;
    if (now - it.value() > span) {
        when.erase(it);
        return false;
    }
    return true;
}

void LoginMemory::remember(const QString& key, qint64 now)
{
    when.insert(key, now);
    if (when.size() <= SweepAbove)
        return;
    for (auto it = when.begin(); it != when.end();) {
        if (now - it.value() > span)
            it = when.erase(it);
        else
            ++it;
    }
}
