#pragma once

// Bands and stops as text lines for the fast track player's tests: "start-end colour" and
// "start:length", times relative to a base; gap grey, stop white, motion blue, no position yellow.

#include "plugins/Rushtrack/subscaleitem.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QStringList>

inline QString bandText(const QList<SubscaleItem>& items, qint64 base)
{
    QStringList out;
    for (const SubscaleItem& i : items) {
        const QString c = i.color() == QColor("#A9A9A9") ? "grey"
            : i.color() == QColor("white")               ? "white"
            : i.color() == QColor("#0000CD")             ? "blue"
            : i.color() == QColor("yellow")              ? "yellow"
                                                         : i.color().name();
        out << QStringLiteral("%1-%2 %3").arg(qint64(i.timeStart()) - base).arg(qint64(i.timeEnd()) - base).arg(c);
    }
    return out.join(QLatin1Char(','));
}

inline QString stopsText(const QMap<uint, uint>& stops, qint64 base)
{
    QStringList out;
    for (auto it = stops.constBegin(); it != stops.constEnd(); ++it)
        out << QStringLiteral("%1:%2").arg(qint64(it.key()) - base).arg(it.value() - it.key());
    return out.join(QLatin1Char(','));
}
