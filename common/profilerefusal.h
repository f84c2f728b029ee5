#pragma once

// The answer of "Save_profile" (Profilekeep1): nothing when every entry was stored, else the map
// of the entries not stored to why (English, as ServerTexts knows it). A plug-in that saved looks
// for its own entry names: the answer may reach plug-ins that saved nothing.

#include <QByteArray>
#include <QMap>
#include <QString>

class ProfileRefusal
{
public:
    // False when the answer is not such a map; an empty answer is a save of all.
    static bool read(const QByteArray& answer, QMap<QString, QString>* refused);
};
