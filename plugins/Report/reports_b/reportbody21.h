#pragma once

// The accident report (21): per object each visit of a circle around a place picked on the map
// (when it entered, how far from the place, how long it stayed), and a summary of every
// object's visits under its name. The place and its circle are drawn on the map while picking.

#include <QByteArray>

class QVeltReport;

namespace ReportBody21 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody21
