/*
 * Turns map signals into node commands. Starting a mode first ends the previous one and then
 * connects the slots that mode needs. A click on primitives chooses a node (first and second
 * equal) or an edge (they differ), mouse moves show a preview, and right presses push commands on
 * the owner's undo stack. Commands find the object through its tree item, not through the current
 * row. The choice is dropped when the stack moves for a reason other than the editor's own push.
 */
#include "plugins/Layerstate/graphobeditor.h"

#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QUndoStack>

#include "plugins/Layerstate/delnodecommand.h"
#include "plugins/Layerstate/insertnodecommand.h"
#include "plugins/Layerstate/layerstate.h"
#include "plugins/Layerstate/movenodecommand.h"
#include "plugins/operative/graphics/graphobject.h"

namespace {
bool rightButton(const QMouseEvent* event)
{
    return event && event->button() == Qt::RightButton;
}
} // namespace

GraphObEditor::GraphObEditor(Layerstate* o) : owner(o)
{
    // The owner's undo stack must already exist when the editor is constructed.
    connect(owner->undo(), &QUndoStack::indexChanged, this, [this] {
        if (!pushing)
            forgetChoice();
    });
}

GraphObEditor::~GraphObEditor()
{
    finish();
}

GraphObject* GraphObEditor::setWorkGObj(GraphObject* object)
{
    // Runs while work is still the old object, so that its preview is the one cleared. It also
    // leaves no mode active: the caller has to start one for the new object.
    finish();
    GraphObject* old = work;
    work = object;
    // Another object: a gesture armed on the old one must not complete on it.
    if (old != object)
        armed = false;
    if (MapQt::MapObject* edit = owner->isBound() ? owner->mapObject0() : nullptr) {
        // The editing object shows the current object's nodes only.
        GraphObject::releaseMapObject(edit);
        edit->primitives.clear();
        if (work)
            work->returnEditPrimitivies(edit);
        repaint();
    }
    return old;
}

// Ends the mode, its connections and the choice. It touches the work object, so that object must
// still be alive; owners release it with setWorkGObj(nullptr) before destroying it.
void GraphObEditor::finish()
{
    if (work)
        work->showMovingNodes(-1, -1, QPoint(0, 0));
    for (const QMetaObject::Connection& c : qAsConst(connections))
        disconnect(c);
    connections.clear();
    connectedTo.clear();
    currentMode = ModeNone;
    anchor = QPoint(0, 0);
    first = second = -1;
}

// Unlike finish, this keeps the mode and its connections, so the operator can go on with the same
// tool after an undo.
void GraphObEditor::forgetChoice()
{
    if (work)
        work->showMovingNodes(-1, -1, QPoint(0, 0));
    anchor = QPoint(0, 0);
    first = second = -1;
    armed = false;
}

void GraphObEditor::startAddNode()
{
    finish();
    connectMode(ModeAddNode);
}

void GraphObEditor::startDelNode()
{
    finish();
    connectMode(ModeDelNode);
}

void GraphObEditor::startMoveMode()
{
    finish();
    if (work)
        connectMode(ModeMove);
}

void GraphObEditor::connectMode(Mode mode)
{
    currentMode = mode;
    Notifyer* n = owner->mapNotifyer();
    if (!n)
        return;
    connectedTo = n;
    switch (mode) {
    case ModeAddNode:
        connections << connect(n, &Notifyer::OnMapMouseDownSignal, this, &GraphObEditor::onMapMouseDown4Create)
                    << connect(n, &Notifyer::OnMapMouseMoveSignal, this, &GraphObEditor::onMapMouseMove4Create)
                    << connect(n, &Notifyer::OnMapPrimitivesClickedSignal, this,
                               &GraphObEditor::OnPrimitivesClicked4Select);
        break;
    case ModeDelNode:
        connections << connect(n, &Notifyer::OnMapPrimitivesClickedSignal, this,
                               &GraphObEditor::OnPrimitivesClicked4Delete);
        break;
    case ModeMove:
        connections << connect(n, &Notifyer::OnMapMouseDownSignal, this, &GraphObEditor::onMapMouseDown4Move)
                    << connect(n, &Notifyer::OnMapMouseMoveSignal, this, &GraphObEditor::onMapMouseMove4Move)
                    << connect(n, &Notifyer::OnMapPrimitivesClickedSignal, this,
                               &GraphObEditor::OnPrimitivesClicked4Select);
        break;
    case ModeNone: break;
    }
}

void GraphObEditor::push(QUndoCommand* command)
{
    // Our own step moves the stack too: that one keeps the choice.
    QScopedValueRollback<bool> own(pushing, true);
    owner->undo()->push(command);
}

