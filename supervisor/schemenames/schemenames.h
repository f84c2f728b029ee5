#pragma once

// The names of a server scheme: program names and server names are words of the scheme file
// ("Settings/shema.conf"), server names also name ini files and log folders, and a program entry's
// "PluginPath" names a program file in the supervisor's folder. The supervisor refuses what fails
// these checks; the admin panel checks the same before it sends a scheme or a program entry.

#include <QString>

// Not empty, no white space, no control or zero-width character.
bool isSchemeWord(const QString& name);
// A scheme word that is also a plain file name.
bool isSafeBusName(const QString& name);
// A name that becomes a file name in the application directory: not empty, no path separator,
// not dots only.
bool isPlainFileName(const QString& name);
// The program file that a "PluginPath" names in the supervisor's folder ("./Name" or "Name"), or
// empty when it names anything else (another folder, a path, nothing).
QString programFileOfPath(const QString& path);
