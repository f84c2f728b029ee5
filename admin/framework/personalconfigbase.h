#pragma once

// The base of the personal-access editors: pick one user, tick objects, and set the entries of a
// permission tree (each entry below the top with "Send to email" and "Send to phone" boxes). A box
// shows on how many of the ticked objects the user holds the entry (none, some, all); saving sends
// only the boxes that changed, one "Fix_personal_setup_changes" per kind, and may copy the setup
// to other ticked users ("Copy_personal_setup").
//
// A setup answer names no user, so one setup request is out at a time: an answer to a request
// for another than the current user is dropped and the current one's asked for, and the boxes,
// "Save" and the copy stay disabled until the current user's setup is in. Every change of the
// object ticks recounts the boxes (after the unsaved-changes question when boxes were edited), and
// a save stores against the set of objects the boxes were counted on. A save that cannot leave
// (no link) or reach its server (not running) is said so and keeps the boxes' edits, unsaved.

#include <QList>
#include <QMap>

#include "admin/framework/personsetuprequests.h"
#include "admin/framework/setupbase.h"

class QCheckBox;
class QStandardItem;
class TreeObjCheckable;

class PersonalConfigBase : public SetupBase
{
    Q_OBJECT
public:
    PersonalConfigBase(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);
    ~PersonalConfigBase() override;

    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void reload() override;
    // Requests the stored setup of userId (the subclass's request; the answer comes back through
    // its workingAnswer, which passes it to takeSetupAnswer first).
    virtual void reloadPersonSetup(int userId) = 0;

    void fillUserModel(QDataStream& in);
    // The permission tree of a node-list stream under parent (the whole tree for null); nodes
    // deeper than 64 levels are read and dropped.
    void fillPropModel(QStandardItem* parent, QDataStream& in);
    int stateByCntobj(int id);
    int setGroupCheckstate(QStandardItem* item);
    void getChanges(QStandardItem* item, QList<int>& delPerm, QList<int>& addPerm, QList<int>& delEmail,
                    QList<int>& addEmail, QList<int>& delPhone, QList<int>& addPhone);
    int markUsedObjs(QStandardItem* item, QList<int>* usedIds);
    bool storeProperties();

    int currentUser() const { return currentUserId; }
    // True while a setup request is out (boxes, "Save" and copy disabled).
    bool setupPending() const { return setupRequests.askedUser() != 0 && setupRequests.pending(); }
    QList<int> countedObjects() const { return checkedObjs; }

    // Sends the changes; false (said, nothing sent, the ticks kept) when rights are ticked but no
    // object, or when there is no link.
    bool saveChanges() override;
    // The answers of its saves.
    bool takesWhileClosed(const QByteArray& command) const override;
    // Also the setup request out: its answer never comes, so the next one may leave.
    void linkEnded() override;

public slots:
    void saveProperties() override;

protected slots:
    void onReload();
    void onClickedUser(QModelIndex index);
    void onClickedObj(QModelIndex index);
    void onSelectAllObjs(int state);
    void onCheckedProp(QStandardItem* item);
    void onSelectAllProps(int state);

protected:
    // Sends the setup request of userId unless one is out already (then the answer to that one
    // asks again for the current user); disables the boxes until the answer is in.
    void requestPersonSetup(int userId);
    // The subclass calls this on its setup answer before reading it: true when the answer is the
    // current user's (the boxes are enabled again); false when it must be dropped.
    bool takeSetupAnswer();
    // Replaces the three object maps, freeing the lists they held.
    void clearObjectMaps();
    void setPropsEnabled(bool enabled);
    // A save its server never got: the boxes are unsaved again and the administrator told.
    void requestNotDelivered(const QByteArray& command) override;

    int setupKind = 1;
    TreeObjCheckable* objectTree = nullptr;
    QMap<int, int> permCount;
    QMap<int, int> emailCount;
    QMap<int, int> phoneCount;
    QMap<int, QList<int>*> objPerms;
    QMap<int, QList<int>*> objEmail;
    QMap<int, QList<int>*> objPhone;
    QList<int> checkedObjs;
    int checkedCount = 0;
    int currentUserId = -1;
    QCheckBox* cbSelectAllProps = nullptr;

    // Counts the boxes anew for the objects ticked now (clears the change flag).
    void recount();

private slots:
    void onObjectTicksChanged();

private:
    void setParentBox(QStandardItem* item);
    // Puts the ticks of the shown tree back to the counted objects.
    void restoreTicks();
    // False when the request did not leave (no link).
    bool sendChanges(int kind, int userId, const QList<int>& del, const QList<int>& add);
    static QString noLinkText();
    // The check states of the boxes in tree order (-1 for a cell without one), and back.
    void collectBoxes(QStandardItem* parent, QList<int>& states) const;
    void restoreBoxes(QStandardItem* parent, int* at);
    int countState(const QMap<int, int>& counts, int id) const;

    PersonSetupRequests setupRequests;
    bool recounting = false;
    bool unstoredTold = false; // the last save was said not stored
    QList<int> savedBoxes;     // the boxes as the last save sent them
};
