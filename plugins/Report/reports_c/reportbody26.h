#pragma once

// The idle object report (26): the checked objects without data for longer than a limit in
// hours, each with its last data time, group, last marked log message and alarm sensors.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "common/records.h"

class QVeltReport;

namespace ReportBody26 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The alarm sensors of the last record, ascending by number: "Name, Measure(value)" joined by
// ";\n"; an enumerated value outside its texts shows its number.
QString alarmText(const QList<QPair<qint32, qint32>>& alarms, const QHash<short, SensorInfo>& sensors);
} // namespace ReportBody26
