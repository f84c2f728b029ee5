/*
 * Keeps the link between graphic objects and the map objects that list their primitives, and
 * supplies single-point defaults for editing. attach records a link on both sides, the map object
 * in hosts and the graphic object in registry(), so either side can go first, through takeOffMaps
 * or releaseMapObject. An edit begins with returnEditPrimitivies, which empties the given map
 * object and lends it the node trace. Node changes alter points and then call review(), which is
 * left to the subclass. findCorner matches hits by position in that edit list, so the list's order
 * matters.
 */
#include "plugins/operative/graphics/graphobject.h"

#include "plugins/operative/graphics/graphobcircle.h"
#include "plugins/operative/graphics/graphobicontext.h"
#include "plugins/operative/graphics/graphobline.h"
#include "plugins/operative/graphics/graphobpolygone.h"

#include <QCoreApplication>
#include <QHash>
#include <QStandardItem>
#include <QStandardItemModel>

namespace {
// Which graphic objects have primitives on which map object, so that freeing either side can
// take the primitives off first.
QHash<MapQt::MapObject*, QSet<GraphObject*>>& registry()
{
    static QHash<MapQt::MapObject*, QSet<GraphObject*>> r;
    return r;
}

const char* const kTypeNames[6] = {
    QT_TRANSLATE_NOOP("GraphObject", "Abstract"), QT_TRANSLATE_NOOP("GraphObject", "Icon with text"),
    QT_TRANSLATE_NOOP("GraphObject", "Line"),     QT_TRANSLATE_NOOP("GraphObject", "Polygon"),
    QT_TRANSLATE_NOOP("GraphObject", "Circle"),   QT_TRANSLATE_NOOP("GraphObject", "Cone"),
};
} // namespace

// Holds the untranslated texts until init() replaces them. The order must match the record type
// numbers, which serve as the index.
QString GraphObject::typeNames[6] = {
    QString::fromLatin1(kTypeNames[0]), QString::fromLatin1(kTypeNames[1]), QString::fromLatin1(kTypeNames[2]),
    QString::fromLatin1(kTypeNames[3]), QString::fromLatin1(kTypeNames[4]), QString::fromLatin1(kTypeNames[5]),
};

GraphObject::GraphObject(GraphObData* data, QObject* parent) : QObject(parent)
{
    if (data) {
        id = data->id;
        type = data->type;
        desc = data->desc;
        points = data->points;
        props = data->props;
    }
    nodeTrace.pen = new QPen(Qt::red, 3);
    nodeTrace.style = 2;
}

// A virtual call in a destructor does not reach subclasses, so only the node trace is taken off
// here. A subclass with more primitives has to call takeOffMaps() in its own destructor, while
// they still exist.
GraphObject::~GraphObject()
{
    takeOffMaps();
}

GraphObject* GraphObject::create(GraphObData* data)
{
    if (!data)
        return nullptr;
    switch (data->type) {
    case IconText: return new GraphObIconText(data);
    case Line: return new GraphObLine(data);
    case Polygone: return new GraphObPolygone(data);
    case Circle: return new GraphObCircle(data);
    default: return nullptr;
    }
}

void GraphObject::init()
{
    for (int i = 0; i < 6; ++i)
        typeNames[i] = QCoreApplication::translate("GraphObject", kTypeNames[i]);
    GraphObIconText::init();
}

QString GraphObject::typeName(int t)
{
    return t >= 0 && t < 6 ? typeNames[t] : QString();
}

// Frees the old array, so a trace that shares it must be pointed at the new one straight
// afterwards. Three nodes give four entries, the last being (0, 0), and a count of 4.
unsigned GraphObject::rebuildNodes()
{
    const int n = points.size();
    delete[] nodeTrace.points;
    nodeTrace.points = new QPoint[n + 1];
    for (int i = 0; i < n; ++i)
        nodeTrace.points[i] = points[i];
    nodeTrace.points[n] = QPoint(0, 0);
    nodeTrace.count = n + 1;
    return unsigned(n + 1);
}

void GraphObject::takeOffMaps()
{
    const QList<MapQt::MapPrimitive*> own = ownPrimitives();
    for (MapQt::MapObject* mo : qAsConst(hosts)) {
        for (MapQt::MapPrimitive* p : own)
            mo->primitives.removeAll(p);
        auto it = registry().find(mo);
        if (it != registry().end()) {
            it->remove(this);
            if (it->isEmpty())
                registry().erase(it);
        }
    }
    // With hosts empty, the repeated calls from the base destructors find nothing left to do.
    hosts.clear();
    if (editObject) {
        editObject = nullptr;
        editList = nullptr;
    }
}

void GraphObject::releaseMapObject(MapQt::MapObject* mo)
{
    // Taking the whole entry out first leaves a separate set to loop over and no key behind for a
    // map object about to be freed.
    const QSet<GraphObject*> objects = registry().take(mo);
    for (GraphObject* go : objects) {
        for (MapQt::MapPrimitive* p : go->ownPrimitives())
            mo->primitives.removeAll(p);
        go->hosts.remove(mo);
        if (go->editObject == mo) {
            go->editObject = nullptr;
            go->editList = nullptr;
        }
    }
}

