#pragma once

// The admin plug-in of the archive replayer ("Replayserver"): "Get archive" opens a request window
// with the objects tree of the objects server and a period, whose "Send" starts a replay on
// "Replayserver_Server1"; "Pause/Go" and "Stop" steer the replay of the server whose menu was
// used. The period is kept within the replayer's qint32 seconds (1970-01-01 to 2038-01-19 UTC).
//
// The tree answer is read with the stream's status checked; a group nested twice, in itself or
// in one of its own subgroups, and nesting past 64 levels, are skipped. GUI thread only.

#include <QList>
#include <QObject>
#include <QStringList>

#include "admin/interfaces/adminplugininterface.h"

class QAction;
class QDataStream;
class QDateTimeEdit;
class QLineEdit;
class QStandardItemModel;
class QTranslator;
class TreeObjCheckable;
class TreeSortFilterProxyModel;

class Replaydesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    Replaydesk();
    ~Replaydesk() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    void SessionEnded(SessionEnd why) override;

    // Reads a "Get_full_objects_tree" answer into the object model (cleared first).
    void updateModel(QDataStream& in);

    // Test seams.
    QStandardItemModel* objects() const { return objectModel; }
    QWidget* window() const { return requestWindow; }
    TreeObjCheckable* tree() const { return objectTree; }
    QLineEdit* search() const { return searchField; }
    QDateTimeEdit* fromEdit() const { return from; }
    QDateTimeEdit* toEdit() const { return to; }

public slots:
    void ShowDialogSlot();
    void SendArchiveSlot();
    void closeWidgetSlot();
    void SendPauseGoSlot();
    void SendStopSlot();

private:
    void buildWindow();
    void send(const QByteArray& server, const QByteArray& command, const QByteArray& data);

    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QList<QString> serverKinds;
    QList<QAction*> menu;
    QStandardItemModel* objectModel = nullptr;
    TreeSortFilterProxyModel* sortProxy = nullptr;
    QWidget* requestWindow = nullptr;
    QLineEdit* searchField = nullptr;
    TreeObjCheckable* objectTree = nullptr;
    QDateTimeEdit* from = nullptr;
    QDateTimeEdit* to = nullptr;
    int treesAsked = 0;
};
