#pragma once

// The alarm journal: the table of the user's open alarms and the new ones the server raises, each
// moved through its statuses with a comment. A status change goes to the server as a new alarm
// record ("Alarms_fix") when the operator ticks Fixed; the row shows it recorded (its colour, Fixed
// checked) only when the server answers. A change the server refuses (the alarm was moved on in
// another window meanwhile) is told and stays unsaved. Requests leave through the signal `request`.

#include "plugins/Alarms/alarmsprotocol.h"
#include "plugins/Alarms/dyncmbboxdelegate.h"
#include "plugins/operative/graphics/unicmbboxdelegate.h"

#include <QBrush>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>

class QAction;
class QMenu;
class QTimer;
class QStandardItem;
class QStandardItemModel;

class AlarmsJournal : public QObject
{
    Q_OBJECT
public:
    enum Column { ColTime = 0, ColObject, ColStatus, ColText, ColFixed, ColumnCount };
    // Object cell: id, X, Y. Status cell: alarm id, status shown, status last recorded. Text
    // cell: comment key (status).
    enum Role { RoleId = Qt::UserRole + 1, RoleStatus = Qt::UserRole + 2, RoleX = Qt::UserRole + 3,
                RoleY = Qt::UserRole + 4, RoleStored = Qt::UserRole + 5 };
    static const int StatusCount = 8;

    // The view is made a child of viewParent.
    explicit AlarmsJournal(QWidget* viewParent, QObject* parent = nullptr);
    ~AlarmsJournal() override;

    QStandardItemModel* model() const { return journalModel; }
    QTableView* view() const { return journalView; }

    // Answers and events of the server.
    void loadAlarms(const QByteArray& data);    // "Alarms_get"
    void forget();                              // another user logged in: no rows
    void addLiveAlarm(const QByteArray& data);  // "Check_pos_in_alarmzones"
    void fixConfirmed(const QByteArray& data);  // "Alarms_fix"
    void loadComments(const QByteArray& data);  // "Alarms_load_comments"
    void inputRow(const AlarmRecord& r);

    static QString statusName(int status);
    static QBrush colorByStatus(int status);
    // Statuses offered after `status`, the status itself first.
    static QList<int> nextStatuses(int status);
    QList<AlarmComment> commentList() const;

    // Test seams: the client's clock (Unix seconds) and the context menu's choice.
    void setClock(const std::function<quint32()>& clock) { this->clock = clock; }
    void setMenuExec(const std::function<QAction*(QMenu*, const QPoint&)>& exec) { menuExec = exec; }
    DynCmbBoxDelegate* statusEditor() const { return statusDelegate; }
    DynCmbBoxDelegate* commentEditor() const { return commentDelegate; }

signals:
    void request(const QByteArray& command, const QByteArray& body);
    void objectSelected(quint32 objectId);

private slots:
    void itemChanged(QStandardItem* item);
    void onContextMenuRequested(const QPoint& pos);
    void onDoubleClicked(const QModelIndex& index);

private:
    void setupHeader();
    void fix(int row);
    void choiceChanged(int row, int column);
    void setRowRecorded(int row, int status);
    void setRowRefused(int row, int stored);
    void clearComments();

    QStandardItemModel* journalModel = nullptr;
    // The view and its delegates belong to the page, which may outlive the journal.
    QPointer<QTableView> journalView;
    QPointer<DynCmbBoxDelegate> statusDelegate;
    QPointer<DynCmbBoxDelegate> commentDelegate;
    QMenu* textMenu = nullptr;
    // Rows appended or changed after the header was laid out: the columns follow on the next
    // turn of the event loop, once for all the changes of one turn.
    QTimer* fitColumns = nullptr;
    ItemUniCmbBox statusItems[StatusCount];
    QList<ItemUniCmbBox*> comments; // owned
    std::function<quint32()> clock;
    std::function<QAction*(QMenu*, const QPoint&)> menuExec;
};
