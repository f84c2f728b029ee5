#include "admin/Routedesk/routedesk.h"
#include "common/clientlanguage.h"

#include "admin/Routedesk/persconf4opercheck.h"
#include "admin/Routedesk/setupalarmstext.h"
#include "admin/Routedesk/setuplayers.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/sessionwindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMainWindow>
#include <QMessageBox>

Routedesk::Routedesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/Routedesk.qm"));
    serverKinds.append(QStringLiteral("Routewatch"));
    const auto make = [this](const QString& text, void (Routedesk::*slot)()) {
        auto* action = new QAction(text, this);
        action->setWhatsThis(QStringLiteral("Routewatch"));
        connect(action, &QAction::triggered, this, slot);
        menu.append(action);
        return action;
    };
    actLayers = make(QObject::tr("Setup layers"), &Routedesk::OnLayers);
    actAccess = make(QObject::tr("Personal access "), &Routedesk::OnAccess);
    actComments = make(QObject::tr("Alarms comments "), &Routedesk::OnAlarmsTxt);
}

Routedesk::~Routedesk()
{
    QCoreApplication::removeTranslator(translator);
}

QStringList Routedesk::NamePlugins()
{
    return serverKinds;
}

void Routedesk::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

QList<QAction*>* Routedesk::ListMenuActions()
{
    return &menu;
}

SetupLayers* Routedesk::layersEditor() const
{
    return layers;
}

PersConf4OperCheck* Routedesk::accessEditor() const
{
    return access;
}

SetupAlarmsText* Routedesk::commentsEditor() const
{
    return comments;
}

void Routedesk::OnLayers()
{
    if (!layers)
        layers = new SetupLayers(this, kernel);
    startSetup(layers, qobject_cast<QAction*>(sender()));
}

void Routedesk::OnAccess()
{
    if (!access)
        access = new PersConf4OperCheck(this, kernel);
    startSetup(access, qobject_cast<QAction*>(sender()));
}

void Routedesk::OnAlarmsTxt()
{
    if (!comments)
        comments = new SetupAlarmsText(this, kernel);
    startSetup(comments, qobject_cast<QAction*>(sender()));
}

void Routedesk::startSetup(SetupBase* editor, QAction* action)
{
    if (kernel && kernel->MainWindow())
        kernel->MainWindow()->addDockWidget(Qt::BottomDockWidgetArea, editor);
    editor->setVisible(true);
    if (!action)
        return;
    // Edits of the window are asked about before the reload drops them; Cancel only shows it.
    if (editor->wasChange() == QMessageBox::Cancel)
        return;
    QByteArray name = action->data().toString().toUtf8();
    editor->makeTitle(name);
    editor->setServName(name);
}

void Routedesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    QDataStream in(&data, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_4_5);
    const QList<SetupBase*> editors = {layers.data(), access.data(), comments.data()};
    for (SetupBase* e : editors) {
        if (!e)
            continue;
        in.device()->seek(0);
        in.resetStatus();
        e->workingAnswer(server, command, in);
    }
}

void Routedesk::NotDelivered(QByteArray& server, QByteArray& command)
{
    const QList<SetupBase*> editors = {layers.data(), access.data(), comments.data()};
    for (SetupBase* e : editors) {
        if (e && e->takeNotDelivered(server, command))
            return;
    }
}

void Routedesk::SessionEnded(SessionEnd why)
{
    if (why == SessionEnd::LinkEnded) {
        const QList<SetupBase*> editors = {layers.data(), access.data(), comments.data()};
        for (SetupBase* e : editors) {
            if (e)
                e->linkEnded();
        }
        return;
    }
    discardSessionWindow(layers);
    discardSessionWindow(access);
    discardSessionWindow(comments);
    SetupBase::clearTree();
}

bool Routedesk::mayClose()
{
    if (layers && layers->wasChange() == QMessageBox::Cancel)
        return false;
    if (access && access->wasChange() == QMessageBox::Cancel)
        return false;
    return true;
}
