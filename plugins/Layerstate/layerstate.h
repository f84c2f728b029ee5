#pragma once

// Layerstate: the client plug-in in which operators draw and edit the graphic objects of the
// operative layers (icon texts, circles, lines, polygons) and save them to Routewatch
// ("Fix_graphobjects"). The layer tree, page, undo stack and save come from OperativeBase; the
// map gestures are GraphObEditor's.
//
// Which records are unsaved is decided against what the server is known to hold (the loaded
// tree, then every confirmed save): an edit undone back to the server's form is no change, an
// object whose delete was saved comes back as a new one, and a save answer clears only what it
// confirms.

#include "plugins/operative/operativebase.h"

#include <QHash>

class GraphObEditor;
class GraphObject;
class KeptRow;
class QAction;
class QMenu;

class Layerstate : public OperativeBase
{
    Q_OBJECT
public:
    Layerstate();
    ~Layerstate() override;

    QString Name() override { return QStringLiteral("LayerstatePlugin"); }
    QString Hint() override { return QStringLiteral("Layerstate"); }
    void ChangeActiveMapModel(int mapIndex) override;

    // The item of a graphic object under the layer at `index` (or the layer of the object there),
    // made from `data`; invalid when there is no layer. The new object is current.
    QModelIndex add(const QModelIndex& index, GraphObData* data);
    // The name of the next new object of a type: numbered past those the tree holds.
    QString nextNewName(int type) const;
    // Takes an object's row out of the tree into `kept`, off every map first, and makes its layer
    // current; marks the object deleted.
    void takeRow(QStandardItem* item, KeptRow* kept);
    // Puts a kept row back as the last of the layer, current and marked against the server's
    // copy; null when the layer or the row is gone.
    QStandardItem* putRowBack(const ItemKey& layerKey, KeptRow* kept);
    void shift(const QModelIndex& index, int delta);
    void changeIdOnLayer(QStandardItem* item, const QMap<int, int>* ids);
    QAction* createMenuAct(int type);

    GraphObEditor* graphEditor() const { return editor; }
    // The object that new objects copy their properties from.
    static GraphObData& objectTemplate();
    // The modification kind of an object measured against the server's copy.
    int kindOf(const GraphObject* object) const;
    // Test seams: the tool actions by text ("Add", "Del", "Add node", "Del node", "Shift up",
    // "Shift down") and the type menu.
    QAction* toolAction(const QString& text) const;
    QMenu* typeMenu() const { return menu; }

public slots:
    void reset() override;
    void reload() override;
    void fixModifications(int kind, QStandardItem* item) override;
    void changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value) override;
    void handlerAnswer(QString& command, QDataStream& data) override;
    bool sendChanges(QStandardItem* topItem, QDataStream& out) override;
    void sendLoaded(QDataStream& out) override;
    void setupPropEdit(QStandardItem* item) override;
    void reviewItem(QStandardItem* item, bool show) override;

    void onMainItemDblClicked(const QModelIndex& index);
    void onAddClicked();
    void onTypeSelected();
    void onDelClicked();
    void onAddNodeToggled(bool on);
    void onDelNodeToggled(bool on);
    void onShiftUpClicked();
    void onShiftDownClicked();

private:
    void readTree(QDataStream& data);
    void saved(QDataStream& data);
    // Remembers the server's copy of every object under item.
    void rememberServerCopies(QStandardItem* item);
    // Marks again every object under item against the server's copies; counts what stays unsaved.
    int remark(QStandardItem* item);
    void pushAdd(int type);

    GraphObEditor* editor;
    QAction* actAdd;
    QAction* actDel;
    QAction* actAddNode;
    QAction* actDelNode;
    QAction* actShiftUp;
    QAction* actShiftDown;
    QMenu* menu;
    // The server's copy of each object it holds, by id (shared data: next to no memory).
    QHash<int, GraphObData> serverCopies;
    // What the last save body carried, by the id written (provisional ids for new objects).
    QHash<int, GraphObData> sentCopies;
    QList<int> sentDeletes;
};
