/*
 * Connects the panel's menu and the server answers to three dockable editor windows. An action
 * carries the server name in its data; its slot hands the action to openFor, which makes or
 * re-shows the window, docks it and gives it that name. Answers come back through one stream that
 * is offered to each window in turn, while an undelivered command stops at the first window that
 * claims it. The window pointers become null when a window is destroyed, so they are tested before
 * use and the next opening builds a new window.
 */
#include "admin/Wattdesk/wattdesk.h"
#include "common/clientlanguage.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMainWindow>
#include <QMessageBox>

#include "admin/Wattdesk/persconf4objects.h"
#include "admin/Wattdesk/treeeditor.h"
#include "admin/Wattdesk/listusers.h"
#include "admin/framework/setupbase.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/sessionwindows.h"

Wattdesk::Wattdesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/wattdesk.qm"));
    SetupBase::setTreeOwner(this);
    serverKinds.append(QStringLiteral("Wattserver"));
    // The texts are looked up once, here, so the translator has to be installed before any action
    // is made.
    actTree = makeAction(QObject::tr("Objects tree setup"), &Wattdesk::OnTreeSetup);
    actIp = makeAction(QObject::tr("Show meter addresses"), &Wattdesk::OnIP);
    actUsers = makeAction(QObject::tr("List users"), &Wattdesk::OnConnections);
    actRights = makeAction(QObject::tr("Personal config"), &Wattdesk::OnPersConfig);
    menu = {actTree, actIp, actUsers, actRights};
}

Wattdesk::~Wattdesk()
{
    QCoreApplication::removeTranslator(translator);
}

// The action is a child of the plug-in and is deleted with it. The slots find it again through
// sender(), which is how they learn the server.
QAction* Wattdesk::makeAction(const QString& text, void (Wattdesk::*slot)())
{
    auto* action = new QAction(text, this);
    action->setWhatsThis(QStringLiteral("Wattserver"));
    connect(action, &QAction::triggered, this, slot);
    return action;
}

TreeEditor* Wattdesk::treeEditor() const { return tree.data(); }
wattdesk::ListUsers* Wattdesk::usersWindow() const { return users.data(); }
wattdesk::PersConf4Objects* Wattdesk::rightsWindow() const { return rights.data(); }

QStringList Wattdesk::NamePlugins()
{
    return serverKinds;
}

void Wattdesk::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

// Hands out the address of a member: the caller must not delete the list or keep it longer than
// the plug-in.
QList<QAction*>* Wattdesk::ListMenuActions()
{
    return &menu;
}

void Wattdesk::OnTreeSetup() { openFor(TreeWindow, qobject_cast<QAction*>(sender())); }
void Wattdesk::OnConnections() { openFor(UsersWindow, qobject_cast<QAction*>(sender())); }
void Wattdesk::OnPersConfig() { openFor(RightsWindow, qobject_cast<QAction*>(sender())); }

void Wattdesk::OnIP()
{
    // Called directly instead of through a signal, there is no sender, and the command goes out
    // with an empty server name.
    auto* action = qobject_cast<QAction*>(sender());
    const QByteArray name = action ? action->data().toString().toUtf8() : QByteArray();
    if (kernel)
        kernel->SetCommand(name, QByteArrayLiteral("Get_ip"), QByteArray(), this);
}

void Wattdesk::open(Window which, const QByteArray& server)
{
    QAction* action = which == TreeWindow ? actTree : which == UsersWindow ? actUsers : actRights;
    // The bytes are read back with toString().toUtf8(); both conversions are UTF-8, so a non-ASCII
    // server name survives the round trip.
    action->setData(server);
    openFor(which, action);
}

void Wattdesk::openFor(Window which, QAction* action)
{
    if (which == TreeWindow) {
        SetupTree(action);
        return;
    }
    SetupBase* window = which == UsersWindow ? static_cast<SetupBase*>(users.data()) : rights.data();
    if (window) {
        // The window is shown and asked before startSetup gives it another server name, so its
        // edits still belong to the server they were made for.
        window->setVisible(true);
        // Unsaved edits are asked about before the reload drops them; Cancel only shows the window.
        if (window->wasChange() == QMessageBox::Cancel) {
            window->raise();
            return;
        }
    } else if (which == UsersWindow) {
        users = new wattdesk::ListUsers(this, kernel, nullptr);
        window = users;
    } else {
        rights = new wattdesk::PersConf4Objects(this, kernel, nullptr);
        window = rights;
    }
    startSetup(window, action);
}

// addDockWidget makes the main window the parent, which is what takes over ownership. With no
// kernel or no main window the widget keeps no parent and opens as a window of its own.
void Wattdesk::dock(QDockWidget* window)
{
    if (kernel && kernel->MainWindow())
        kernel->MainWindow()->addDockWidget(Qt::BottomDockWidgetArea, window);
    window->setVisible(true);
}

void Wattdesk::startSetup(SetupBase* window, QAction* action)
{
    dock(window);
    if (!action)
        return;
    QByteArray name = action->data().toString().toUtf8();
    window->makeTitle(name);
    window->setServName(name);
}

void Wattdesk::SetupTree(QAction* action)
{
    if (!tree) {
        tree = new TreeEditor(this, kernel, nullptr);
    } else {
        tree->setVisible(true);
        if (tree->wasChange() == QMessageBox::Cancel) {
            tree->raise();
            return;
        }
    }
    dock(tree);
    if (!action)
        return;
    // For a server named A1 the title reads "A1: Objects tree setup".
    QString title = action->data().toString() + QStringLiteral(": ") + action->text();
    tree->makeTitle(title);
    // The server is set before reload, so that the reload works with the new name.
    tree->setServer(action->data().toString().toUtf8());
    tree->reload();
}

void Wattdesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    QDataStream in(&data, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_4_5);
    // Every window is offered the answer; each takes only its own requests' answers.
    auto offer = [&](auto* window) {
        if (!window)
            return;
        // The window before may have read part of the stream or left it in an error state;
        // rewinding and resetting lets the next one start at byte 0 with a good status.
        in.device()->seek(0);
        in.resetStatus();
        window->workingAnswer(server, command, in);
    };
    offer(users.data());
    offer(rights.data());
    offer(tree.data());
}

void Wattdesk::NotDelivered(QByteArray& server, QByteArray& command)
{
    if (users && users->takeNotDelivered(server, command))
        return;
    if (rights && rights->takeNotDelivered(server, command))
        return;
    if (tree)
        tree->notDelivered(server, command);
}

void Wattdesk::SessionEnded(SessionEnd why)
{
    if (why == SessionEnd::LinkEnded) {
        if (users)
            users->linkEnded();
        if (rights)
            rights->linkEnded();
        if (tree)
            tree->linkEnded();
        return;
    }
    discardSessionWindow(users);
    discardSessionWindow(rights);
    discardSessionWindow(tree);
    SetupBase::clearTree();
}

// Asks the windows one after another and stops at the first Cancel, so later windows are then not
// asked. What was answered for an earlier window is not undone when the closing is called off.
bool Wattdesk::mayClose()
{
    if (users && users->wasChange() == QMessageBox::Cancel)
        return false;
    if (rights && rights->wasChange() == QMessageBox::Cancel)
        return false;
    return !(tree && tree->wasChange() == QMessageBox::Cancel);
}
