#pragma once

// The interface every admin plug-in implements. The panel loads each file of its "plugins" folder,
// checks the interface identifier in the plug-in's metadata, hands the plug-in the panel's
// AdminKernelInterface and puts the plug-in's actions into the scheme's server menus.
//
// A plug-in is a QObject deriving from this class after QObject, with
// Q_INTERFACES(AdminPluginInterface) and Q_PLUGIN_METADATA(IID AdminPluginInterface_iid).
// The virtual operations keep this order: plug-ins built apart rely on the table's layout.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QtPlugin>

#include "common/sessionend.h"

class QAction;
class QWidget;
class AdminKernelInterface;

#define AdminPluginInterface_iid "com.dorvex.Kalmo5.AdminPluginInterface/1.0"

class AdminPluginInterface
{
public:
    virtual ~AdminPluginInterface() {}

    // The server programs the plug-in serves, as the scheme names them.
    virtual QStringList NamePlugins() = 0;
    // Called once, right after loading.
    virtual void SetKernelInterface(AdminKernelInterface* kernel) { Q_UNUSED(kernel) }
    // Not used by the panel.
    virtual QWidget* CentralWidget() { return nullptr; }
    // The plug-in's own list; each action's whatsThis names the server program it belongs to,
    // and the panel sets its data to the instance name of the server whose menu is opened.
    virtual QList<QAction*>* ListMenuActions() { return nullptr; }
    // The answer to a command this plug-in sent through SetCommand: the answering server's
    // instance name (UTF-8), the command name and the answer's payload.
    virtual void AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
    {
        Q_UNUSED(server)
        Q_UNUSED(command)
        Q_UNUSED(data)
    }
    // Not called by the panel.
    virtual void BeforeActivateMenu(QByteArray& server) { Q_UNUSED(server) }
    // False keeps the panel open (an editor holding unsaved changes).
    virtual bool mayClose() { return true; }
    // A command this plug-in sent did not reach its server (not running): no answer will come.
    virtual void NotDelivered(QByteArray& server, QByteArray& command)
    {
        Q_UNUSED(server)
        Q_UNUSED(command)
    }
    // The panel's word that the session of the administrator the plug-in served is over; the
    // answers it awaits never come (never match a later answer to an earlier request). LinkEnded:
    // the link went and the same administrator may come back: his unsaved edits stay, and he is
    // told which saves got no answer (to be saved again). UserChanged: another administrator logged
    // in at this panel: every editor's rows, versions, kept edits and open questions, and what the
    // plug-in shows of the last administrator's reads, go, never to be saved by the next one.
    // Pure, so that no plug-in keeps the last administrator's edits by default.
    using SessionEnd = Session::SessionEnd;
    virtual void SessionEnded(SessionEnd why) = 0;
};

Q_DECLARE_INTERFACE(AdminPluginInterface, AdminPluginInterface_iid)
