#pragma once

// Who logged in from where, for a span of time: each login name that logged in from an address
// (keyed by PendingLogin::keyOf) and each address from which anyone logged in. A name's own
// address goes first among the password checks and is never held by the failures of others; an
// address where a colleague logged in vouches for names new to it. Times are ms of the caller's
// clock.

#include <QHash>
#include <QString>

class LoginMemory
{
public:
    void setSpan(qint64 ms) { span = ms; }
    // Whether key logged in within the span (forgotten past it).
    bool knows(const QString& key, qint64 now);
    void remember(const QString& key, qint64 now);
    int size() const { return when.size(); }

    // Past this many keys the old ones are swept out at the next remember().
    static constexpr int SweepAbove = 8192;

private:
    qint64 span = 30LL * 24 * 3600 * 1000;
    QHash<QString, qint64> when;
};
