#pragma once

// The notices a server sends every administrator's panel after it stored what their editors
// show, so that an open editor of it reads it again or says that a save of its edits would be
// refused: the supervisor routes them to the panels only, and a panel hands each to every
// plug-in. A notice added here reaches the editors without another change to either.

#include <QByteArray>

namespace SavedNotices {

// An object's card, sensors or commands (the object's id).
constexpr const char* kCard = "SavedCard";
// A template's rows, title or its deletion (the template's number).
constexpr const char* kTemplate = "SavedTemplate";
// The meter registry (the version now stored).
constexpr const char* kCounters = "SavedCounters";

inline bool isSavedNotice(const QByteArray& command)
{
    for (const char* name : {kCard, kTemplate, kCounters}) {
        if (command == name)
            return true;
    }
    return false;
}

} // namespace SavedNotices
