#include "admin/Relaydesk/relaydesk.h"
#include "common/clientlanguage.h"

#include "admin/Relaydesk/dialog.h"
#include "admin/Relaydesk/schemaretrans.h"
#include "admin/interfaces/adminkernelinterface.h"
#include "admin/interfaces/sessionwindows.h"
#include "common/clientprompter.h"

#include <QAction>
#include <QCoreApplication>
#include <QDataStream>
#include <QMainWindow>
#include <QMessageBox>

Relaydesk::Relaydesk()
{
    // The panel's one language: the Russian texts only in a Russian panel.
    translator = installPanelTranslation(this, QCoreApplication::applicationDirPath(), QStringLiteral("plugins/relaydesk.qm"));
    names.append(QStringLiteral("Retranslator"));
    addMenuAction(QObject::tr("Setup navdata retranslation"), &Relaydesk::OnAccess);
    addMenuAction(QObject::tr("Setup cards retranslation"), &Relaydesk::OnAccessCards);
    addMenuAction(tr("Force send card"), &Relaydesk::OnSendCard);
    addMenuAction(tr("Force send all new cards"), &Relaydesk::OnSendAllCards);
}

Relaydesk::~Relaydesk()
{
    QCoreApplication::removeTranslator(translator);
}

QAction* Relaydesk::addMenuAction(const QString& text, void (Relaydesk::*slot)())
{
    QAction* a = new QAction(text, this);
    a->setWhatsThis(QStringLiteral("Retranslator"));
    connect(a, &QAction::triggered, this, slot);
    menuActions.append(a);
    return a;
}

void Relaydesk::OnAccess()
{
    openSchemaRetrans(QStringLiteral("Objects"));
}

void Relaydesk::OnAccessCards()
{
    openSchemaRetrans(QStringLiteral("Cards"));
}

void Relaydesk::openSchemaRetrans(const QString& listKey)
{
    if (!editor) {
        editor = new SchemaRetrans(this, kernel, nullptr);
        if (kernel && kernel->MainWindow())
            kernel->MainWindow()->addDockWidget(Qt::BottomDockWidgetArea, editor);
    }
    QAction* action = qobject_cast<QAction*>(sender());
    if (!action) {
        editor->setListKey(listKey);
        return;
    }
    editor->show();
    // Reopening reloads: an unsaved scheme is asked about first; Cancel keeps it as it is.
    if (editor->wasChange() == QMessageBox::Cancel)
        return;
    const QString server = action->data().toString();
    editor->makeTitle(server + QStringLiteral(": ") + action->text());
    editor->setServName(server.toUtf8());
    editor->setListKey(listKey);
    editor->reload();
}

void Relaydesk::OnSendCard()
{
    QAction* action = qobject_cast<QAction*>(sender());
    if (!kernel || !action)
        return;
    Dialog dialog;
    unsigned int key = 0;
    for (;;) {
        if (ClientPrompter::active()->exec(&dialog) != QDialog::Accepted)
            return;
        if (dialog.getKeyNumber(key))
            break;
    }
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    out << qint32(key);
    kernel->SetCommand(action->data().toString().toUtf8(), QByteArrayLiteral("Force_Send_Card"), data, this);
}

void Relaydesk::OnSendAllCards()
{
    QAction* action = qobject_cast<QAction*>(sender());
    if (!kernel || !action)
        return;
    kernel->SetCommand(action->data().toString().toUtf8(), QByteArrayLiteral("Force_Send_All_New_Cards"), QByteArray(),
                       this);
}

void Relaydesk::AnswerFromServer(QByteArray& server, QByteArray& command, QByteArray& data)
{
    if (!editor)
        return;
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    editor->workingAnswer(server, command, in);
}

void Relaydesk::NotDelivered(QByteArray& server, QByteArray& command)
{
    if (editor)
        editor->notDelivered(server, command);
}

void Relaydesk::SessionEnded(SessionEnd why)
{
    if (why == SessionEnd::LinkEnded) {
        if (editor)
            editor->linkEnded();
        return;
    }
    discardSessionWindow(editor);
}

bool Relaydesk::mayClose()
{
    return !editor || editor->wasChange() != QMessageBox::Cancel;
}
