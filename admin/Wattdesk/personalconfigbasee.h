#pragma once

// The rights editor window of the metering server: users (left, with boxes that mark the targets
// of "Copy to marked"), the server's objects tree with a box per object (middle) and the
// permission tree (right). A permission box shows whether the chosen user holds it on all ticked
// objects (checked), some (partly) or none; "Save" sends only the boxes changed, for the ticked
// objects the boxes were counted on. Unchecking a permission unchecks the groups above it.
//
// A setup answer names no user, so one setup request is out at a time: an answer meant for
// another than the current user is dropped and the current one's asked for; the boxes, "Save"
// and the copy wait for it. The boxes are counted again when the setup arrives and whenever the
// ticks change (after the unsaved-changes question when boxes were edited; Cancel puts the ticks
// back). The objects tree shown is the window's own, read from its own server's answer.

#include <QList>
#include <QMap>

#include "admin/framework/personsetuprequests.h"
#include "admin/framework/setupbase.h"

class QCheckBox;
class QStandardItem;
class MeterObjectsCheckable;

class PersonalConfigBaseE : public SetupBase
{
    Q_OBJECT
public:
    PersonalConfigBaseE(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~PersonalConfigBaseE() override;

    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;
    // Sends the setup request of userId (the subclass's command).
    virtual void reloadPersonSetup(int userId) = 0;

    int currentUser() const { return currentUserId; }
    bool setupPending() const { return setupRequests.pending(); }
    QList<int> countedObjects() const { return checkedObjs; }
    int stateByCntobj(int id);
    MeterObjectsCheckable* objectsTree() const { return objectTree; }
    QStandardItemModel* permissionsModel() const { return modelProperties; }
    QStandardItemModel* usersModel() const { return modelUsers; }
    QTreeViewStartEd* usersView() const { return viewUsers; }
    QCheckBox* selectAllProps() const { return cbSelectAllProps; }
    // Sends the changes; false (said, nothing sent, the ticks kept) when rights are ticked but no
    // object.
    bool saveChanges() override;
    // The answers of its saves.
    bool takesWhileClosed(const QByteArray& command) const override;
    // Also the setup request out: its answer never comes, so the next one may leave.
    void linkEnded() override;

public slots:
    void saveProperties() override;
    void onReload();
    void onClickedUser(QModelIndex index);
    void onCopyToUsers();
    void onSelectAllProps(int state);
    void onCheckedProp(QStandardItem* item);

protected:
    // False, with a message, when the changes did not leave (no link).
    bool storeProperties();
    // A save its server never got: the boxes are unsaved again, editable, and the administrator told.
    void requestNotDelivered(const QByteArray& command) override;
    // Clears users, permissions, objects and the loaded setup (the subclass then sends its requests).
    void resetState();
    void fillUserModel(QDataStream& in);
    void fillPropModel(QStandardItem* parent, QDataStream& in);
    void fillObjects(QDataStream& in);
    // The subclass's setup answer: false when it was dropped (another user's, or cut short).
    bool takeSetup(QDataStream& in);
    void requestPersonSetup(int userId);

    int setupKind = 1;
    MeterObjectsCheckable* objectTree = nullptr;
    QStandardItemModel* objectsModel = nullptr;
    QCheckBox* cbSelectAllProps = nullptr;
    QAction* actCopy = nullptr;

    // Counts the boxes anew for the objects ticked now (clears the change flag).
    void recount();

private slots:
    void onTicksChanged();

private:
    int groupState(QStandardItem* item);
    void setSubtree(QStandardItem* item, Qt::CheckState state);
    void uncheckAncestors(QStandardItem* item);
    void getChanges(QStandardItem* item, QList<int>& del, QList<int>& add);
    void setPropsEnabled(bool enabled);

    QMap<int, int> permCount;
    QMap<int, QList<int>> objPerms;
    QList<int> checkedObjs;
    int currentUserId = -1;
    PersonSetupRequests setupRequests;
    int guard = 0;
};
