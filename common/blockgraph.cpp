#include "common/blockgraph.h"

#include <QBrush>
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

// Bytes left in a stream over a random-access device; -1 when that cannot be known.
qint64 bytesLeft(QDataStream& in)
{
    QIODevice* d = in.device();
    return d && !d->isSequential() ? d->bytesAvailable() : -1;
}

bool corrupt(QDataStream& in)
{
    in.setStatus(QDataStream::ReadCorruptData);
    return false;
}

// A count that `least` bytes each of what is left can hold.
bool countFits(QDataStream& in, quint32 n, qint64 least)
{
    const qint64 left = bytesLeft(in);
    return in.status() == QDataStream::Ok && (left < 0 || qint64(n) <= left / least);
}

// The stream's type id as this toolkit numbers it (an older stream numbered some types apart).
int variantType(QDataStream& in, quint32 id)
{
    if (in.version() >= QDataStream::Qt_5_0)
        return int(id);
    if (id == 127)
        return QMetaType::User;
    if (id >= 128)
        return int(id - 97);
    if (id == 75)
        return QMetaType::QSizePolicy;
    if (id > 75 && id <= 86)
        return int(id - 1);
    return int(id);
}

bool readValue(QDataStream& in, QVariant& v, int depth);

template <class Map>
bool readMap(QDataStream& in, Map& m, int depth)
{
    quint32 n = 0;
    in >> n;
    if (!countFits(in, n, 4 + 5))
        return corrupt(in);
    for (quint32 i = 0; i < n; ++i) {
        QString k;
        QVariant value;
        in >> k;
        if (!readValue(in, value, depth + 1) || in.status() != QDataStream::Ok) {
            m.clear();
            return false;
        }
        m.insert(k, value); // keys written from a map are unique
    }
    return true;
}

template <class T>
bool readList(QDataStream& in, QList<T>& l, qint64 least)
{
    quint32 n = 0;
    in >> n;
    if (!countFits(in, n, least))
        return corrupt(in);
    for (quint32 i = 0; i < n && in.status() == QDataStream::Ok; ++i) {
        T t;
        in >> t;
        l.append(t);
    }
    return in.status() == QDataStream::Ok;
}

// A property value. The toolkit's reader reserves whatever count a list, a vector or a gradient
// declares, so one damaged count asked for gigabytes: lists and maps are read here with their
// counts checked against the bytes left, and the vectors inside polygons and brushes are checked
// before the toolkit reads them. Anything else is the toolkit's.
bool readValue(QDataStream& in, QVariant& v, int depth)
{
    QIODevice* d = in.device();
    if (!d || d->isSequential())
        return (in >> v).status() == QDataStream::Ok;
    if (depth > 32)
        return corrupt(in);
    const qint64 start = d->pos();
    quint32 id = 0;
    qint8 isNull = 0;
    in >> id;
    if (in.version() >= QDataStream::Qt_4_2)
        in >> isNull;
    if (in.status() != QDataStream::Ok)
        return false;
    const int type = variantType(in, id);
    switch (type) {
    case QMetaType::QVariantList: {
        QVariantList l;
        quint32 n = 0;
        in >> n;
        if (!countFits(in, n, 5))
            return corrupt(in);
        for (quint32 i = 0; i < n; ++i) {
            QVariant e;
            if (!readValue(in, e, depth + 1))
                return false;
            l.append(e);
        }
        v = l;
        return true;
    }
    case QMetaType::QStringList: {
        QStringList l;
        if (!readList(in, l, 4))
            return false;
        v = l;
        return true;
    }
    case QMetaType::QByteArrayList: {
        QByteArrayList l;
        if (!readList(in, l, 4))
            return false;
        v = QVariant::fromValue(l);
        return true;
    }
    case QMetaType::QVariantMap: {
        QVariantMap m;
        if (!readMap(in, m, depth))
            return false;
        v = m;
        return true;
    }
    case QMetaType::QVariantHash: {
        QVariantHash m;
        if (!readMap(in, m, depth))
            return false;
        v = m;
        return true;
    }
    case QMetaType::QPolygon:
    case QMetaType::QPolygonF: {
        quint32 n = 0;
        in >> n;
        if (!countFits(in, n, type == QMetaType::QPolygon ? 8 : 16))
            return corrupt(in);
        break;
    }
    case QMetaType::QBrush: {
        // Style and colour, then for a gradient its kind, spread, coordinate and interpolation
        // modes (as far as the stream's version has them) before the stops.
        quint8 style = 0;
        in >> style;
        QColor colour;
        in >> colour;
        if (style >= Qt::LinearGradientPattern && style <= Qt::ConicalGradientPattern) {
            qint32 skip = 0;
            in >> skip;
            if (in.version() >= QDataStream::Qt_4_3)
                in >> skip >> skip;
            if (in.version() >= QDataStream::Qt_4_5)
                in >> skip;
            quint32 n = 0;
            in >> n;
            if (!countFits(in, n, 8 + 11))
                return corrupt(in);
        }
        break;
    }
    default:
        break;
    }
    d->seek(start);
    in.resetStatus();
    in >> v;
    return in.status() == QDataStream::Ok;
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
        quint32 props = 0;
        in >> props;
        if (!countFits(in, props, 4 + 5))
            corrupt(in);
        for (quint32 i = 0; i < props && in.status() == QDataStream::Ok; ++i) {
            QString k;
            QVariant value;
            in >> k;
            if (readValue(in, value, 0))
                item->props.insert(k, value);
        }
        if (in.status() != QDataStream::Ok)
            item->props.clear();
        block->items[read++] = item;
        if (in.status() != QDataStream::Ok)
            break;
    }
    block->count = read;
    return in;
}
