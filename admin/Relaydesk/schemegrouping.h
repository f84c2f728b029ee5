#pragma once

// The retranslation scheme as a list of settings entries (key "<target>/<name>", text value) and
// back, grouped in memory by the rules of an ini settings store, without touching a settings file:
// runs of slashes count as one, leading and trailing slashes are dropped, a later entry of one key
// replaces an earlier one, the part before the first slash names the target (entries without a
// slash belong to none) and targets come in ascending order of their names (UTF-16 code units).

#include <QList>
#include <QMap>
#include <QString>

#include "common/records.h"

class SchemeGrouping
{
public:
    // Target name -> (key inside the target -> value).
    using Targets = QMap<QString, QMap<QString, QString>>;

    static QString normalizedKey(const QString& key);
    static Targets group(const QList<Setting>& entries);
    // "12 15 " -> [12, 15]: split at blanks, empty parts skipped, a part that is no number is 0.
    static QList<int> idsFromText(const QString& text);
    // [12, 15] -> "12 15 ".
    static QString idsToText(const QList<int>& ids);
    // Why a target name cannot be saved (empty when it can): empty, a slash or backslash, a group
    // the retranslator keeps for itself, or a name already used by an earlier row.
    static QString nameProblem(const QString& name, const QStringList& earlierNames);
};
