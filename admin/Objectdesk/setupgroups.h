#pragma once

// The group editor of Objectdesk: the object list on one side and the tree of groups (nested to
// any depth, holding objects) on the other; the whole tree is saved in one "Save_objects_tree",
// which replaces every group the objects server holds. The tree is taken from the plug-in's shared
// objects tree when this editor's own tree request is answered.

#include "admin/Objectdesk/setupobjects.h"

class QLineEdit;

class SetupGroups : public SetupObjects
{
    Q_OBJECT
public:
    SetupGroups(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void setHeaderForProperties() override;
    QList<FindField> getFindFields() override;
    int getFindQuery() override;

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

private:
    void loadGroupTree();
    // Sets "[No data]" and the new-group id in every column of the view's row.
    void markNewGroup(const QModelIndex& first);

    QLineEdit* filterEdit = nullptr;
};
