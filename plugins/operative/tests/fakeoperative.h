#pragma once

// The smallest plug-in on the operative base, for the tests: a graphic-object tree from
// "Get_tree_graphobj", saved with "Fix_graphobjects", the objects of checked items drawn on the
// map, a property table from the graphic objects, and add and delete commands of its own. Each
// answer it acts on is logged; invokable members let a host test look inside a loaded copy.

#include <QStringList>

#include "common/operative/operativerecords.h"
#include "plugins/operative/keptrow.h"
#include "plugins/operative/operativebase.h"
#include "plugins/operative/viewercommand.h"

class FakeOperative : public OperativeBase
{
    Q_OBJECT
public:
    explicit FakeOperative(const QString& name = QStringLiteral("FakeOperative"));
    ~FakeOperative() override;

    QString Name() override { return pluginName; }
    QString Hint() override { return pluginName; }

    void reload() override;
    void fixModifications(int kind, QStandardItem* item) override;
    void changePropValue(const QModelIndex& mainIndex, const QModelIndex& propIndex, const QVariant& value) override;
    void handlerAnswer(QString& command, QDataStream& data) override;
    bool sendChanges(QStandardItem* topItem, QDataStream& out) override;
    void setupPropEdit(QStandardItem* item) override;
    void reviewItem(QStandardItem* item, bool show) override;

    // For the host tests, reached by name across the plug-in boundary.
    Q_INVOKABLE QStringList acted() const { return actedOn; }
    Q_INVOKABLE int repaintsMade() const { return repaintCount(); }
    Q_INVOKABLE int ownPrimitivesOnMap() const;
    Q_INVOKABLE int primitivesInRegion() const;
    Q_INVOKABLE int treeItems() const;
    Q_INVOKABLE void checkAll(int state) { selectAllChecked(state); }
    Q_INVOKABLE void get() { onGetClicked(); }

    // Names of the items under each top-level row, "layer: a b c" with a "*" after changed ones.
    QStringList treeText() const;
    // Calls of setupPropEdit and of reviewItem on items without a graphic object, so far.
    int propTablesBuilt = 0;
    // A further property row under this name (a long name, as some languages have), when set.
    QString extraProperty;
    QStringList reviewed;
    QStandardItem* itemNamed(const QString& name) const;

private:
    QString pluginName;
    QStringList actedOn;
};

// Adds a graphic object to a layer; undone, its row waits in the command. Its target, once
// made, is the new object, found again by identity.
class FakeAddCommand : public ViewerCommand
{
public:
    FakeAddCommand(FakeOperative* viewer, QStandardItem* layer, const GraphObData& data);
    void redo() override;
    void undo() override;

private:
    OperativeBase::ItemKey layerKey;
    GraphObData data;
    KeptRow kept;
    int row = -1;
    bool made = false;
};

// Deletes the graphic object of an item; the row waits in the command while the delete holds.
// Undone, the row returns to its place, or as the last row (as rows that keep no order do).
class FakeDeleteCommand : public ViewerCommand
{
public:
    FakeDeleteCommand(FakeOperative* viewer, QStandardItem* target, bool backLast = false);
    void redo() override;
    void undo() override;

private:
    OperativeBase::ItemKey parentKey;
    KeptRow kept;
    int id = 0;
    bool last;
};
