// The result table model: see kvitemmodel.h.
#include "plugins/Report/views/kvitemmodel.h"

#include <QStringList>

KVItemModel::KVItemModel(QObject* parent)
    : QStandardItemModel(parent),
      horizontalHeaderModel(new QStandardItemModel(this)),
      verticalHeaderModel(new QStandardItemModel(this)) {}

KVItemModel::~KVItemModel() = default;

QVariant KVItemModel::data(const QModelIndex& index, int role) const {
  if (role == HorizontalHeaderModelRole)
    return QVariant::fromValue(static_cast<QObject*>(horizontalHeaderModel));
  if (role == VerticalHeaderModelRole)
    return QVariant::fromValue(static_cast<QObject*>(verticalHeaderModel));
  // The base would answer the root item's data for an invalid index.
  if (!index.isValid())
    return QVariant();
  // The base reads the item without creating one for an empty cell (itemFromIndex would).
  return QStandardItemModel::data(index, role);
}

bool KVItemModel::parseSpan(const QString& text, int* rows, int* columns) {
  const QStringList halves = text.split(QLatin1Char(';'));
  if (halves.size() != 2)
    return false;
  const QStringList block = halves.at(1).split(QLatin1Char(':'));
  if (block.size() != 2)
    return false;
  bool okRows = false, okColumns = false;
  const int r = block.at(0).trimmed().toInt(&okRows);
  const int c = block.at(1).trimmed().toInt(&okColumns);
  if (!okRows || !okColumns || r < 1 || c < 1)
    return false;
  *rows = r;
  *columns = c;
  return true;
}
