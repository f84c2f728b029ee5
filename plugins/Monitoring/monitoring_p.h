#pragma once

// Monitoring's helpers shared by its monitoring_*.cpp files: the item roles of the objects model,
// the stream version of the server answers and the state colour keys.

#include <QDataStream>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QStandardItem>
#include <QString>

namespace MonitoringDetail {

constexpr int RoleRecord = Qt::UserRole + 1;
constexpr int RoleMarker = Qt::UserRole + 2;
// How long one turn shows pending rows before it lets the GUI run (short: a turn of the link's
// frames may come in the same pass of the event loop).
constexpr int RowTickBudgetMs = 8;

inline QDataStream& v11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

template <typename T>
T* fromRole(const QModelIndex& index, int role)
{
    return reinterpret_cast<T*>(quintptr(index.data(role).toULongLong()));
}

template <typename T>
T* fromRole(const QStandardItem* item, int role)
{
    return reinterpret_cast<T*>(quintptr(item->data(role).toULongLong()));
}

// State colour keys with their defaults, in the file's order.
const QList<QPair<QString, QString>>& colourKeys();

} // namespace MonitoringDetail
