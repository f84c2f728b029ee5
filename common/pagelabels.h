#pragma once

// The label a client plug-in's page, menu and version row show for its Hint(): hints that are
// plain words get their word in the client's language (context "PluginNames", in the shell's
// translation), an internal hint the plug-in's own name; other hints are names and stay as they are.

#include <QCoreApplication>
#include <QString>

namespace pagelabels {

struct HintLabel
{
    const char* hint;
    const char* label;
};

constexpr HintLabel kHintLabels[] = {
    {"Monitoring", QT_TRANSLATE_NOOP("PluginNames", "Monitoring")},
    {"Player", QT_TRANSLATE_NOOP("PluginNames", "Player")},
    {"Find", QT_TRANSLATE_NOOP("PluginNames", "Find")},
    {"Alarms", QT_TRANSLATE_NOOP("PluginNames", "Alarms")},
    {"Chat", QT_TRANSLATE_NOOP("PluginNames", "Chat")},
    // An internal hint.
    {"ClipvaultHint", "Clipvault"},
};

inline QString pageLabel(const QString& hint)
{
    for (const HintLabel& h : kHintLabels)
        if (hint == QLatin1String(h.hint))
            return QCoreApplication::translate("PluginNames", h.label);
    return hint;
}

} // namespace pagelabels
