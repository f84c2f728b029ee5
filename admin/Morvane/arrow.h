#pragma once

// A connection of the scheme diagram: from the server that sends (start) to the server it sends
// to (end), drawn between the two outlines with a filled head at the end and a white head at the
// start. Arrows lie behind the servers (z -1000) and are not movable.

#include <QColor>
#include <QGraphicsLineItem>
#include <QPolygonF>

class DiagramItem;
class QMenu;

class Arrow : public QGraphicsLineItem
{
public:
    enum { Type = UserType + 4 };

    Arrow(DiagramItem* startItem, DiagramItem* endItem, QMenu* contextMenu, QGraphicsItem* parent = nullptr);
    ~Arrow() override;

    // The line between the two items' origins.
    void updatePosition();

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    int type() const override { return Type; }

    DiagramItem* startItem = nullptr; // not owned
    DiagramItem* endItem = nullptr;   // not owned
    QMenu* contextMenu = nullptr;     // not owned
    QColor color;
    QPolygonF arrowHead;

    // Where the line from a to b leaves the outline (polygon points shifted by offset); (0, 0)
    // when it crosses no edge.
    static QPointF clipPoint(const QPolygonF& outline, const QPointF& offset, const QLineF& line);
    // The head polygon at tip for the direction angle a (radians, as the painter computes it).
    static QPolygonF headAt(const QPointF& tip, double a);
    // The direction angle of the drawn line from e to s.
    static double direction(const QLineF& drawn);

protected:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
};
