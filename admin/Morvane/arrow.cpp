/*
 * Draws a connection between two diagram items. When an item moves, updatePosition sets the line
 * from origin to origin; paint then cuts it back to the two outlines with clipPoint, takes its
 * angle from direction and builds both heads with headAt. Painting also stores the line and the
 * head that boundingRect and shape read. The item positions are used directly as the arrow's own
 * coordinates, so arrow and items must share one coordinate system, with the arrow left at its
 * origin.
 */
#include "admin/Morvane/arrow.h"

#include "admin/Morvane/diagramitem.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QtMath>

namespace {
// The drawing's own constants, kept as they were drawn (not 2 pi, pi and 2 pi / 5).
constexpr double Turn = 6.28;
constexpr double HalfTurn = 3.14;
constexpr double HeadAngle = 1.256;
constexpr double HeadSize = 20;
} // namespace

Arrow::Arrow(DiagramItem* startItem, DiagramItem* endItem, QMenu* contextMenu, QGraphicsItem* parent)
    : QGraphicsLineItem(parent)
    , startItem(startItem)
    , endItem(endItem)
    , contextMenu(contextMenu)
    , color(Qt::black)
{
    setFlag(ItemIsSelectable, true);
    setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

Arrow::~Arrow() = default;

void Arrow::updatePosition()
{
    setLine(QLineF(mapFromItem(startItem, 0, 0), mapFromItem(endItem, 0, 0)));
}

QRectF Arrow::boundingRect() const
{
    // With the pen 2 wide this is (2 + 20) / 2 = 11 units on each side. The rectangle is
    // normalized first because a line running left or up gives a negative size.
    const qreal extra = (pen().width() + 20) / 2;
    const QLineF l = line();
    return QRectF(l.p1(), QSizeF(l.p2().x() - l.p1().x(), l.p2().y() - l.p1().y()))
        .normalized()
        .adjusted(-extra, -extra, extra, extra);
}

QPainterPath Arrow::shape() const
{
    QPainterPath path = QGraphicsLineItem::shape();
    path.addPolygon(arrowHead);
    return path;
}

// Walks the outline edge by edge and returns the first crossing that lies within both segments.
// The edge from the last point back to the first is not tried, so the polygon must repeat its
// first point at the end, as a closed path does.
QPointF Arrow::clipPoint(const QPolygonF& outline, const QPointF& offset, const QLineF& line)
{
    if (outline.isEmpty())
        return QPointF();
    QPointF p = outline.first() + offset;
    for (int i = 1; i < outline.size(); ++i) {
        const QPointF q = outline.at(i) + offset;
        QPointF hit;
        if (QLineF(p, q).intersects(line, &hit) == QLineF::BoundedIntersection)
            return hit;
        p = q;
    }
    return QPointF();
}

double Arrow::direction(const QLineF& drawn)
{
    const double dx = drawn.p2().x() - drawn.p1().x();
    const double dy = drawn.p2().y() - drawn.p1().y();
    const double length = drawn.length();
    // Rounding can push the quotient just past 1, where acos gives NaN; a line of no length has no
    // quotient at all.
    double a = length > 0 ? std::acos(qBound(-1.0, dx / length, 1.0)) : 0;
    // y grows downwards, so angles run counter-clockwise on the screen: straight up gives about
    // 1.57, straight down about 6.28 - 1.57 = 4.71.
    if (dy >= 0)
        a = Turn - a;
    return a;
}

QPolygonF Arrow::headAt(const QPointF& tip, double a)
{
    QPolygonF head;
    // For a line running right from the tip, a is 6.28 and the two wings land near (+19, +6) and
    // (+19, -6), so the head opens along the line.
    head << tip << tip + QPointF(std::sin(a + HeadAngle) * HeadSize, std::cos(a + HeadAngle) * HeadSize)
         << tip + QPointF(std::sin(a + HalfTurn - HeadAngle) * HeadSize, std::cos(a + HalfTurn - HeadAngle) * HeadSize);
    return head;
}

void Arrow::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    if (!startItem || !endItem || startItem->collidesWithItem(endItem, Qt::IntersectsItemShape))
        return;
    QPen linePen = pen();
    linePen.setColor(color);
    painter->setPen(linePen);
    painter->setBrush(color);

    const QLineF centre(startItem->pos(), endItem->pos());
    const QPointF e = clipPoint(endItem->polygon(), endItem->pos(), centre);
    const QPointF s = clipPoint(startItem->polygon(), startItem->pos(), centre);
    // Stored from end to start, so the angle below points from the end item back along the line,
    // the way its head has to open.
    setLine(QLineF(e, s));

    const double a = direction(line());
    arrowHead = headAt(e, a);
    painter->drawLine(line());
    painter->drawPolygon(arrowHead, Qt::OddEvenFill);

    painter->setBrush(Qt::white);
    // Half a turn makes the head at the start open towards the end.
    arrowHead = headAt(s, a + HalfTurn);
    painter->drawPolygon(arrowHead, Qt::OddEvenFill);

    if (isSelected()) {
        painter->setPen(QPen(QBrush(color), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        QLineF moved = line();
        moved.translate(0, 4.0);
        painter->drawLine(moved);
        moved.translate(0, -8.0);
        painter->drawLine(moved);
    }
}

void Arrow::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // The menu opens with this arrow as the only selected item.
    if (QGraphicsScene* s = scene())
        s->clearSelection();
    setSelected(true);
    if (contextMenu)
        contextMenu->exec(event->screenPos());
}
