/*
 * Shows a received private message and turns its two buttons into actions: ReplyButton asks the
 * chat window for an answer form to the sender, and both buttons end in close().
 */
#include "plugins/Talkline/inputprivatemessage.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "plugins/Talkline/chatdialog.h"

InputPrivateMessage::InputPrivateMessage(QString senderName, ChatDialog* chatDialog, QWidget* parent)
    : QWidget(parent), sender(std::move(senderName)), chat(chatDialog)
{
    setObjectName(QStringLiteral("InputPrivateMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 158);
    plainTextEdit = new QPlainTextEdit(this);
    plainTextEdit->setObjectName(QStringLiteral("plainTextEdit"));
    plainTextEdit->setGeometry(0, 0, 401, 131);
    ReplyButton = new QPushButton(tr("Send"), this);
    ReplyButton->setObjectName(QStringLiteral("ReplyButton"));
    ReplyButton->setGeometry(240, 130, 75, 23);
    CloseButton = new QPushButton(tr("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setGeometry(320, 130, 75, 23);
    setWindowTitle(QStringLiteral("<- ") + sender);
    // These connects are what links the buttons to the slots; a later connectSlotsByName would
    // match the same names and run each slot twice.
    connect(ReplyButton, &QPushButton::clicked, this, &InputPrivateMessage::on_ReplyButton_clicked);
    connect(CloseButton, &QPushButton::clicked, this, &InputPrivateMessage::on_CloseButton_clicked);
}

void InputPrivateMessage::SetText(QString text)
{
    plainTextEdit->setPlainText(text);
}

void InputPrivateMessage::on_ReplyButton_clicked()
{
    // chat reads null once the chat window has been destroyed; the button then just closes this
    // window.
    if (chat)
        chat->openPrivateForm(sender);
    close();
}

void InputPrivateMessage::on_CloseButton_clicked()
{
    close();
}
