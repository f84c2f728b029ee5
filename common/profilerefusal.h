#pragma once

// The answer of "Save_profile" (Profilekeep1): nothing when every entry was stored, else the map
// of the entries not stored to why (English, as ServerTexts knows it). A plug-in that saved looks
// for its own entry names: the answer may reach plug-ins that saved nothing.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class ProfileRefusal
{
public:
    // False when the answer is not such a map; an empty answer is a save of all.
    static bool read(const QByteArray& answer, QMap<QString, QString>* refused);

    // Why the first of `names` the answer says was not stored, as shown to the operator; empty
    // when all of them were stored. An answer that is no such map is logged under `who`.
    static QString whyNotStored(const QByteArray& answer, const QStringList& names, const char* who);

    // For a save at close, when no window is left to tell: each of `names` not stored is logged.
    static void logNotStored(const QByteArray& answer, const QStringList& names, const char* who);
};
