/*
 * Joins the chat window to the client's kernel. The window's signals become named commands that
 * all leave through SendCommand, and bus messages with the chat identifier go the other way into
 * the window. The kernel's notifier drives the login on connecting and the notice in the chat when
 * the link drops. Until SetKernelInterface has supplied a kernel with a connection, commands are
 * dropped.
 */
#include "plugins/Talkline/chatplugin.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

#include "common/busidentifiers.h"
#include "common/clientlanguage.h"
#include "common/clientprompter.h"
#include "plugins/Talkline/chatdialog.h"
#include "plugins/Talkline/talklinewire.h"

ChatPlugin::ChatPlugin()
{
    const QString dir = clientApplicationDir();
    translator = new QTranslator(this);
    // Installed before the window is created, so that texts translated during its construction
    // already find the translator.
    if (loadClientTranslation(translator, dir, dir + QStringLiteral("/plugins"), QStringLiteral("Talkline")))
        QCoreApplication::installTranslator(translator);
    listenInterfaces.append(QByteArray(kChatBusIdentifier));
    // Has no parent here; the destructor deletes it, while CentralTab and Chat only hand out the
    // pointer.
    chat = new ChatDialog;
    QSettings settings(dir + QStringLiteral("/Settings/Talkline.ini"), QSettings::IniFormat);
    bool ok = false;
    const qint64 max = settings.value(QStringLiteral("Main/MaxFileSize")).toLongLong(&ok);
    // A missing or non-numeric entry leaves `ok` false, and a negative one fails the second test;
    // both keep the window's default. 0 is valid and lets only empty files through.
    if (ok && max >= 0)
        chat->setMaxFileSize(max);
    connect(chat, &ChatDialog::sendMessage, this, &ChatPlugin::SendMessage);
    connect(chat, &ChatDialog::sendPrivateMessage_signal, this, &ChatPlugin::SendPrivateMessage);
    connect(chat, &ChatDialog::command, this, &ChatPlugin::SendCommand);
}

ChatPlugin::~ChatPlugin()
{
    delete chat;
}

QWidget* ChatPlugin::CentralTab()
{
    return chat;
}

QWidget* ChatPlugin::Chat() const
{
    return chat;
}

void ChatPlugin::SetKernelInterface(KernelInterface* k)
{
    kernel = k;
    // A null kernel is stored too, which makes SendCommand drop commands; there is then no
    // notifier to connect to.
    KernelNotifyer* n = k ? k->GetKernelNotifyer() : nullptr;
    if (!n)
        return;
    connect(n, &KernelNotifyer::OnConnectToServerSignal, this, &ChatPlugin::OnConnectToServer);
    connect(n, &KernelNotifyer::OnConnectionStateChangedSignal, this, &ChatPlugin::OnConnectionStateChanged);
}

void ChatPlugin::SessionEnded(SessionEnd why)
{
    // A lost link keeps the user's lines (the chat says it was disconnected).
    if (why == SessionEnd::UserChanged)
        chat->endUserSession();
}

void ChatPlugin::MessageFromServer(QByteArray& channel, QByteArray& data)
{
    if (channel != QByteArray(kChatBusIdentifier))
        return;
    chat->takeBusMessage(data);
}

void ChatPlugin::OnConnectToServer(QByteArray& address)
{
    // Logs in only when the address has some part besides colons: "host:80" gives two parts and
    // sends Chat_Login, while "" or ":" gives none.
    if (!QString::fromUtf8(address).split(QLatin1Char(':'), Qt::SkipEmptyParts).isEmpty())
        SendCommand(QByteArrayLiteral("Chat_Login"), {});
}

void ChatPlugin::OnConnectionStateChanged(bool connected, QString text)
{
    Q_UNUSED(text);
    if (!connected)
        chat->shitHappens();
}

void ChatPlugin::SendMessage(QString text)
{
    SendCommand(QByteArrayLiteral("Chat_Message"), {text.toUtf8()});
}

void ChatPlugin::SendPrivateMessage(QString user, QString text)
{
    // The text comes first and the addressee second, as in the file commands, where the user's
    // name also follows the payload.
    SendCommand(QByteArrayLiteral("Chat_Private_Message"), {text.toUtf8(), user.toUtf8()});
}

void ChatPlugin::SendCommand(const QByteArray& command, const QList<QByteArray>& fields)
{
    // The connection is asked for anew with each command and not kept, so a kernel that has none
    // at the moment just loses this command, without a report to the caller.
    ConnectionInterface* connection = kernel ? kernel->GetConnectionInterface() : nullptr;
    if (!connection)
        return;
    QByteArray receiver = QByteArrayLiteral("ChatServer1");
    QByteArray name = command;
    // A command without fields, such as Chat_Login, carries empty data and not a packed empty
    // list.
    QByteArray data = fields.isEmpty() ? QByteArray() : TalklineWire::fields(fields);
    connection->SetCommand(receiver, name, data, this);
}
