#pragma once

// The action report (4): per object one kind of event (speeding runs, sensor triggers,
// connection losses, log records or formalized messages) a row each, with addresses when the
// form asks; a summary of every object's rows under its name.

#include <QByteArray>

class QVeltReport;

namespace ReportBody4 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
} // namespace ReportBody4
