#pragma once

// Failed logins of one kind counted within a window, keyed by what they share (an address across
// the names tried from it, a name across the addresses it never logged in from), and the turns of
// the attempts held after them. Past `bound` failures within the window the attempts of that key
// go one at a time, a step apart, the step doubling with every failure beyond the bound up to the
// longest; once past the bound they are forgotten together, after a window without one. Checks
// under way may count as failures until their verdict: a burst sent at once then gets no more
// free checks than one sent in turn. Times are ms of the caller's clock.

#include <QHash>
#include <QList>
#include <QString>

class LoginHolds
{
public:
    struct Limits
    {
        int bound = 100;
        int windowMs = 60 * 1000;
        int stepMs = 1000;
        int maxStepMs = 30000;
    };

    void setLimits(const Limits& limits) { lim = limits; }
    const Limits& limits() const { return lim; }

    // Failures of key within the window (older ones forgotten).
    int failures(const QString& key, qint64 now);
    // Counts a failure; true when it brings the count to the bound (the moment to log it).
    bool fail(const QString& key, qint64 now);
    // A check of key begun (1) or ended (-1): counted with the failures meanwhile.
    void checking(const QString& key, int change);
    // How long an attempt of key made now waits for its turn; 0 when it need not.
    qint64 delay(const QString& key, qint64 now);
    // Holds a turn delayMs from now for an attempt of key; the turn, to give back with release().
    qint64 hold(const QString& key, qint64 now, qint64 delayMs);
    void release(const QString& key, qint64 turn);
    // A held attempt of key began its check.
    void started(const QString& key, qint64 now);
    // Attempts of key held now.
    int held(const QString& key) const;
    int size() const { return entries.size(); }

    // The wait of the next attempt after beyondFree failures beyond the free ones, one at a time:
    // a step after the last failure, the last start (-1: none) and every turn still held.
    static qint64 turnDelay(int beyondFree, qint64 lastFailure, qint64 lastStart, const QList<qint64>& turns,
                            qint64 now, int stepMs, int maxStepMs);

private:
    struct Entry
    {
        QList<qint64> times;   // of the failures within the window, oldest first
        qint64 lastStart = -1; // when the last held attempt began its check
        QList<qint64> turns;   // the start times held by waiting attempts
        int checks = 0;        // checks under way
        bool held = false;     // failed beyond the bound: forgotten only after a quiet window
    };
    void forget(qint64 now);

    Limits lim;
    QHash<QString, Entry> entries;
};
