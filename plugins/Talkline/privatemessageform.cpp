/*
 * Lets the user write one private message and hands it to the chat window together with the
 * recipient's name. Both buttons end in close(), and the cancel button passes nothing on.
 */
#include "plugins/Talkline/privatemessageform.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "plugins/Talkline/chatdialog.h"

PrivateMessageForm::PrivateMessageForm(ChatDialog* chatDialog, QString recipientName, QWidget* parent)
    : QWidget(parent), chat(chatDialog), recipient(std::move(recipientName))
{
    setObjectName(QStringLiteral("PrivateMessageForm"));
    // close() schedules the deletion of this object for later, so a slot that has called it can
    // still return normally.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 125);
    plainTextEdit = new QPlainTextEdit(this);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setGeometry(0, 0, 401, 101);
    SendButton = new QPushButton(tr("Send"), this);
    SendButton->setObjectName(QStringLiteral("SendButton"));
    SendButton->setGeometry(240, 100, 75, 23);
    CancelButton = new QPushButton(tr("Cansel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(320, 100, 75, 23);
    setWindowTitle(QStringLiteral("->") + recipient);
    connect(SendButton, &QPushButton::clicked, this, &PrivateMessageForm::on_SendButton_clicked);
    connect(CancelButton, &QPushButton::clicked, this, &PrivateMessageForm::on_CancelButton_clicked);
}

void PrivateMessageForm::on_SendButton_clicked()
{
    // The text is read here, before close(). If the chat window is already destroyed, chat is null
    // and the text is dropped.
    if (chat)
        chat->sendPrivateMessage(recipient, plainTextEdit->toPlainText());
    close();
}

void PrivateMessageForm::on_CancelButton_clicked()
{
    close();
}
