/*
 * Creates the menu actions, keeps at most one editor per entry and passes server answers on to the
 * editors. An action carries the server name as its data; triggering it finds or builds the
 * editor, docks it and hands it that name. Answers and reports visit the editors in enum order
 * through one array of guarded pointers. The kernel interface has to be set before an editor is
 * opened, since createEditor hands it over at construction.
 */
#include "admin/Objectdesk/objectdesk.h"

#include <QAction>
#include <QApplication>
#include <QDataStream>
#include <QMainWindow>
#include <QMessageBox>

#include "admin/framework/setupbase.h"
#include "admin/interfaces/admindock.h"
#include "admin/interfaces/sessionwindows.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "common/clientlanguage.h"

Objectdesk::Objectdesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/Objectdesk.qm"));
    // The shared object tree and its records live as long as the plug-in, past every editor.
    SetupBase::setTreeOwner(this);
    serverNames.append(QStringLiteral("Objectkeep"));
    actCard = makeAction(tr("Setup cards object"), &Objectdesk::OnCard);
    actSensors = makeAction(tr("Setup sensors"), &Objectdesk::OnSensors);
    actControls = makeAction(tr("Setup control"), &Objectdesk::OnControls);
    actGroups = makeAction(tr("Setup groups"), &Objectdesk::OnGroups);
    actPersConfig = makeAction(tr("Personal config"), &Objectdesk::OnPersConfig);
    actTemplCard = makeAction(tr("Template: card"), &Objectdesk::OnTemplCard);
    actTemplSensors = makeAction(tr("Template: sensors"), &Objectdesk::OnTemplSensors);
    actTemplControls = makeAction(tr("Template: control"), &Objectdesk::OnTemplControls);
    actConnections = makeAction(tr("List users"), &Objectdesk::OnConnections);
    // The menu order differs from the enum order: here sensors come before controls.
    menu = {actCard, actSensors, actControls, actGroups, actPersConfig, actTemplCard, actTemplSensors, actTemplControls,
            actConnections};
}

Objectdesk::~Objectdesk()
{
    QCoreApplication::removeTranslator(translator);
}

QAction* Objectdesk::makeAction(const QString& text, void (Objectdesk::*slot)())
{
    auto* action = new QAction(text, this);
    action->setWhatsThis(QStringLiteral("Objectkeep"));
    connect(action, &QAction::triggered, this, slot);
    return action;
}

QStringList Objectdesk::NamePlugins()
{
    return serverNames;
}

void Objectdesk::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

QList<QAction*>* Objectdesk::ListMenuActions()
{
    // The caller gets the member itself, not a copy; it lives as long as the plug-in and must not
    // be deleted.
    return &menu;
}

void Objectdesk::sendCommand(QByteArray* receiver, QByteArray* command, QByteArray* data)
{
    // With no kernel set, nothing is sent.
    if (kernel)
        kernel->SetCommand(*receiver, *command, *data, this);
}

SetupBase* Objectdesk::editor(Editor which) const
{
    return which >= 0 && which < EditorCount ? editors[which].data() : nullptr;
}

