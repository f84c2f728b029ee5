#pragma once

// GraphObEditor: the map gestures of the layer editor on the current graphic object. It listens
// to the bound map's Notifyer (right button only; the map reports the primitives under the
// cursor before the press itself), previews through the object's moving-node display and turns
// each finished gesture into a node command on the owner's undo stack.
//
// The chosen node or edge is forgotten whenever the undo stack moves under it (an undo may leave
// the choice past the last node).

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

#include "common/dinamicmapmodel.h"

class GraphObject;
class Layerstate;
class Notifyer;
class QMouseEvent;
class QStandardItem;
class QUndoCommand;

class GraphObEditor : public QObject
{
    Q_OBJECT
public:
    enum Mode { ModeNone, ModeAddNode, ModeDelNode, ModeMove };

    explicit GraphObEditor(Layerstate* owner);
    ~GraphObEditor() override;

    Layerstate* parentGeneral() const { return owner; }
    GraphObject* setWorkGObj(GraphObject* object);
    GraphObject* workGObj() const { return work; }

    void finish();
    void startAddNode();
    void startDelNode();
    void startMoveMode();

    // Test seams.
    Mode mode() const { return currentMode; }
    int firstNode() const { return first; }
    int secondNode() const { return second; }
    bool isArmed() const { return armed; }
    QPoint anchorPoint() const { return anchor; }

public slots:
    void onMapMouseMove4Create(int x, int y, QMouseEvent* event);
    void onMapMouseDown4Create(int x, int y, QMouseEvent* event);
    void onMapMouseMove4Move(int x, int y, QMouseEvent* event);
    void onMapMouseDown4Move(int x, int y, QMouseEvent* event);
    void OnPrimitivesClicked4Select(QList<MapPrimitiveRib>* ribs, int x, int y, QMouseEvent* event);
    void OnPrimitivesClicked4Delete(QList<MapPrimitiveRib>* ribs, int x, int y, QMouseEvent* event);
    // The undo stack moved: a chosen node may no longer exist.
    void forgetChoice();

private:
    void connectMode(Mode mode);
    void push(QUndoCommand* command);
    QStandardItem* target() const;
    int layerPosition() const;
    void repaint();

    Layerstate* owner;
    GraphObject* work = nullptr;
    QPointer<Notifyer> connectedTo;
    QList<QMetaObject::Connection> connections;
    Mode currentMode = ModeNone;
    QPoint pointer;
    QPoint anchor;
    int first = -1;
    int second = -1;
    bool armed = false;
    bool pushing = false;
};
