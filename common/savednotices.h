#pragma once

// The notices a server sends every administrator's panel after it stored what their editors
// show, so that an open editor of it reads it again or says that a save of its edits would be
// refused: the supervisor routes them to the panels only, and a panel hands each to every
// plug-in. A notice added here reaches the editors without another change to either.

#include <QByteArray>
#include <QList>

namespace SavedNotices {

// An object's card, sensors or commands (the object's id).
constexpr const char* kCard = "SavedCard";
// A template's rows, title or its deletion (the template's number).
constexpr const char* kTemplate = "SavedTemplate";
// The meter registry (the version now stored).
constexpr const char* kCounters = "SavedCounters";
// A metering object's card, name or placement (the object's id, then the version of its card now
// stored; empty when the object was deleted).
constexpr const char* kMeterCard = "SavedMeterCard";
// The groups of the object tree (no payload).
constexpr const char* kTree = "SavedTree";
// A user account (its id; 0 after a change that may touch several).
constexpr const char* kUser = "SavedUser";
// Rights of the personal setup (no payload).
constexpr const char* kPersonConfig = "SavedPersonConfig";
// A retranslator's scheme of peers (the version now stored).
constexpr const char* kRetransScheme = "SavedRetransScheme";
// An update archive added or deleted (its name).
constexpr const char* kUpdates = "SavedUpdates";

// Every notice of the catalogue.
inline QList<QByteArray> all()
{
    return {kCard, kTemplate, kCounters, kMeterCard, kTree, kUser, kPersonConfig, kRetransScheme, kUpdates};
}

inline bool isSavedNotice(const QByteArray& command)
{
    return all().contains(command);
}

} // namespace SavedNotices
