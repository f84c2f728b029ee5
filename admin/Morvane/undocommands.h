#pragma once

// The undo commands of the scheme editor: adding and removing a server or an arrow, moving and
// resizing a server. They hold plain pointers and free nothing: an item that leaves the scene
// stays alive (the scene frees it when the diagram is rebuilt) so that undo can bring it back.
// A move or resize merges into the entry below it when both concern the same item (the item
// itself, not its name: two servers may share a name).

#include <QPointF>
#include <QRectF>
#include <QUndoCommand>

class Arrow;
class DiagramItem;
class DiagramScene;

class AddDiagramItemCommand : public QUndoCommand
{
public:
    AddDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    DiagramScene* scene;
    DiagramItem* item;
};

class RemoveDiagramItemCommand : public QUndoCommand
{
public:
    RemoveDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    DiagramScene* scene;
    DiagramItem* item;
};

class AddArrowCommand : public QUndoCommand
{
public:
    AddArrowCommand(DiagramScene* scene, Arrow* arrow, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    DiagramScene* scene;
    Arrow* arrow;
};

class RemoveArrowCommand : public QUndoCommand
{
public:
    RemoveArrowCommand(DiagramScene* scene, Arrow* arrow, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;

private:
    DiagramScene* scene;
    Arrow* arrow;
};

class MoveDiagramItemCommand : public QUndoCommand
{
public:
    enum { Id = 4 };
    MoveDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QPointF oldPos, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand* other) override;

    DiagramItem* movedItem() const { return item; }
    QPointF newPos;

private:
    [[maybe_unused]] DiagramScene* scene;
    DiagramItem* item;
    QPointF oldPos;
};

class ResizeDiagramItemCommand : public QUndoCommand
{
public:
    enum { Id = 5 };
    ResizeDiagramItemCommand(DiagramScene* scene, DiagramItem* item, QRectF oldRect, QUndoCommand* parent = nullptr);
    void undo() override;
    void redo() override;
    int id() const override { return Id; }
    bool mergeWith(const QUndoCommand* other) override;

    DiagramItem* resizedItem() const { return item; }
    QRectF newRect;

private:
    [[maybe_unused]] DiagramScene* scene;
    DiagramItem* item;
    QRectF oldRect;
};