// sender() is the triggered action, whose data names the server. Called directly rather than by a
// signal, the slot has no sender, and the editor opens without being given a title or server name.
void Objectdesk::OnCard() { openEditor(CardEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnSensors() { openEditor(SensorEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnControls() { openEditor(ControlEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnGroups() { openEditor(GroupEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnPersConfig() { openEditor(PersonalEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnTemplCard() { openEditor(TemplateCardEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnTemplSensors() { openEditor(TemplateSensorEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnTemplControls() { openEditor(TemplateControlEditor, qobject_cast<QAction*>(sender())); }
void Objectdesk::OnConnections() { openEditor(UserListEditor, qobject_cast<QAction*>(sender())); }

void Objectdesk::open(Editor which, const QByteArray& server)
{
    QAction* action = which == CardEditor ? actCard
        : which == SensorEditor           ? actSensors
        : which == ControlEditor          ? actControls
        : which == GroupEditor            ? actGroups
        : which == PersonalEditor         ? actPersConfig
        : which == TemplateCardEditor     ? actTemplCard
        : which == TemplateSensorEditor   ? actTemplSensors
        : which == TemplateControlEditor  ? actTemplControls
                                          : actConnections;
    // Stored on the action first, because startSetupFor reads the server name from there, as after
    // a click. It stays on the action until it is set again.
    action->setData(server);
    openEditor(which, action);
}

void Objectdesk::openEditor(Editor which, QAction* action)
{
    // The guarded pointer reads as null once the window has been destroyed, for instance together
    // with the main window; the editor is then built anew.
    SetupBase* e = editors[which];
    if (e) {
        e->setVisible(true);
        // Unsaved edits are asked about before the reload drops them; Cancel only shows the window.
        if (e->wasChange() == QMessageBox::Cancel) {
            e->raise();
            return;
        }
    } else {
        e = editorFactory ? editorFactory(which, this, kernel) : createEditor(which);
        // A null from either builder leaves the array entry empty, so the next trigger tries
        // again.
        if (!e)
            return;
        editors[which] = e;
    }
    startSetupFor(e, action);
}

void Objectdesk::startSetup(SetupBase* e)
{
    startSetupFor(e, qobject_cast<QAction*>(sender()));
}

void Objectdesk::startSetupFor(SetupBase* e, QAction* action)
{
    // Docking comes before setVisible: createEditor builds editors without a parent, and such a
    // widget would show as a window of its own.
    if (kernel && kernel->MainWindow())
        dockAtBottom(kernel->MainWindow(), e);
    e->setVisible(true);
    if (!action)
        return;
    QByteArray name = action->data().toString().toUtf8();
    e->makeTitle(name);
    e->setServName(name);
}

void Objectdesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    QDataStream in(&data, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_4_5);
    for (int i = 0; i < EditorCount; ++i) {
        SetupBase* e = editors[i];
        // Closed editors are passed over unless they still wait for this command.
        if (!e || (!e->isVisible() && !e->takesWhileClosed(command)))
            continue;
        // Goes to serverStarted alone; the data is not read for it.
        if (command == "Start_Plugin") {
            e->serverStarted(server);
            continue;
        }
        in.resetStatus();
        e->workingAnswer(server, command, in);
        // All editors share one stream. Going back to the first byte and clearing the status
        // undoes what this editor read or ran into; otherwise the next one would start in the
        // middle or on a failed stream. The loop goes on after an editor takes the answer, so
        // several can use it.
        in.device()->seek(0);
        in.resetStatus();
    }
}

void Objectdesk::NotDelivered(QByteArray& server, QByteArray& command)
{
    for (int i = 0; i < EditorCount; ++i) {
        SetupBase* e = editors[i];
        // Unlike an answer, a report stops at the first editor that takes it.
        if (e && (e->isVisible() || e->takesWhileClosed(command)) && e->takeNotDelivered(server, command))
            return;
    }
}

void Objectdesk::SessionEnded(SessionEnd why)
{
    // On a lost link the editors are told and the shell keeps their windows. Any other reason
    // discards the windows.
    if (why == SessionEnd::LinkEnded) {
        for (int i = 0; i < EditorCount; ++i) {
            if (editors[i])
                editors[i]->linkEnded();
        }
        return;
    }
    for (int i = 0; i < EditorCount; ++i)
        discardSessionWindow(editors[i]);
    // Comes after the windows are discarded, since the editors work on this shared tree.
    SetupBase::clearTree();
}

bool Objectdesk::mayClose()
{
    // Hidden editors are asked too, as they can hold unsaved edits. The first Cancel ends the
    // round, and the editors after it are not asked.
    for (int i = 0; i < EditorCount; ++i) {
        SetupBase* e = editors[i];
        if (e && e->wasChange() == QMessageBox::Cancel)
            return false;
    }
    return true;
}
