// The result table model: see kvitemmodel.h.
#include "plugins/Report/views/kvitemmodel.h"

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
  // The base reads the item without creating one for an empty cell (itemFromIndex would).
  return QStandardItemModel::data(index, role);
}
