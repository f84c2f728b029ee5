/*
 * Draws a server of the scheme as a rectangle or ellipse and keeps the arrows that start and end
 * at it. The polygon made by CreatePolygon is the one source of its geometry: the outline, the
 * resize handle, the painted frames and the arrows' clipping all derive from it. When the item
 * moves, itemChange has each attached arrow recompute its line. Removing arrows detaches them from
 * both ends and goes through the scene's undo stack.
 */
#include "admin/Morvane/diagramitem.h"

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramscene.h"
#include "admin/Morvane/serverplugin.h"
#include "admin/Morvane/undocommands.h"

#include <QGraphicsScene>
#include <QGraphicsSceneContextMenuEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QUndoStack>

DiagramItem::DiagramItem(ServerPlugin* plugin, QGraphicsItem* parent)
    : QGraphicsPolygonItem(parent)
    , plugin(plugin)
{
    // Centred on the item's origin, the point the arrows aim at. CreatePolygon reads plugin, which
    // the initializer list has already set.
    CreatePolygon(QRect(-50, -20, 100, 40));
    // Without geometry notices itemChange never hears of moves and the arrows stay behind.
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
}

DiagramItem::~DiagramItem()
{
    // The item owns its menu, whereas an Arrow only borrows the one it is given.
    delete contextMenu;
}

void DiagramItem::CreatePolygon(QRect r)
{
    // QRect::right() is left + width - 1, hence the + 1: for the default rectangle 49 + 50 + 1
    // gives back the width of 100.
    const QRectF box(r.left(), r.top(), r.right() - r.left() + 1, r.bottom() - r.top() + 1);
    QPainterPath path;
    if (plugin && plugin->shapeKind == 1)
        path.addEllipse(box);
    else
        path.addRect(box);
    setPolygon(path.toFillPolygon(QTransform()));
}

QRect DiagramItem::outlineRect() const
{
    const QRectF b = polygon().boundingRect();
    return QRect(qRound(b.x()), qRound(b.y()), qRound(b.width()), qRound(b.height()));
}

QRect DiagramItem::resizeHandle() const
{
    const QRectF b = polygon().boundingRect();
    const int right = qRound(b.x() + b.width());
    const int bottom = qRound(b.y() + b.height());
    // For the default outline the corners are (44, 14) and (50, 20). A QRect made from two points
    // includes both, so the handle is 7 by 7.
    return QRect(QPoint(right - 6, bottom - 6), QPoint(right, bottom));
}

void DiagramItem::addStartArrow(Arrow* arrow)
{
    startArrows.append(arrow);
}

void DiagramItem::addEndArrow(Arrow* arrow)
{
    endArrows.append(arrow);
}

void DiagramItem::removeArrow(Arrow* arrow)
{
    // removeOne does nothing when the arrow is not in the list, so the caller need not know which
    // end this item is.
    startArrows.removeOne(arrow);
    endArrows.removeOne(arrow);
}

void DiagramItem::removeArrows()
{
    auto* diagram = qobject_cast<DiagramScene*>(QGraphicsItem::scene());
    // Copies, because removeArrow below shortens the member lists during the loop.
    const QList<Arrow*> starting = startArrows;
    const QList<Arrow*> ending = endArrows;
    for (const QList<Arrow*>* list : {&starting, &ending}) {
        for (Arrow* arrow : *list) {
            // Both ends let go before the command is pushed, since QUndoStack::push runs the
            // command's redo at once. Outside a DiagramScene the arrow is only detached.
            arrow->startItem->removeArrow(arrow);
            arrow->endItem->removeArrow(arrow);
            if (diagram)
                diagram->undoStack()->push(new RemoveArrowCommand(diagram, arrow));
        }
    }
}

void DiagramItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    Q_UNUSED(option)
    Q_UNUSED(widget)
    const QRect box = outlineRect();
    painter->setPen(QPen(Qt::black, 0));

    QColor colour = plugin ? plugin->color : QColor(Qt::gray);
    colour.setAlpha(160);
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, colour.darker(150));
    gradient.setColorAt(0.5, colour.lighter(200));
    gradient.setColorAt(1, colour.darker(150));
    painter->setBrush(gradient);
    painter->drawPolygon(polygon(), Qt::OddEvenFill);

    // A stopped server shows the yellow frame whatever its answering flag says. The last pen set
    // also colours the name below: black for an answering server, yellow for a stopped one, red
    // for a selected one.
    if (!running) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(Qt::yellow), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(box);
    } else if (!answering) {
        // Running but silent on the bus: a frame as thick as the stopped one, in a colour of its own.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(notAnsweringColour()), 4, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(box);
    }
    if (isSelected()) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(Qt::red), 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(box);
        const QRect grip = resizeHandle();
        // An outline drawn with size 6 covers 7 pixels each way, the same area as the handle.
        painter->drawRect(QRect(grip.left(), grip.top(), 6, 6));
    }
    const QRect textBox = box.translated(2, 2);
    if (!running && !isSelected()) {
        // Yellow on the light middle of the fill needs a dark edge to be read.
        const QPen yellow = painter->pen();
        // A dark copy one unit down and right goes first, then the yellow text over it.
        painter->setPen(QColor(60, 60, 60));
        painter->drawText(textBox.translated(1, 1), Qt::AlignCenter, name);
        painter->setPen(yellow);
    }
    painter->drawText(textBox, Qt::AlignCenter, name);
}

void DiagramItem::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    if (QGraphicsScene* s = QGraphicsItem::scene())
        s->clearSelection();
    setSelected(true);
    if (contextMenu)
        contextMenu->exec(event->screenPos());
}

QVariant DiagramItem::itemChange(GraphicsItemChange change, const QVariant& value)
{
    // After the move, not before it: the arrows take the item's new position.
    if (change == ItemPositionHasChanged) {
        // The lists are copied so that the loops do not depend on the members staying unchanged
        // during the updates.
        const QList<Arrow*> starting = startArrows;
        const QList<Arrow*> ending = endArrows;
        for (Arrow* arrow : starting)
            arrow->updatePosition();
        for (Arrow* arrow : ending)
            arrow->updatePosition();
    }
    update();
    // Returned as it came, so the item never alters or refuses a proposed change.
    return value;
}
