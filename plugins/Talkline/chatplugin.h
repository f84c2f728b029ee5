#pragma once

// Talkline: the chat plug-in. It has no link of its own: commands go to the chat hub
// ("ChatServer1") through the connection plug-in, and the hub's bus messages (identifier
// kChatBusIdentifier) come back through MessageFromServer into the chat window.

#include <QByteArray>
#include <QList>
#include <QObject>

#include "common/interfaces.h"

class QTranslator;
class ChatDialog;

class ChatPlugin : public QObject, public PluginInterface
{
    Q_OBJECT
    Q_INTERFACES(PluginInterface)
public:
    ChatPlugin();
    ~ChatPlugin() override;
    ChatPlugin(const ChatPlugin&) = delete;
    ChatPlugin& operator=(const ChatPlugin&) = delete;

    QString Name() override { return QStringLiteral("Talkline"); }
    QString Hint() override { return QStringLiteral("Chat"); }
    // Messages between users are the session's: another user at this client reads none of them.
    void SessionEnded(SessionEnd why) override;
    QWidget* CentralTab() override;
    using PluginInterface::CentralTab;
    void SetKernelInterface(KernelInterface* k) override;
    QList<QByteArray>* GetListenInterfaces() override { return &listenInterfaces; }
    void MessageFromServer(QByteArray& channel, QByteArray& data) override;

    Q_INVOKABLE QWidget* Chat() const;

public slots:
    void OnConnectToServer(QByteArray& address);
    void OnConnectionStateChanged(bool connected, QString text);
    void SendMessage(QString text);
    void SendPrivateMessage(QString user, QString text);
    void SendCommand(const QByteArray& command, const QList<QByteArray>& fields);

private:
    QTranslator* translator = nullptr;
    QList<QByteArray> listenInterfaces;
    ChatDialog* chat = nullptr;
    KernelInterface* kernel = nullptr;
};
