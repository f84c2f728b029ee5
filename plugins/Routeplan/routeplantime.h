#pragma once

// Texts of the route editor's times: section times are whole seconds shown as
// "%4 days %3:%2:%1" and read back from what the operator typed; moments (check switched on) are
// local "hh:mm:ss dd.MM.yy".

#include <QCoreApplication>
#include <QString>

struct RouteData;

class RouteplanTime
{
    Q_DECLARE_TR_FUNCTIONS(Routeplan)
public:
    // What fromText gives for a text that is no time of day plus days.
    static constexpr int NotATime = -2;

    static QString viewFormat();
    static QString editMask();
    static QString momentFormat() { return QStringLiteral("hh:mm:ss dd.MM.yy"); }

    // A negative time (a switched-off schedule) is shown as the day's time before midnight.
    static QString toText(int seconds);
    // Fields from the right: seconds, minutes, hours, days; NotATime when one is out of range.
    static int fromText(const QString& text);
    static bool isTime(const QString& text) { return fromText(text) != NotATime; }

    static QString moment(quint32 unixTime);
    // "Check off", or "Check on " / "Interception plan " followed by the moment it was switched on.
    static QString checkModeText(const RouteData* rule);
};
