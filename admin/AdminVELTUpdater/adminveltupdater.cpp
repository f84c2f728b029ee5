/*
 * Links the panel to its archive editors: the menu action creates an editor, docks it and gives it
 * a server, and the panel's callbacks are then passed to the editor held in current. An editor
 * sends its requests through the kernel pointer it was given at construction, so
 * SetKernelInterface has to run before the action fires. Editors are tracked by QPointer, which
 * turns null when a window is deleted elsewhere.
 */
#include "admin/AdminVELTUpdater/adminveltupdater.h"
#include "common/clientlanguage.h"

#include "admin/AdminVELTUpdater/setupufiles.h"
#include "admin/interfaces/admindock.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/sessionwindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMainWindow>
#include <QMessageBox>

AdminVELTUpdater::AdminVELTUpdater()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/AdminVELTUpdater.qm"));
    kinds.append(QStringLiteral("VeltUpdater_Server"));
    menuAction = new QAction(tr("Setup UFiles"), this);
    menuAction->setWhatsThis(QStringLiteral("VeltUpdater_Server"));
    menuAction->setObjectName(QStringLiteral("aSetupUFiles"));
    connect(menuAction, &QAction::triggered, this, &AdminVELTUpdater::OnUFiles);
    menuActions.append(menuAction);
}

AdminVELTUpdater::~AdminVELTUpdater()
{
    // A loaded module's instance may outlive the application object at exit.
    if (QCoreApplication::instance())
        QCoreApplication::removeTranslator(translator);
    // Docked editors are left to the panel window; data() is null for one already gone, and
    // deleting null does nothing.
    for (const QPointer<VeltUpdaterAdmin::SetupBase>& editor : loose)
        delete editor.data();
}

QStringList AdminVELTUpdater::NamePlugins()
{
    return kinds;
}

void AdminVELTUpdater::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

QList<QAction*>* AdminVELTUpdater::ListMenuActions()
{
    return &menuActions;
}

void AdminVELTUpdater::OnUFiles()
{
    auto* editor = new VeltUpdaterAdmin::SetupUFiles(this, kernel);
    // Set before startSetup, whose setServName already sends the list request: the reply is routed
    // through current.
    current = editor;
    opened.append(editor);
    startSetup(editor);
}

void AdminVELTUpdater::startSetup(VeltUpdaterAdmin::SetupBase* editor)
{
    QMainWindow* window = kernel ? kernel->MainWindow() : nullptr;
    if (window) {
        dockAtBottom(window, editor);
    } else {
        loose.append(editor);
    }
    // A direct call has no sending action: the editor then stays without a title, a server and a
    // list.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    QByteArray server = action->data().toString().toUtf8();
    editor->makeTitle(server);
    editor->setServName(server);
}

void AdminVELTUpdater::sendCommand(QByteArray* receiver, QByteArray* command, QByteArray* data)
{
    if (kernel && receiver && command && data)
        kernel->SetCommand(*receiver, *command, *data, this);
}

void AdminVELTUpdater::AnswerFromServer(QByteArray& first, QByteArray& command, QByteArray& data)
{
    if (!current)
        return;
    current->serverAnswered(first);
    // The editor writes its requests with this same stream version; reading with another could
    // misplace types such as QDateTime.
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    current->workingAnswer(first, command, in);
}

void AdminVELTUpdater::NotDelivered(QByteArray& server, QByteArray& command)
{
    if (current)
        current->notDelivered(server, command);
}

void AdminVELTUpdater::SessionEnded(SessionEnd why)
{
    if (why == SessionEnd::LinkEnded) {
        if (current)
            current->linkEnded();
        return;
    }
    // Cleared first, so a callback that comes while the windows are discarded finds no editor.
    current = nullptr;
    for (QPointer<VeltUpdaterAdmin::SetupBase>& editor : opened)
        discardSessionWindow(editor);
    opened.clear();
    loose.clear();
}

bool AdminVELTUpdater::mayClose()
{
    return !(current && current->wasChange() == QMessageBox::Cancel);
}
