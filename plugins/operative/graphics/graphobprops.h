#pragma once

// Helpers shared by the graphic objects' property tables: the stored colour properties with their
// defaults and the cells of a property row.

#include <QColor>
#include <QMap>
#include <QString>
#include <QVariant>

class QStandardItem;

namespace graphobprops {
// The colour stored under key; cyan when absent, invalid when the value is no colour.
QColor colour(const QMap<QString, QVariant>& props, const QString& key);
// A number stored under key; `fallback` when absent.
int number(const QMap<QString, QVariant>& props, const QString& key, int fallback);
// A label cell (not editable).
QStandardItem* label(const QString& text);
// A value cell showing a colour (edit value and decoration).
QStandardItem* colourCell(const QColor& c);
} // namespace graphobprops
