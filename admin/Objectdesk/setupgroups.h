#pragma once

// The group editor of Objectdesk: the object list on one side and the tree of groups (nested to
// any depth, holding objects) on the other; the whole tree is saved in one "Save_objects_tree",
// which replaces every group the objects server holds. The tree is taken from the plug-in's shared
// objects tree when this editor's own tree request is answered. A server that sends the version
// of the stored tree after it gets that version back with the save, refuses the save when the tree
// changed meanwhile and answers why; the edits then stay, marked unsaved. A save made while an
// earlier one is unanswered waits for that answer and goes with the version it stored.

#include "admin/Objectdesk/setupobjects.h"

#include <QElapsedTimer>

class QLineEdit;

class SetupGroups : public SetupObjects
{
    Q_OBJECT
public:
    SetupGroups(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void setHeaderForProperties() override;
    void clearPropertyModel() override;
    QList<FindField> getFindFields() override;
    int getFindQuery() override;
    // The question's Yes sends the tree: the base would find no object current and send nothing.
    bool saveChanges() override;

    QStandardItemModel* groupModel() const { return modelProperties; }
    QTreeView* groupView() const { return viewProperties; }
    QTreeView* objectView() const { return viewObjects; }
    QLineEdit* filterLine() const { return filterEdit; }

public slots:
    void saveProperties() override;
    void OnClickedObj2(QModelIndex index);
    void filterRegExpTextChanged(QString text);
    void OnDelGroup();
    void OnAddGroup();
    void OnInsGroup();
    void OnBindObjects();

protected:
    void requestNotDelivered(const QByteArray& command) override;

private:
    void loadGroupTree();
    // Sends the whole tree, or holds it until the earlier save is answered; false when it did not
    // leave (the edits stay marked).
    bool sendTree();
    // Sends a tree save with the version it is made on; false without a link.
    bool sendRequest(const QByteArray& tree);
    // The answer of "Save_objects_tree": why it was not stored (empty when it was), then the
    // version now stored.
    void takeSaveAnswer(QDataStream& in);
    // Sets "[No data]" and the new-group id in every column of the view's row.
    void markNewGroup(const QModelIndex& first);

    QLineEdit* filterEdit = nullptr;
    // The version of the stored tree the editor loaded or saved last; empty from an older server.
    QByteArray treeVersion;
    // The tree shown is one the server sent (not cleared by a reload still unanswered).
    bool treeShown = false;
    // A tree save made while an earlier one was unanswered, without its version; since when the
    // last one is on its way.
    QByteArray heldTree;
    QElapsedTimer treeSent;
};
