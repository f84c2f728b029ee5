// The stored form of a column choice (profile entries "Settings for report 2" and "... 30"): a
// version-11 stream of QMap<int, bool>, entries from the highest key down as QMap writes them.
#pragma once

#include <QByteArray>
#include <QMap>

namespace ColumnChoice {

QByteArray encode(const QMap<int, bool>& columns);
// False, with columns emptied, for an empty value or one that ends or fails before the map does.
bool decode(const QByteArray& value, QMap<int, bool>* columns);

}  // namespace ColumnChoice