QStandardItem* GraphObEditor::target() const
{
    // The work object's own item, whatever row is current.
    return owner->itemByKey({RoleGraphObject, qint64(reinterpret_cast<quintptr>(work))});
}

// Finds the layer whose first object is the editing object; findCorner needs its position to tell
// which of the clicked primitives count. Returns -1 when no map is bound or no layer matches.
int GraphObEditor::layerPosition() const
{
    const MapQt::MapRegion* region = owner->mapRegion();
    if (!region || !owner->isBound())
        return -1;
    for (int i = 0; i < region->layers.size(); ++i)
        if (!region->layers[i]->objects.isEmpty() && region->layers[i]->objects.first() == owner->mapObject0())
            return i;
    return -1;
}

void GraphObEditor::repaint()
{
    if (owner->isBound())
        owner->repaintMap();
}

void GraphObEditor::OnPrimitivesClicked4Select(QList<MapPrimitiveRib>* ribs, int, int, QMouseEvent*)
{
    // A choice already made stays until its gesture ends, so the second press of a move can't pick
    // another node.
    if (!work || first != -1 || second != -1)
        return;
    work->findCorner(ribs, first, second, layerPosition());
    // The anchor is the last position reported by a mouse move, and move offsets are counted from
    // it.
    anchor = pointer;
}

void GraphObEditor::onMapMouseMove4Create(int x, int y, QMouseEvent*)
{
    pointer = QPoint(x, y);
    if (!work)
        return;
    work->showMovingNodes(first, -1, pointer);
    repaint();
}

void GraphObEditor::onMapMouseDown4Create(int x, int y, QMouseEvent* event)
{
    if (!work || !rightButton(event))
        return;
    // With nothing chosen, or a single node chosen, the press appends at the end. Each appended
    // node becomes the choice, so on an empty line three presses give nodes 0, 1 and 2.
    if (first == -1 || first == second) {
        const int n = work->points.size();
        // These two types keep one node: once it exists, a press moves it instead of adding
        // another. From (10, 10), a press at (25, 40) gives the offset (15, 30).
        if (n > 0 && (work->type == GraphObData::IconText || work->type == GraphObData::Circle)) {
            first = second = 0;
            anchor = work->points.first();
            push(new MoveNodeCommand(owner, target(), 0, 0, QPoint(x - anchor.x(), y - anchor.y())));
            return;
        }
        push(new InsertNodeCommand(owner, target(), n, QPoint(x, y)));
        armed = true;
        first = second = n;
        anchor = QPoint(x, y);
    } else if (armed) {
        // An edge was chosen and an earlier press armed the gesture. With first 1 and second 2,
        // the new node goes in at index 2, between them.
        push(new InsertNodeCommand(owner, target(), second, QPoint(x, y)));
        armed = false;
        anchor = QPoint(0, 0);
        first = second = -1;
    } else {
        armed = true;
    }
}

void GraphObEditor::onMapMouseMove4Move(int x, int y, QMouseEvent*)
{
    pointer = QPoint(x, y);
    if (!work)
        return;
    work->showMovingNodes(first, second, QPoint(x - anchor.x(), y - anchor.y()));
    repaint();
}

void GraphObEditor::onMapMouseDown4Move(int x, int y, QMouseEvent* event)
{
    if (!work || !rightButton(event) || (first == -1 && second == -1))
        return;
    // The first press only picks the node or edge up; the next one puts it down. With the anchor
    // at (100, 50), a second press at (130, 45) moves by (30, -5).
    if (!armed) {
        armed = true;
        return;
    }
    push(new MoveNodeCommand(owner, target(), first, second, QPoint(x - anchor.x(), y - anchor.y())));
    armed = false;
    anchor = QPoint(0, 0);
    first = second = -1;
}

void GraphObEditor::OnPrimitivesClicked4Delete(QList<MapPrimitiveRib>* ribs, int, int, QMouseEvent*)
{
    if (!work)
        return;
    int a = -1, b = -1;
    work->findCorner(ribs, a, b, layerPosition());
    if (a == -1)
        return;
    if (a == b) {
        push(new DelNodeCommand(owner, target(), a, -1));
        return;
    }
    // The higher index goes first, because deleting the lower one would shift it: for the edge
    // 2-3, node 3 is deleted and then node 2. These are two steps on the undo stack.
    push(new DelNodeCommand(owner, target(), qMax(a, b), -1));
    push(new DelNodeCommand(owner, target(), qMin(a, b), -1));
}
