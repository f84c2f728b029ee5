#pragma once

// The scene of the server scheme editor. The main window's tools choose the mode: place a server
// of a chosen kind, draw an arrow between two servers, select and move, or resize the selected
// server by its grip. Every gesture's edit goes onto the scene's undo stack as a command. The
// scene also keeps every server item and arrow of the diagram alive while the stack may still
// bring it back, and frees them when the diagram is rebuilt.

#include <QColor>
#include <QGraphicsScene>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>

class Arrow;
class DiagramItem;
class QGraphicsLineItem;
class QMenu;
class QUndoStack;
class ServerPlugin;

class DiagramScene : public QGraphicsScene
{
    Q_OBJECT
public:
    enum Mode { InsertServer = 0, DrawArrow = 1, SelectMove = 3, AfterInsert = 4, ResizeServer = 5 };

    explicit DiagramScene(QMenu* arrowMenu, QObject* parent = nullptr);
    ~DiagramScene() override;

    QUndoStack* undoStack() const { return stack; }
    Mode mode() const { return currentMode; }
    // True when a selected item has the given item type.
    bool isItemChange(int type) const;
    void setLineColor(const QColor& colour);

    // Adds a server item or an arrow the caller built (the scheme loader) to the scene and to the
    // items the scene frees.
    void addServer(DiagramItem* item);
    void addArrow(Arrow* arrow);
    // Items the scene frees: those it made or was given, in or out of the scene.
    void keep(DiagramItem* item);
    void keep(Arrow* arrow);
    const QSet<DiagramItem*>& allServers() const { return servers; }
    // Empties the undo stack and frees every server item and arrow, in the scene or held only by
    // undo commands; back to selecting, with no kind to insert.
    void clearDiagram();
    // Back to selecting and forget the kind to insert (before the kinds are replaced).
    void dropInsertKind();

    QMenu* arrowMenu = nullptr;          // not owned
    ServerPlugin* insertPlugin = nullptr; // not owned

public slots:
    void setMode(DiagramScene::Mode m);

signals:
    void itemInserted(DiagramItem* item);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    DiagramItem* firstSelectedServer() const;
    void insertServer(QGraphicsSceneMouseEvent* event);
    // The kind's next name that no server on the scheme has; advances its counter.
    QString nextFreeName(ServerPlugin* kind) const;
    void pressSelectMove(QGraphicsSceneMouseEvent* event);
    void finishArrow();
    void pushMoves();
    void noteMoveStarts();

    Mode currentMode = SelectMove;
    QGraphicsLineItem* rubberLine = nullptr;
    QColor lineColor = Qt::black;
    QUndoStack* stack = nullptr;
    QPointF oldPos;
    QRectF oldRect;
    // Positions of the selected servers when a drag began: each moved one gets its own move.
    QHash<DiagramItem*, QPointF> moveStarts;
    QSet<DiagramItem*> servers;
    QSet<Arrow*> arrows;
};
