#pragma once

// A whole-number setting of the installed settings, held within the bounds the updater can work
// with: a value nobody meant (none, a typo, zero, an absurd size) must neither stop the check it
// steers nor turn it off unseen.

#include <QString>
#include <QVariant>

class SettingBounds
{
public:
    enum Verdict {
        Missing,  // no such key: the default, nothing to say
        Taken,    // a whole number within the bounds
        NotWhole, // no whole number: the default
        Below,    // under the least: the default
        Above     // over the most: the most
    };
    // What raw (as QSettings reads it) comes to: *value gets the number to use, fallback unless
    // the verdict is Taken or Above.
    static Verdict read(const QVariant& raw, qint64 fallback, qint64 least, qint64 most, qint64* value);
    // The log line for a verdict that is not Missing or Taken, e.g. "StartSettleSeconds = "0"
    // is below the least of 1 s: 30 s are used."; empty otherwise.
    static QString note(Verdict verdict, const QString& key, const QVariant& raw, qint64 least, qint64 most,
                        qint64 used, const QString& unit);
};
