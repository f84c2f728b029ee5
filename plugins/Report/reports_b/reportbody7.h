#pragma once

// The map picture report (7): the map window as it stands, stamped with the track player's time,
// put into the result table (and from there into a document) under a caption naming the checked
// objects and the period. Made on the client at once: nothing is asked of a server.

#include <QByteArray>

class QVeltReport;

namespace ReportBody7 {
bool refresh(QVeltReport& shell);
} // namespace ReportBody7