bool GraphObject::isOn(const MapQt::MapObject* mo) const
{
    if (!hosts.contains(const_cast<MapQt::MapObject*>(mo)))
        return false;
    for (MapQt::MapPrimitive* p : const_cast<GraphObject*>(this)->ownPrimitives())
        if (mo->primitives.contains(p))
            return true;
    return false;
}

QList<MapQt::MapPrimitive*> GraphObject::ownPrimitives()
{
    return {&nodeTrace};
}

void GraphObject::attach(MapQt::MapObject* mo, MapQt::MapPrimitive* p, bool front)
{
    if (!mo || !p)
        return;
    // Removing it first keeps p listed once: a repeated call moves it to the requested end instead
    // of adding a second entry that the map object would free again.
    mo->primitives.removeAll(p);
    if (front)
        mo->primitives.prepend(p);
    else
        mo->primitives.append(p);
    hosts.insert(mo);
    registry()[mo].insert(this);
}

void GraphObject::detach(MapQt::MapObject* mo, MapQt::MapPrimitive* p)
{
    if (!mo || !p)
        return;
    mo->primitives.removeAll(p);
    if (!hosts.contains(mo))
        return;
    // Another primitive may still be listed, such as the node trace when only the view is hidden,
    // and then mo must stay remembered.
    for (MapQt::MapPrimitive* q : ownPrimitives())
        if (mo->primitives.contains(q))
            return;
    hosts.remove(mo);
    auto it = registry().find(mo);
    if (it != registry().end()) {
        it->remove(this);
        if (it->isEmpty())
            registry().erase(it);
    }
}

int GraphObject::pointIndex(const QPoint& p) const
{
    return points.indexOf(p);
}

int GraphObject::editPosition(const MapQt::MapPrimitive* p) const
{
    return editList ? editList->indexOf(const_cast<MapQt::MapPrimitive*>(p)) : -1;
}

QString GraphObject::numberedName(int type, int number)
{
    return tr("[New %0 %1]").arg(typeName(type)).arg(number);
}

void GraphObject::nameIfEmpty()
{
    if (!desc.isEmpty())
        return;
    // Until the save a new object's id is provisional (not above 0): its name leaves it out, so the
    // name stored with the object stays right under the id the server gives it.
    desc = id > 0 ? tr("[New %0 %1]").arg(typeName(type)).arg(id) : tr("[New %0]").arg(typeName(type));
}

void GraphObject::returnEditPrimitivies(MapQt::MapObject* mo)
{
    if (!mo)
        return;
    // The list is emptied without freeing: everything in an edit object belongs to graphic objects.
    releaseMapObject(mo);
    mo->primitives.clear();
    // Set only after the release, which resets both fields if this object was already being edited
    // on mo.
    editObject = mo;
    editList = &mo->primitives;
    attach(mo, &nodeTrace);
}

void GraphObject::delNode(int index)
{
    if (index >= 0 && index < points.size())
        points.removeAt(index);
    review();
}

// The default object has a single node, so inserting replaces the whole list and the index is
// ignored.
void GraphObject::insNode(int, const QPoint& point)
{
    points = {point};
    review();
}

void GraphObject::movNode(int, int, const QPoint& delta)
{
    if (points.isEmpty()) {
        review();
        return;
    }
    // The sum replaces the old point: (10, 20) with a delta of (3, -5) becomes (13, 15).
    insNode(0, points[0] + delta);
}

void GraphObject::showMovingNodes(int, int, const QPoint&) {}

void GraphObject::prepareMainItem(QStandardItem* item)
{
    if (item)
        item->setText(desc);
}

void GraphObject::buildPropsModel(QStandardItemModel* model)
{
    buildNameRow(model);
}

void GraphObject::buildNameRow(QStandardItemModel* model)
{
    if (!model)
        return;
    // clear() also drops the columns and headers, so both are set again afterwards.
    model->clear();
    model->setColumnCount(2);
    model->setHorizontalHeaderLabels({tr("Param"), tr("Value")});
    auto* label = new QStandardItem(tr("Name"));
    label->setEditable(false);
    model->appendRow({label, new QStandardItem(desc)});
}

bool GraphObject::findCorner(QList<MapPrimitiveRib>* hits, int& a, int& b, int key)
{
    a = b = -1;
    const int pos = editPosition(&nodeTrace);
    if (!hits || pos < 0)
        return false;
    for (const MapPrimitiveRib& rib : qAsConst(*hits)) {
        if (rib.layer != key || rib.primitive != pos)
            continue;
        // Only the rib's first end is looked up, and of several nodes at the same point the lowest
        // index is returned.
        const int i = pointIndex(QPoint(rib.x1, rib.y1));
        if (i >= 0) {
            a = b = i;
            return true;
        }
    }
    return false;
}

int GraphObject::correctPos(int index)
{
    return index;
}

// Raises one channel to at least 192, cuts the other two to at most 31 and lifts alpha to at least
// 127, so even a transparent fill shows its state. Opaque cyan (0, 255, 255) in ShowRed becomes
// (192, 31, 31), still opaque.
QColor GraphObject::tinted(const QColor& fill, ShowMode mode)
{
    const int r = fill.red(), g = fill.green(), b = fill.blue(), al = fill.alpha();
    if (mode == ShowRed)
        return QColor(r | 0xC0, g & 0x1F, b & 0x1F, al | 0x7F);
    if (mode == ShowGreen)
        return QColor(r & 0x1F, g | 0xC0, b & 0x1F, al | 0x7F);
    return fill;
}
