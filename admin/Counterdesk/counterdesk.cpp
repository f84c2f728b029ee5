/*
 * Offers one menu action and routes what the panel reports (answers, undelivered requests, the end
 * of a session, closing) to a single editor window. That window does not exist until the action is
 * first used, so the routes have to allow for a null editor. The same window serves every server:
 * using the action retargets it.
 */
#include "admin/Counterdesk/counterdesk.h"
#include "common/clientlanguage.h"

#include "admin/Counterdesk/counterseditor.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/sessionwindows.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMainWindow>
#include <QMessageBox>

Counterdesk::Counterdesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/counterdesk.qm"));
    names.append(QStringLiteral("Wattregistry"));
    actEditor = new QAction(QObject::tr("Table of counters editor"), this);
    actEditor->setWhatsThis(QStringLiteral("Wattregistry"));
    connect(actEditor, &QAction::triggered, this, &Counterdesk::OnAccess);
    menuActions.append(actEditor);
}

Counterdesk::~Counterdesk()
{
    QCoreApplication::removeTranslator(translator);
}

void Counterdesk::OnAccess()
{
    openSchemaRetrans();
}

void Counterdesk::openSchemaRetrans()
{
    if (!editor) {
        editor = new CountersEditor(this, kernel, nullptr);
        if (kernel && kernel->MainWindow())
            kernel->MainWindow()->addDockWidget(Qt::BottomDockWidgetArea, editor);
    }
    editor->setVisible(true);
    // sender() works here because the slot OnAccess calls this directly. Without a triggering
    // action the window is only shown and keeps its rows.
    QAction* action = qobject_cast<QAction*>(sender());
    if (!action)
        return;
    // Retargeting reloads: the rows not saved are asked about first; Cancel keeps them.
    if (editor->wasChange() == QMessageBox::Cancel)
        return;
    const QString server = action->data().toString();
    editor->makeTitle(server + QStringLiteral(": ") + action->text());
    // Set after the question above, since a Yes there saves to the server still named in the
    // editor, and before reload(), which sends its request to this name.
    editor->setServName(server.toUtf8());
    editor->reload();
}

void Counterdesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    if (!editor)
        return;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    editor->workingAnswer(server, command, in);
}

void Counterdesk::NotDelivered(QByteArray& server, QByteArray& command)
{
    if (editor)
        editor->notDelivered(server, command);
}

void Counterdesk::SessionEnded(SessionEnd why)
{
    // A lost link keeps the window and its edits; any other end gives the window up.
    if (why == SessionEnd::LinkEnded) {
        if (editor)
            editor->linkEnded();
        return;
    }
    discardSessionWindow(editor);
}

bool Counterdesk::mayClose()
{
    return !editor || editor->wasChange() != QMessageBox::Cancel;
}
