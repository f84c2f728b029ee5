#pragma once

// The window showing one received private message (as plain text); "Send" opens an answer window
// to the sender and closes this one. Freed when closed.

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class ChatDialog;

class InputPrivateMessage : public QWidget
{
    Q_OBJECT
public:
    InputPrivateMessage(QString sender, ChatDialog* chat, QWidget* parent = nullptr);

    void SetText(QString text);
    QString senderName() const { return sender; }

public slots:
    void on_ReplyButton_clicked();
    void on_CloseButton_clicked();

private:
    QString sender;
    QPointer<ChatDialog> chat;
    QPlainTextEdit* plainTextEdit;
    QPushButton* ReplyButton;
    QPushButton* CloseButton;
};
