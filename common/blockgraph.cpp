#include "common/blockgraph.h"

#include <QIcon>
#include <QIODevice>
#include <QStandardItem>

const char* AbsGraphObject::typeNames[15] = {"Abstract", "Text",  "IconText", "Line",     "Polygone",
                                             "Circle",   "Rectangle", "Ellipse", "Block", "PolygoneX",
                                             "Group",    "Image", "RichText", "Callout",  "BigArrow"};

void AbsGraphObject::prepareMainItem(QStandardItem* item)
{
    if (!item)
        return;
    item->setText(name);
    item->setIcon(QIcon());
}

int AbsGraphObject::preparePropsTable(QTableView*, int row)
{
    return row;
}

void AbsGraphObject::changeProperty(const QModelIndex&, const QVariant&) {}

void AbsGraphObject::getCoordsMinMax(int&, int&, int&, int&) {}

bool AbsGraphObject::completed()
{
    return false;
}

bool AbsGraphObject::isContains(QList<MapQt::MapPrimitive*>*)
{
    return false;
}

void BlockGraphObject::clearItems()
{
    if (items) {
        for (int i = 0; i < count; ++i)
            delete items[i];
        delete[] items;
    }
    items = nullptr;
    count = 0;
}

QDataStream& operator<<(QDataStream& out, BlockGraphObject* block)
{
    if (!block)
        return out;
    if (block->version == 1 || block->version == 2)
        block->version += 2;
    out << block->version << block->id << block->count << block->x1 << block->y1 << block->x2 << block->y2
        << block->color1 << block->color2 << block->param;
    for (int i = 0; i < block->count; ++i) {
        const AbsGraphObject* item = block->items ? block->items[i] : nullptr;
        if (!item) {
            // A hole in the array still takes its place, as an empty item.
            AbsGraphObject empty;
            out << empty.type << empty.id << empty.name << empty.points << quint32(0);
            continue;
        }
        out << item->type << item->id << item->name << item->points;
        out << quint32(item->props.size());
        for (auto it = item->props.constBegin(); it != item->props.constEnd(); ++it)
            out << it.key() << it.value();
    }
    return out;
}

namespace {

// The smallest stream form of an item: type, id, null name, empty points, empty properties.
constexpr qint64 kMinItemBytes = 4 + 8 + 4 + 4 + 4;

// A point list without trusting its count for the allocation.
void readPoints(QDataStream& in, QList<QPoint>& points)
{
    points.clear();
    quint32 n = 0;
    in >> n;
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok && !in.atEnd(); ++i) {
        qint32 x = 0, y = 0;
        in >> x >> y;
        if (in.status() == QDataStream::Ok)
            points.append(QPoint(x, y));
    }
    if (points.size() < int(n) && in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadPastEnd);
}

} // namespace

QDataStream& operator>>(QDataStream& in, BlockGraphObject* block)
{
    if (!block)
        return in;
    block->clearItems();
    qint32 count = 0;
    in >> block->version >> block->id >> count >> block->x1 >> block->y1 >> block->x2 >> block->y2 >> block->color1
        >> block->color2;
    switch (block->version) {
    case 1: block->param = 3; break;
    case 2: block->param = 0; break;
    case 3:
    case 4: in >> block->param; break;
    default: break;
    }
    if (in.status() != QDataStream::Ok)
        count = 0;
    // The declared count is bounded by what the rest of the stream can hold.
    qint64 room = count > 0 ? count : 0;
    if (QIODevice* dev = in.device(); dev && !dev->isSequential())
        room = qMin(room, dev->bytesAvailable() / kMinItemBytes + 1);
    else
        room = qMin<qint64>(room, 1 << 20);
    block->items = new AbsGraphObject*[room > 0 ? room : 1];
    int read = 0;
    while (!in.atEnd() && read < room) {
        auto* item = new AbsGraphObject;
        in >> item->type >> item->id >> item->name;
        readPoints(in, item->points);
        in >> item->props;
        block->items[read++] = item;
        if (in.status() != QDataStream::Ok)
            break;
    }
    block->count = read;
    return in;
}
