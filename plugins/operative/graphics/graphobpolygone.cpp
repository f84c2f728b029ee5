/*
 * Treats the nodes as a closed ring, both for editing and for the filled view. points stores each
 * corner once without repeating the first; review() and showhideViewPrimitivies add the closing
 * point to the arrays they build. correctPos wraps indexes around the ring, which lets the
 * inherited range and preview code cross from the last node to the first. The two colours live in
 * fields for drawing and in props for the record, and changeProperty updates both.
 */
#include "plugins/operative/graphics/graphobpolygone.h"

#include "plugins/operative/graphics/colordialogdelegate.h"
#include "plugins/operative/graphics/graphobprops.h"

#include <QCoreApplication>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

using namespace graphobprops;

ColorDialogDelegate* GraphObPolygone::colorDialog4Delegate = nullptr;
ColorDialogDelegate* GraphObPolygone::rgbaDialog4Delegate = nullptr;

GraphObPolygone::GraphObPolygone(GraphObData* data, QObject* parent) : GraphObLineBase(data, parent)
{
    type = Polygone;
    nameIfEmpty();
    color = colour(props, QStringLiteral("Color"));
    brushColor = colour(props, QStringLiteral("Brush"));
    viewPolygon.brush = new QBrush(brushColor, Qt::SolidPattern);
    viewPolygon.pen = new QPen(color, 3);
    // Both delegates are created together, so testing one is enough; all polygons share them.
    if (!colorDialog4Delegate) {
        colorDialog4Delegate = new ColorDialogDelegate(false);
        rgbaDialog4Delegate = new ColorDialogDelegate(true);
    }
}

GraphObPolygone::~GraphObPolygone()
{
    // Must run here, while viewPolygon still exists and ownPrimitives() still includes it.
    takeOffMaps();
}

QList<MapQt::MapPrimitive*> GraphObPolygone::ownPrimitives()
{
    return GraphObLineBase::ownPrimitives() << &viewPolygon;
}

// Wraps in both directions: with 5 nodes, -1 gives 4 and 7 gives 2. The remainder of a negative
// number is not positive in C++, hence the added n; the early return for an empty ring avoids
// dividing by zero.
int GraphObPolygone::correctPos(int index)
{
    const int n = points.size();
    if (n == 0)
        return 0;
    if (index < 0)
        return ((index % n) + n) % n;
    if (index < n)
        return index;
    return index % n;
}

void GraphObPolygone::review()
{
    const int n = points.size();
    delete[] nodeTrace.points;
    nodeTrace.points = nullptr;
    // Cleared together with the node trace, because it borrows the same array and would point at
    // freed memory if the ring is now empty.
    edgeTrace.points = nullptr;
    nodeTrace.count = edgeTrace.count = 0;
    if (n > 0) {
        // Three nodes A, B, C are stored as A, B, C, A, (0, 0). The node trace counts all 5
        // entries, the edge trace the first 4, so it gets the closing edge C-A but not the final
        // (0, 0).
        nodeTrace.points = new QPoint[n + 2];
        for (int i = 0; i < n; ++i)
            nodeTrace.points[i] = points[i];
        nodeTrace.points[n] = points[0];
        nodeTrace.points[n + 1] = QPoint(0, 0);
        nodeTrace.count = n + 2;
        edgeTrace.points = nodeTrace.points;
        edgeTrace.count = n + 1;
    }
    clearMoving();
}

void GraphObPolygone::showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode)
{
    if (!mo)
        return;
    detach(mo, &viewPolygon);
    if (mode == ShowHidden || points.isEmpty())
        return;
    QVector<QPoint> ring = points.toVector();
    ring.append(points.first());
    viewPolygon.setPoints(ring);
    delete viewPolygon.brush;
    // Only the fill takes the tint of the mode; the outline keeps its own colour.
    viewPolygon.brush = new QBrush(tinted(brushColor, mode), Qt::SolidPattern);
    delete viewPolygon.pen;
    viewPolygon.pen = new QPen(color, 3);
    attach(mo, &viewPolygon);
}

void GraphObPolygone::getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY)
{
    for (const QPoint& p : qAsConst(points)) {
        // Only widens the caller's values, so they need starting values, and an empty polygon
        // leaves them unchanged.
        minX = qMin(minX, p.x());
        minY = qMin(minY, p.y());
        maxX = qMax(maxX, p.x());
        maxY = qMax(maxY, p.y());
    }
}

void GraphObPolygone::buildPropsModel(QStandardItemModel* model)
{
    if (!model)
        return;
    buildNameRow(model);
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Color")), colourCell(color)});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Brush")), colourCell(brushColor)});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Comment")),
                      new QStandardItem(props.value(QStringLiteral("Comment")).toString())});
}

void GraphObPolygone::preparePropsTable(QTableView* view)
{
    if (!view)
        return;
    // Rows 1 and 2 are "Color" and "Brush" in buildPropsModel; the rows there, here and in
    // changeProperty must be changed together.
    view->setItemDelegateForRow(1, colorDialog4Delegate);
    view->setItemDelegateForRow(2, rgbaDialog4Delegate);
    buildPropsModel(qobject_cast<QStandardItemModel*>(view->model()));
}

void GraphObPolygone::changeProperty(const QModelIndex& index, const QVariant& value)
{
    switch (index.row()) {
    case 0: desc = value.toString(); break;
    case 1:
        color = value.value<QColor>();
        props.insert(QStringLiteral("Color"), value);
        break;
    case 2:
        brushColor = value.value<QColor>();
        props.insert(QStringLiteral("Brush"), value);
        break;
    case 3: props.insert(QStringLiteral("Comment"), value); break;
    default: break;
    }
}
