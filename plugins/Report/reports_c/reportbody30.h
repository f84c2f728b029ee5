#pragma once

// The object card report (30): one table, a row per checked object, with the card properties
// chosen in the column dialog, the newest log message and the time the data have been stale.

#include <QByteArray>
#include <QList>
#include <QString>

class QVeltReport;

namespace ReportBody30 {
bool refresh(QVeltReport& shell);
void creating(QVeltReport& shell, const QByteArray& data);
// The stale text: since `staleSince` (Unix seconds, 0 none) up to `now`: "[Nd ]hh:mm:ss (from
// hh:mm:ss dd.MM.yy)"; up to 20 s, or in the future, "00:00:00".
QString staleText(quint32 staleSince, qint64 now);
} // namespace ReportBody30
