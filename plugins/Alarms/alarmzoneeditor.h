#pragma once

// The alarm-zone editor: the check-box tree of the zone layers the operator may see and edit,
// the choice of a zone's graphic objects in the selection dialog, the drawing of the checked
// zones' objects into the operative region of the map, and "Fix_alarmzones". Requests leave
// through the signal `request`.

#include "plugins/Alarms/alarmsprotocol.h"
#include "plugins/operative/typicalpanel.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>

#include <memory>

class BindToMapModel;
class DialogSelectGraphObj;
class QAction;
class QCheckBox;
class QLabel;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class SupportAlarmZones;

class AlarmZoneEditor : public QObject
{
    Q_OBJECT
public:
    // `binding` (the plug-in's map binding) must outlive the editor.
    explicit AlarmZoneEditor(BindToMapModel* binding, QObject* parent = nullptr);
    ~AlarmZoneEditor() override;

    TypicalPanel* panel() const { return panZones; }
    QStandardItemModel* model() const;
    QTreeView* view() const { return zoneView; }
    DialogSelectGraphObj* dialog() const { return gobjDialog.get(); }
    QAction* saveAction() const { return actSaveZones; }
    QAction* selectAction() const { return actSelectGObj; }
    QCheckBox* selectAll() const { return chkAllZones; }
    const QList<int>& shownObjects() const { return showedObjs; }

    // "Get_tree_alarmzones": false when no zone layer is left for the operator.
    bool loadZoneTree(const QByteArray& data);
    // "Get_tree_graphobj": the dialog's tree, rebuilt.
    void loadGraphObjects(const QByteArray& data);
    // "Fix_alarmzones": the zones sent are stored, but those refused are told and stay unsaved
    // against what the server holds now.
    void zonesSaved(const QByteArray& data);
    // Takes the drawn objects off the map and forgets them.
    void hideAll();
    // Whether a zone's choice is not saved yet.
    bool hasUnsaved() const { return anyUnsaved(); }
    // Another user logged in: the zone tree read under the last user's rights and his unsaved
    // choices go, until the new user's tree comes.
    void forget();

signals:
    void request(const QByteArray& command, const QByteArray& body);

public slots:
    void getSetup();
    void saveSetup();
    void selectAllChecked(int state);
    void itemSetupChanged(QStandardItem* item);
    void currentSetupItemChanged(const QModelIndex& current, const QModelIndex& previous);
    void doubleSetupClicked(const QModelIndex& index);
    void selectGObj();
    void onSelGObjAccepted();

private:
    // Shows or hides the note on the zones whose alarms do not reach this user.
    void sayUnwatchedZones();
    void showCheckedAlarmZones(bool centre);
    void getObjs4Show(QList<int>& ids, QStandardItem* item) const;
    void sendSetupItem(QList<AlarmZoneChange>& out, QStandardItem* item) const;
    QStandardItem* zoneItem(int zoneId, QStandardItem* under = nullptr) const;
    bool anyUnsaved(const QStandardItem* under = nullptr) const;
    static int kindOf(const QList<int>& loaded, const QList<int>& chosen);

    BindToMapModel* binding;
    QPointer<TypicalPanel> panZones;
    QAction* actSaveZones = nullptr;
    QAction* actSelectGObj = nullptr;
    QCheckBox* chkAllZones = nullptr;
    std::unique_ptr<SupportAlarmZones> zoneSupport;
    QTreeView* zoneView = nullptr;
    // Names the zones shown whose alarms do not come to this user.
    QLabel* noAlarmsNote = nullptr;
    std::unique_ptr<DialogSelectGraphObj> gobjDialog;
    // The zone the open dialog chooses for: the choice goes to it, or nowhere once it is gone.
    QPersistentModelIndex dialogTarget;
    int updateDepth = 0;
    QList<int> showedObjs;
    // The changes of the save waiting for its answer.
    QList<AlarmZoneChange> sentChanges;
};
