/*
 * Offers one menu action and turns its trigger into a check on the server named in the action's
 * data. Answers are wrapped in a stream and passed to the report window, which decides whether
 * they were asked for. When the link ends, only the expected answers are forgotten; another kind
 * of session end gives up the window too.
 */
#include "admin/Utildesk/utildesk.h"
#include "common/clientlanguage.h"

#include "admin/Utildesk/checkseq.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/sessionwindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMainWindow>

Utildesk::Utildesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/Utildesk.qm"));
    serverKinds.append(QStringLiteral("Utils_Server"));
    actCheck = new QAction(QObject::tr("Check Sequences in DB"), this);
    actCheck->setWhatsThis(QStringLiteral("Utils_Server"));
    connect(actCheck, &QAction::triggered, this, &Utildesk::onCheckSeq);
    menu.append(actCheck);
}

Utildesk::~Utildesk()
{
    QCoreApplication::removeTranslator(translator);
}

QStringList Utildesk::NamePlugins()
{
    return serverKinds;
}

void Utildesk::SetKernelInterface(AdminKernelInterface* k)
{
    kernel = k;
}

QList<QAction*>* Utildesk::ListMenuActions()
{
    return &menu;
}

void Utildesk::onCheckSeq()
{
    // The QPointer turns null when the window is deleted, so the next use makes a new one.
    if (!checkWindow)
        checkWindow = new CheckSeq(this, kernel);
    if (kernel && kernel->MainWindow())
        kernel->MainWindow()->addDockWidget(Qt::BottomDockWidgetArea, checkWindow);
    checkWindow->setVisible(true);
    auto* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // The name has to be set before start(), which sends to whatever server the window holds.
    checkWindow->setServerName(action->data().toString().toLatin1());
    checkWindow->start();
}

void Utildesk::SessionEnded(SessionEnd why)
{
    if (why == SessionEnd::LinkEnded) {
        if (checkWindow)
            checkWindow->linkEnded();
        return;
    }
    // The report shows what the last administrator asked for.
    discardSessionWindow(checkWindow);
}

void Utildesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    if (!checkWindow)
        return;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    checkWindow->workingAnswer(server, command, in);
}
