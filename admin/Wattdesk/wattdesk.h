#pragma once

// The metering admin plug-in: four menu actions on the panel's Wattserver servers: the objects
// tree and card editor, "Get_ip" (answered only in the panel's live view), the users list and the
// rights editor. Every answer is offered to every window; each takes only what it asked its own
// server for. Closing the panel asks every window about unsaved edits. GUI thread only.
//
// Windows are made on first use, docked at the bottom of the panel, and belong to the panel's
// main window from then on; the shell keeps guarded pointers and never deletes them.

#include <QList>
#include <QObject>
#include <QPointer>

#include "admin/interfaces/adminplugininterface.h"

class AdminKernelInterface;
class QAction;
class QDockWidget;
class QTranslator;
class SetupBase;
class TreeEditor;
namespace wattdesk {
class ListUsers;
class PersConf4Objects;
}

class Wattdesk : public QObject, public AdminPluginInterface
{
    Q_OBJECT
    Q_INTERFACES(AdminPluginInterface)
public:
    enum Window { TreeWindow, UsersWindow, RightsWindow };

    Wattdesk();
    ~Wattdesk() override;

    QStringList NamePlugins() override;
    void SetKernelInterface(AdminKernelInterface* kernel) override;
    QList<QAction*>* ListMenuActions() override;
    void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data) override;
    // Offered to the window that asked: a save it sent is said not stored.
    void NotDelivered(QByteArray& server, QByteArray& command) override;
    void SessionEnded(SessionEnd why) override;
    bool mayClose() override;

    // Opens a window as its menu action does, for the server instance name (tests, pictures).
    void open(Window which, const QByteArray& server);
    TreeEditor* treeEditor() const;
    wattdesk::ListUsers* usersWindow() const;
    wattdesk::PersConf4Objects* rightsWindow() const;

public slots:
    void OnTreeSetup();
    void OnIP();
    void OnConnections();
    void OnPersConfig();

private:
    void openFor(Window which, QAction* action);
    void startSetup(SetupBase* window, QAction* action);
    void SetupTree(QAction* action);
    void dock(QDockWidget* window);
    QAction* makeAction(const QString& text, void (Wattdesk::*slot)());

    QTranslator* translator = nullptr;
    AdminKernelInterface* kernel = nullptr;
    QPointer<wattdesk::ListUsers> users;
    QPointer<wattdesk::PersConf4Objects> rights;
    QStringList serverKinds;
    QList<QAction*> menu;
    QAction* actTree = nullptr;
    QAction* actIp = nullptr;
    QAction* actUsers = nullptr;
    QAction* actRights = nullptr;
    QPointer<TreeEditor> tree;
};
