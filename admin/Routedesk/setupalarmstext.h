#pragma once

// The typical alarm comments editor: the eight alarm statuses on the left, the typical comments
// of the current status on the right, added, edited in place and deleted on the operative check
// server "Routewatch1" at once; no save step.
//
// Each comment row keeps the (status, text) the server holds, so an edit replaces exactly that
// pair. A change is answered with the whole list under the load's name, as a load is; every
// answer is shown in the order it comes, so the list ends as the server holds it after the
// last request, however quickly the changes follow each other. Moving through the statuses with
// the keyboard acts as a click. A change that does not get to the server is told; one that cannot
// leave leaves the row's stored pair as it was.

#include <QList>
#include <QPair>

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
    // Requests out that answer with the list: loads and changes (a refused change never answers).
    int answersOut = 0;
    // The newest list that came while a comment was being typed (null when none).
    QByteArray heldList;
};
