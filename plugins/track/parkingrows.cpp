#include "plugins/track/parkingrows.h"

#include "plugins/track/traceviewer.h"

#include <QDateTime>
#include <QStandardItem>
#include <QStandardItemModel>

#include <limits>

QString ParkingRows::durationText(qint64 seconds)
{
    const qint64 d = qMax<qint64>(0, seconds);
    QString text;
    if (d > 86399)
        text = tr("%0d ").arg(d / 86400);
    const QLatin1Char zero('0');
    return text + QStringLiteral("%3:%2:%1 ")
                      .arg(d % 60, 2, 10, zero)
                      .arg((d / 60) % 60, 2, 10, zero)
                      .arg((d / 3600) % 24, 2, 10, zero);
}

QStandardItem* ParkingRows::startCell(const PlayData& point, bool userCheckable, bool checked)
{
    auto* cell = new QStandardItem(
        QDateTime::fromSecsSinceEpoch(qint64(point.time)).toString(QStringLiteral("hh:mm:ss dd.MM.yyyy")));
    cell->setData(uint(point.time), TraceViewer::RoleTime);
    cell->setFlags(userCheckable ? cell->flags() | Qt::ItemIsUserCheckable : cell->flags() & ~Qt::ItemIsUserCheckable);
    cell->setData(checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    return cell;
}

QStandardItem* ParkingRows::durationCell(const PlayData& point, qint64 duration, bool viewFlag)
{
    auto* cell = new QStandardItem(durationText(duration));
    cell->setData(quint32(point.x), TraceViewer::RoleX);
    cell->setData(quint32(point.y), TraceViewer::RoleY);
    const qint64 seconds = qBound<qint64>(0, duration, std::numeric_limits<int>::max());
    cell->setData(int(seconds), TraceViewer::RoleLength);
    cell->setData(viewFlag, TraceViewer::RoleMenu);
    return cell;
}

void ParkingRows::insertRoute(QStandardItemModel* model, const PlayData& point, uint duration)
{
    if (!model)
        return;
    QStandardItem* start = startCell(point, true, false);
    auto* object = new QStandardItem(QString::number(quint32(point.objectId)));
    object->setData(quint32(point.objectId), TraceViewer::RoleObject);
    model->insertRow(0, {start, object, durationCell(point, qint64(duration), false)});
}

void ParkingRows::insertPlayer(QStandardItemModel* model, const PlayData& point, qint64 duration, bool computed,
                               QStandardItem* objectCell)
{
    if (!model) {
        delete objectCell;
        return;
    }
    QStandardItem* start = startCell(point, !computed, computed);
    if (!objectCell) {
        objectCell = new QStandardItem(QString::number(point.objectId));
        objectCell->setData(point.objectId, TraceViewer::RoleObject);
    }
    model->insertRow(0, {start, objectCell, durationCell(point, duration, computed)});
}
