/*
 * Each command here is one reversible edit of the diagram, carried out by redo and taken back by
 * undo. QUndoStack runs redo as soon as a command is pushed, so adding or removing an item or
 * arrow happens on the push itself. Moves and resizes are different: their constructors read the
 * final state from the item, so the change must be made before the command is created. Commands
 * that add or remove hand their item to the scene's keep first, because undo and redo go on using
 * the pointer while the item is out of the scene.
 */
#include "admin/Morvane/undocommands.h"

#include "admin/Morvane/arrow.h"
#include "admin/Morvane/diagramitem.h"
#include "admin/Morvane/diagramscene.h"

#include <QCoreApplication>

namespace {
QRect wholeRect(const QRectF& box)
{
    return QRect(qRound(box.x()), qRound(box.y()), qRound(box.width()), qRound(box.height()));
}

// The lookup uses the context "QObject", so the translations must hold these texts under it; a
// text that is not found there comes back as written.
QString commandText(const char* source)
{
    return QCoreApplication::translate("QObject", source);
}

// Adding what is already there, or taking out what is not, leaves the scene as it is.
void enter(DiagramScene* scene, QGraphicsItem* item)
{
    if (item->scene() != scene)
        scene->addItem(item);
}

void leave(DiagramScene* scene, QGraphicsItem* item)
{
    if (item->scene() == scene)
        scene->removeItem(item);
}
} // namespace

AddDiagramItemCommand::AddDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QUndoCommand* parent)
    : QUndoCommand(parent)
    , scene(scene)
    , item(item)
{
    scene->keep(item);
}

void AddDiagramItemCommand::undo()
{
    leave(scene, item);
}

// The text is set on each redo and so takes the name the item has at that moment.
void AddDiagramItemCommand::redo()
{
    enter(scene, item);
    setText(commandText("Add %1").arg(item->name));
}

RemoveDiagramItemCommand::RemoveDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QUndoCommand* parent)
    : QUndoCommand(parent)
    , scene(scene)
    , item(item)
{
    scene->keep(item);
}

void RemoveDiagramItemCommand::undo()
{
    enter(scene, item);
}

void RemoveDiagramItemCommand::redo()
{
    item->removeArrows();
    leave(scene, item);
    setText(commandText("Remove %1").arg(item->name));
}

// While these commands have the arrow in the scene, it is also registered at both end items: redo
// registers it before it enters, and undo takes it out before the ends drop it.
AddArrowCommand::AddArrowCommand(DiagramScene* scene, Arrow* arrow, QUndoCommand* parent)
    : QUndoCommand(parent)
    , scene(scene)
    , arrow(arrow)
{
    scene->keep(arrow);
}

void AddArrowCommand::undo()
{
    leave(scene, arrow);
    arrow->startItem->removeArrow(arrow);
    arrow->endItem->removeArrow(arrow);
}

void AddArrowCommand::redo()
{
    arrow->startItem->addStartArrow(arrow);
    arrow->endItem->addEndArrow(arrow);
    enter(scene, arrow);
    // Both names go into one arg call, so a "%2" inside the first name is not mistaken for a
    // placeholder.
    setText(commandText("Add arrow: %1 - %2").arg(arrow->startItem->name, arrow->endItem->name));
}

RemoveArrowCommand::RemoveArrowCommand(DiagramScene* scene, Arrow* arrow, QUndoCommand* parent)
    : QUndoCommand(parent)
    , scene(scene)
    , arrow(arrow)
{
    scene->keep(arrow);
}

// Reverses redo step by step; the position is updated last, once the arrow is back at both ends
// and in the scene.
void RemoveArrowCommand::undo()
{
    arrow->startItem->addStartArrow(arrow);
    arrow->endItem->addEndArrow(arrow);
    enter(scene, arrow);
    arrow->updatePosition();
}

void RemoveArrowCommand::redo()
{
    leave(scene, arrow);
    arrow->startItem->removeArrow(arrow);
    arrow->endItem->removeArrow(arrow);
    setText(commandText("Remove arrow: %1 - %2").arg(arrow->startItem->name, arrow->endItem->name));
}

MoveDiagramItemCommand::MoveDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QPointF oldPos,
                                               QUndoCommand* parent)
    : QUndoCommand(parent)
    , newPos(item->pos())
    , scene(scene)
    , item(item)
    , oldPos(oldPos)
{
    setText(commandText("Move %1").arg(item->name));
}

void MoveDiagramItemCommand::undo()
{
    item->setPos(oldPos);
}

void MoveDiagramItemCommand::redo()
{
    // On the push the item normally stands at newPos already, so nothing is set; only a redo after
    // an undo moves it.
    const QPointF at = item->pos();
    if (qAbs(at.x() - newPos.x()) > 1e-12 || qAbs(at.y() - newPos.y()) > 1e-12)
        item->setPos(newPos);
}

// Takes over the later target and keeps its own oldPos. Moves from (0,0) to (10,0) and on to
// (25,0) become one entry: undo goes back to (0,0), redo to (25,0). Returning true makes the stack
// discard the newer command.
bool MoveDiagramItemCommand::mergeWith(const QUndoCommand* other)
{
    if (other->id() != Id)
        return false;
    // The cast relies on the id check above.
    const auto* move = static_cast<const MoveDiagramItemCommand*>(other);
    if (move->item != item)
        return false;
    newPos = move->newPos;
    return true;
}

ResizeDiagramItemCommand::ResizeDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QRectF oldRect,
                                                   QUndoCommand* parent)
    : QUndoCommand(parent)
    , newRect(item->polygon().boundingRect())
    , scene(scene)
    , item(item)
    , oldRect(oldRect)
{
    setText(commandText("Resize %1").arg(item->name));
}

void ResizeDiagramItemCommand::undo()
{
    item->CreatePolygon(wholeRect(oldRect));
}

// Unlike a move, this rebuilds the polygon on every call, the one on the push included.
void ResizeDiagramItemCommand::redo()
{
    item->CreatePolygon(wholeRect(newRect));
}

bool ResizeDiagramItemCommand::mergeWith(const QUndoCommand* other)
{
    if (other->id() != Id)
        return false;
    const auto* resize = static_cast<const ResizeDiagramItemCommand*>(other);
    if (resize->item != item)
        return false;
    // oldRect stays as it was, so one undo takes back the whole run of resizes.
    newRect = resize->newRect;
    return true;
}
