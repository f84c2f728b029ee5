// The stored form of a column choice: see columnchoice.h.
#include "plugins/Report/forms/columnchoice.h"

#include <QDataStream>

namespace ColumnChoice {

QByteArray encode(const QMap<int, bool>& columns) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  s.setVersion(QDataStream::Qt_4_5);
  s << columns;
  return out;
}

bool decode(const QByteArray& value, QMap<int, bool>* columns) {
  columns->clear();
  if (value.isEmpty())
    return false;
  QDataStream s(value);
  s.setVersion(QDataStream::Qt_4_5);
  quint32 count = 0;
  s >> count;
  // The count never drives the loop past the bytes present: each entry needs five.
  for (quint32 i = 0; i < count && s.status() == QDataStream::Ok; ++i) {
    qint32 key = 0;
    bool shown = false;
    s >> key >> shown;
    if (s.status() == QDataStream::Ok)
      columns->insert(key, shown);
  }
  if (s.status() != QDataStream::Ok) {
    columns->clear();
    return false;
  }
  return true;
}

}  // namespace ColumnChoice
