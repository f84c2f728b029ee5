#pragma once

// The typical alarm comments editor: the eight alarm statuses on the left, the typical comments
// of the current status on the right, added, edited in place and deleted on the editor's operative
// check server at once; no save step.
//
// Each comment row keeps the (status, text) the server holds, so an edit replaces exactly that
// pair. A change is answered with the whole list under the load's name, as a load is; every
// answer is shown in the order it comes, so the list ends as the server holds it after the
// last request, however quickly the changes follow each other. Moving through the statuses with
// the keyboard acts as a click. A load or change that cannot leave (no link) is told; a change that
// does not get to the server is told too. Either way the row keeps the pair the server holds.

#include <QList>
#include <QPair>
#include <QPersistentModelIndex>
#include <QVariant>

#include "admin/framework/setupbase.h"

class QStandardItem;

class SetupAlarmsText : public SetupBase
{
    Q_OBJECT
public:
    enum AlarmStatus { Close = 0, Alarm = 1, Cancel = 2, Test = 3, Received = 4, SendGroup = 5, Arrival = 6, Reason = 7 };

    SetupAlarmsText(AdminPluginInterface* plugin, AdminKernelInterface* kernel, QWidget* parent = nullptr);

    void makeTitle(QByteArray& name) override;
    bool workingAnswer(QByteArray& server, QByteArray& command, QDataStream& in) override;
    void saveProperties() override {}
    void reload() override;

    void rebuildStatusList();
    // "Alarms_fix_comment": 1 adds text, 2 deletes it, 3 puts text in place of replaced. False
    // (and told) when it did not leave.
    bool fix(int operation, AlarmStatus status, const QString& text, const QString& replaced = QString());
    // The status of the current row of the status list (0 when none).
    AlarmStatus currentStatus() const;

    // Test seams.
    QTreeView* statusView() const { return viewObjects; }
    QTreeView* commentView() const { return viewProperties; }
    QStandardItemModel* comments() const { return modelProperties; }

public slots:
    void onReload();
    void onStatusClicked(QModelIndex index);
    void onAdd();
    void onDel();
    void onActivated(QModelIndex index);
    void onChanged(QStandardItem* item);

private:
    void fillComments(QDataStream& in);
    void showHeldList();
    bool typing() const;
    void changed();
    void requestNotDelivered(const QByteArray& command) override;
    void tell(const QString& text);

    QString previousText;
    bool filling = false;
    // A request out that answers with the list: a load or a change (a refused change never answers).
    struct SentRequest
    {
        bool fix = false;
        QPersistentModelIndex row; // the comment row a change was made on
        QVariant storedBefore;     // the row's stored pair before it
    };
    QList<SentRequest> requestsOut; // in the order sent, as the panel answers them
    // The newest list that came while a comment was being typed (null when none).
    QByteArray heldList;
};
