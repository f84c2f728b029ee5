/*
 * Draws a line as the outline of a corridor around its nodes and lets its name, width, colour and
 * comment be edited in a table. For viewing, showhideViewPrimitivies computes the corridor afresh
 * from points and width. For editing, the inherited traces show the bare nodes and edges, which
 * review() rebuilds after a change. A changed property reaches the map only when the view is shown
 * again.
 */
#include "plugins/operative/graphics/graphobline.h"

#include "common/operative/geocalctools.h"
#include "plugins/operative/graphics/colordialogdelegate.h"
#include "plugins/operative/graphics/graphobprops.h"

#include <QCoreApplication>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTableView>

ColorDialogDelegate* GraphObLine::colorDialog4Delegate = nullptr;

using namespace graphobprops;

GraphObLine::GraphObLine(GraphObData* data, QObject* parent) : GraphObLineBase(data, parent)
{
    // Must come before nameIfEmpty(), which builds the name from the type.
    type = Line;
    nameIfEmpty();
    width = number(props, QStringLiteral("Width"), GeoCalcTools::kDefaultWidth);
    color = colour(props, QStringLiteral("Color"));
    viewTrace.pen = new QPen(color, 3);
    viewTrace.style = 0;
    // One delegate serves every line and is not tied to the lifetime of the object that happens to
    // create it.
    if (!colorDialog4Delegate)
        colorDialog4Delegate = new ColorDialogDelegate(false);
}

GraphObLine::~GraphObLine()
{
    // Has to run while viewTrace still exists, as the base destructors no longer see it.
    takeOffMaps();
}

QList<MapQt::MapPrimitive*> GraphObLine::ownPrimitives()
{
    return GraphObLineBase::ownPrimitives() << &viewTrace;
}

// Clamps to the ends: with 4 nodes, -1 gives 0 and 5 gives 3. Without nodes an index of 0 or more
// gives -1, so callers must check for an empty line first.
int GraphObLine::correctPos(int index)
{
    const int n = points.size();
    if (index < 0)
        return 0;
    if (index < n)
        return index;
    return n - 1;
}

QList<int> GraphObLine::walk(int from, int to)
{
    // A line has no wrap: the range runs between its two ends, whichever comes first.
    const int n = points.size();
    QList<int> out;
    if (from < 0 || from >= n || to < 0 || to >= n)
        return out;
    for (int i = qMin(from, to); i <= qMax(from, to); ++i)
        out.append(i);
    return out;
}

void GraphObLine::review()
{
    rebuildNodes();
    // Borrows the array just rebuilt, since the previous one is gone. For 3 nodes the node trace
    // counts 4 entries and the edge trace 3, which keeps the final (0, 0) from being joined as an
    // edge.
    edgeTrace.points = nodeTrace.points;
    edgeTrace.count = points.size();
    clearMoving();
}

void GraphObLine::showhideViewPrimitivies(MapQt::MapObject* mo, GraphObject::ShowMode mode)
{
    if (!mo)
        return;
    // Taken off first in every mode: hiding then needs no more, and showing puts it back with new
    // points and pen.
    detach(mo, &viewTrace);
    if (mode == ShowHidden || points.isEmpty())
        return;
    QList<QPoint> ring;
    GeoCalcTools::LineAsPolygon(&ring, points, width);
    viewTrace.setPoints(ring.toVector());
    delete viewTrace.pen;
    viewTrace.pen = new QPen(color, 3);
    attach(mo, &viewTrace);
}

void GraphObLine::getCoordsMinMax(int& minX, int& minY, int& maxX, int& maxY)
{
    QList<QPoint> ring;
    // The corridor is measured, not the nodes, so the width counts. The arguments are only
    // widened, so the caller must give them starting values.
    GeoCalcTools::LineAsPolygon(&ring, points, width);
    for (const QPoint& p : qAsConst(ring)) {
        minX = qMin(minX, p.x());
        minY = qMin(minY, p.y());
        maxX = qMax(maxX, p.x());
        maxY = qMax(maxY, p.y());
    }
}

void GraphObLine::buildPropsModel(QStandardItemModel* model)
{
    if (!model)
        return;
    buildNameRow(model);
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Width")), new QStandardItem(QString::number(width))});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Color")), colourCell(color)});
    model->appendRow({label(QCoreApplication::translate("GraphObject", "Comment")),
                      new QStandardItem(props.value(QStringLiteral("Comment")).toString())});
}

void GraphObLine::preparePropsTable(QTableView* view)
{
    if (!view)
        return;
    // Row 2 is "Color" in the order buildPropsModel appends: name, width, colour, comment.
    view->setItemDelegateForRow(2, colorDialog4Delegate);
    buildPropsModel(qobject_cast<QStandardItemModel*>(view->model()));
}

void GraphObLine::changeProperty(const QModelIndex& index, const QVariant& value)
{
    // The row numbers follow buildPropsModel. Width and colour go both to the field used for
    // drawing and to props, and the two must stay in step.
    switch (index.row()) {
    case 0: desc = value.toString(); break;
    case 1:
        width = value.toInt();
        props.insert(QStringLiteral("Width"), value);
        break;
    case 2:
        color = value.value<QColor>();
        props.insert(QStringLiteral("Color"), value);
        break;
    case 3: props.insert(QStringLiteral("Comment"), value); break;
    default: break;
    }
}
