#pragma once

#include <QString>

// The update log: every entry goes to the debug output and, when folder and fileName are set, is
// appended to folder/fileName as its own line. Only the updater program sets them.
class Logs
{
public:
    Logs();

    // True when the entry reached the file; the debug output gets it in any case.
    bool appendLog(QString text);

    QString folder;
    QString fileName;
    // When set, folder is a path below this folder (an installation's root), and neither it nor
    // any folder on the way is followed when it is a link.
    QString root;
};
