/*
 * Handles editing of objects with many nodes: inserting, moving one node or a range, previewing
 * the change and finding the node or edge that was hit. The subclass decides through correctPos
 * how an index beyond the ends is treated, and walk and the preview build on that. Committed
 * changes alter points and end in review(), while showMovingNodes fills only moveTrace and leaves
 * points alone.
 */
#include "plugins/operative/graphics/graphoblinebase.h"

GraphObLineBase::GraphObLineBase(GraphObData* data, QObject* parent) : GraphObject(data, parent)
{
    edgeTrace.pen = new QPen(Qt::blue, 3);
    edgeTrace.style = 0;
    moveTrace.pen = new QPen(Qt::green, 3);
    moveTrace.style = 0;
}

GraphObLineBase::~GraphObLineBase()
{
    takeOffMaps();
    // The edge trace only borrows the node array.
    edgeTrace.points = nullptr;
    edgeTrace.count = 0;
}

QList<MapQt::MapPrimitive*> GraphObLineBase::ownPrimitives()
{
    return GraphObject::ownPrimitives() << &edgeTrace << &moveTrace;
}

void GraphObLineBase::returnEditPrimitivies(MapQt::MapObject* mo)
{
    if (!mo)
        return;
    GraphObject::returnEditPrimitivies(mo);
    attach(mo, &edgeTrace, true);
    // Putting each at the front gives the edit list the order moving, edge, node, at positions 0,
    // 1 and 2.
    attach(mo, &moveTrace, true);
    review();
}

void GraphObLineBase::insNode(int index, const QPoint& point)
{
    if (index >= 0 && index <= points.size())
        points.insert(index, point);
    review();
}

// Follows correctPos, so the range can wrap: in a ring of 5 nodes, 3 to 1 gives 3, 4, 0, 1.
QList<int> GraphObLineBase::walk(int from, int to)
{
    const int n = points.size();
    QList<int> out;
    if (from < 0 || from >= n || to < 0 || to >= n)
        return out;
    // At most n steps: a range never visits a node twice, whatever correctPos answers.
    int i = from;
    for (int step = 0; step < n; ++step) {
        out.append(i);
        if (i == to)
            break;
        i = correctPos(i + 1);
    }
    return out;
}

void GraphObLineBase::movNode(int from, int to, const QPoint& delta)
{
    // A negative end means that a single node moves.
    if (to < 0) {
        if (from >= 0 && from < points.size())
            points[from] += delta;
    } else {
        for (int i : walk(from, to))
            points[i] += delta;
    }
    review();
}

void GraphObLineBase::clearMoving()
{
    // The buffer is kept, so moveCapacity stays true and the next preview can reuse it.
    moveTrace.count = 0;
}

void GraphObLineBase::showMovingNodes(int from, int to, const QPoint& point)
{
    const int n = points.size();
    if (from < 0 || from >= n || point == QPoint(0, 0) || n == 0) {
        clearMoving();
        return;
    }
    QVector<QPoint> preview;
    // Preview of an insertion: here point is the new node's position, drawn between node from and
    // its successor. In the range case below it is an offset added to each node.
    if (to < 0) {
        preview << points[correctPos(from)] << point << points[correctPos(from + 1)];
    } else {
        const QList<int> range = walk(from, to);
        if (range.isEmpty()) {
            clearMoving();
            return;
        }
        // Unmoved neighbours show how the range stays connected. At the end of a line correctPos
        // returns the end itself, so no neighbour is added there.
        const int before = correctPos(from - 1);
        const int after = correctPos(to + 1);
        if (before != from)
            preview << points[before];
        for (int i : range)
            preview << points[i] + point;
        if (after != to)
            preview << points[after];
    }
    // The array only grows; a shorter preview reuses it with a smaller count.
    if (preview.size() > moveCapacity) {
        delete[] moveTrace.points;
        moveTrace.points = new QPoint[preview.size()];
        moveCapacity = preview.size();
    }
    for (int i = 0; i < preview.size(); ++i)
        moveTrace.points[i] = preview[i];
    moveTrace.count = preview.size();
}

bool GraphObLineBase::findCorner(QList<MapPrimitiveRib>* hits, int& a, int& b, int key)
{
    // Nodes come before edges, so a hit list holding both picks the node. A node hit returns a
    // equal to b, an edge hit its two ends.
    if (GraphObject::findCorner(hits, a, b, key))
        return true;
    a = b = -1;
    const int pos = editPosition(&edgeTrace);
    if (!hits || pos < 0)
        return false;
    for (const MapPrimitiveRib& rib : qAsConst(*hits)) {
        if (rib.layer != key || rib.primitive != pos)
            continue;
        const int i = pointIndex(QPoint(rib.x1, rib.y1));
        const int j = pointIndex(QPoint(rib.x2, rib.y2));
        if (i >= 0 && j >= 0) {
            a = i;
            b = j;
            return true;
        }
    }
    return false;
}
