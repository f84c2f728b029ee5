#pragma once

// The window for writing one private message to one participant; "Send" sends the whole text
// (an empty one too) through the chat window and closes. Freed when closed.

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class ChatDialog;

class PrivateMessageForm : public QWidget
{
    Q_OBJECT
public:
    PrivateMessageForm(ChatDialog* chat, QString recipient, QWidget* parent = nullptr);

    QString recipientName() const { return recipient; }

public slots:
    void on_SendButton_clicked();
    void on_CancelButton_clicked();

private:
    QPointer<ChatDialog> chat;
    QString recipient;
    QPlainTextEdit* plainTextEdit;
    QPushButton* SendButton;
    QPushButton* CancelButton;
};
