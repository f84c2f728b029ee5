/*
 * Reads typed values out of a property map, falling back to a default only when the key is absent,
 * and builds cells for the property tables.
 */
#include "plugins/operative/graphics/graphobprops.h"

#include <QStandardItem>

namespace graphobprops {

QColor colour(const QMap<QString, QVariant>& props, const QString& key)
{
    if (!props.contains(key))
        return QColor(Qt::cyan);
    return props.value(key).value<QColor>();
}

int number(const QMap<QString, QVariant>& props, const QString& key, int fallback)
{
    // A stored value that cannot be converted gives 0, not the fallback.
    return props.contains(key) ? props.value(key).toInt() : fallback;
}

QStandardItem* label(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

QStandardItem* colourCell(const QColor& c)
{
    auto* item = new QStandardItem;
    item->setData(c, Qt::EditRole);
    item->setData(c, Qt::DecorationRole);
    return item;
}

} // namespace graphobprops
