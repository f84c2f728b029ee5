#pragma once

// Block graph objects: a rectangle-bounded group of graphic objects of a map sign, stored as a
// byte array in the map database.

#include <QColor>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPoint>
#include <QString>
#include <QVariant>

class QStandardItem;
class QTableView;
namespace MapQt {
class MapPrimitive;
}

class AbsGraphObject
{
public:
    qint64 id = 0;
    qint32 type = 0;
    QString name;
    QList<QPoint> points;
    QMap<QString, QVariant> props;

    static const char* typeNames[15];

    AbsGraphObject() = default;
    virtual ~AbsGraphObject() = default;

    virtual void prepareMainItem(QStandardItem* item);
    // Fills property rows from `row` on; returns the row after the last one filled.
    virtual int preparePropsTable(QTableView* table, int row);
    virtual void changeProperty(const QModelIndex& index, const QVariant& value);
    virtual void getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY);
    virtual bool completed();
    virtual bool isContains(QList<MapQt::MapPrimitive*>* primitives);
};

struct BlockGraphObject
{
    qint32 version = 3; // 1 to 4
    qint64 id = 0;
    qint32 x1 = 0;
    qint32 y1 = 0;
    qint32 x2 = 0;
    qint32 y2 = 0;
    QColor color1;
    QColor color2;
    qint32 param = 0; // version 1 carries 3, version 2 carries 0
    qint32 count = 0;
    AbsGraphObject** items = nullptr; // `count` owned items

    BlockGraphObject() = default;
    BlockGraphObject(const BlockGraphObject&) = delete;
    BlockGraphObject& operator=(const BlockGraphObject&) = delete;
    ~BlockGraphObject() { clearItems(); }

    void clearItems();
};

// Versions 1 and 2 are written (and become) 3 and 4; properties go in ascending key order.
QDataStream& operator<<(QDataStream& out, BlockGraphObject* block);
// Reads as many items as the stream holds, up to the declared count; `count` becomes that number.
QDataStream& operator>>(QDataStream& in, BlockGraphObject* block);
