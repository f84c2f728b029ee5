#include "servers/Talkhub/talkhub.h"

#include "bus/commandlist.h"
#include "bus/dbsession.h"
#include "common/busidentifiers.h"
#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlQuery>

#include <functional>

const char* const Talkhub::kModuleRevision = "22:97b9d8b87b81";

namespace {

QByteArray message(const std::function<void(QDataStream&)>& fill)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_5);
    fill(out);
    return bytes;
}

} // namespace

Talkhub::Talkhub(QObject* parent)
    : TServerPlugin(parent)
    , busIdentifier(kChatBusIdentifier)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
}

bool Talkhub::LoadSettings(QString path)
{
    if (path.isEmpty())
        path = getIniNameDefault(false);
    TServerPlugin::LoadSettings(path);
    QSettings settings(path, QSettings::IniFormat);
    QSettings* templ = prepareTemplateSettings();
    templ->setValue(QStringLiteral("Main/MaxTextBytes"), maxTextBytes);
    templ->setValue(QStringLiteral("Main/MaxPieceBytes"), maxPieceBytes);
    rebuildSettingsByTemplate(settings, *templ);
    bool ok = false;
    const qint64 text = settings.value(QStringLiteral("Main/MaxTextBytes")).toString().toLongLong(&ok);
    if (ok && text > 0)
        maxTextBytes = text;
    const qint64 piece = settings.value(QStringLiteral("Main/MaxPieceBytes")).toString().toLongLong(&ok);
    if (ok && piece > 0)
        maxPieceBytes = piece;
    connectionName = QStringLiteral("ChatBrowser");
    return openDataBaseBySettings(connectionName, settings, QStringLiteral("Base"), QString());
}

void Talkhub::Start()
{
}

QSqlDatabase Talkhub::currentDatabase() const
{
    return liveDatabase(connectionName);
}

void Talkhub::sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                         int id)
{
    SetAction(a1, a2, a3, colour, id);
}

void Talkhub::sendBusMessage(const QByteArray& first, const QByteArray& second, int id)
{
    TServerPlugin::SendBusMessage(first, second, id);
}

void Talkhub::quitProgram(int code)
{
    QCoreApplication::exit(code);
}

void Talkhub::SendBusMessage(QByteArray data, int id)
{
    sendBusMessage(busIdentifier, data, id);
}

void Talkhub::toUser(const QByteArray& bytes, int id)
{
    SendBusMessage(bytes, id);
}

// Every command AdminCommand below takes, placed as one that changes what is stored or one that
// does not: a new branch adds its name to one of the two. None writes: messages and file pieces are
// passed on to the users online and never stored; "Chat_Login" and "ClientDisconnected" change only
// who is online.
namespace {

const char* const kReaders[] = {"Chat_Login", "Chat_All_Users", "Chat_Message", "Chat_Private_Message", "Chat_File_Send_Request", "Chat_File_Send_Accept", "Chat_File_Pice", "ClientDisconnected", "Input_Data_On", "Input_Data_Off", "About", "QuitSignal"};

} // namespace

QList<QByteArray> Talkhub::writingCommands()
{
    return {};
}

QList<QByteArray> Talkhub::readingCommands()
{
    return commandList(kReaders);
}

void Talkhub::AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket)
{
    Q_UNUSED(socket);
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_4_5);
    if (command == "Chat_Login") {
        login(userId);
    } else if (command == "Chat_All_Users") {
        listUsers();
    } else if (command == "Chat_Message") {
        publicMessage(in, userId);
    } else if (command == "Chat_Private_Message") {
        relay(command, QByteArrayLiteral("PrivateMessage"), in, userId, false);
    } else if (command == "Chat_File_Send_Request") {
        relay(command, QByteArrayLiteral("FileSendRequest"), in, userId, false);
    } else if (command == "Chat_File_Send_Accept") {
        relay(command, QByteArrayLiteral("FileSendAccept"), in, userId, false);
    } else if (command == "Chat_File_Pice") {
        relay(command, QByteArrayLiteral("FilePice"), in, userId, true);
    } else if (command == "ClientDisconnected") {
        disconnected(userId);
    } else if (command == "Input_Data_On") {
        inputDataFlag = true;
    } else if (command == "Input_Data_Off") {
        inputDataFlag = false;
    } else if (command == "About") {
        const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %2\n\n"
                                               "----\nИнформация о работе модуля.\nАктивных пользователей: %4")
                                 .arg(QStringLiteral("5.4.") + QLatin1String(kModuleRevision), getTessilVersion())
                                 .arg(usersById.size());
        sendAction(QByteArrayLiteral("About"), text.toUtf8(), QByteArray(), QColor(Qt::red), userId);
    } else if (command == "QuitSignal") {
        if (userId != -1) {
            logMessage(QStringLiteral("Talkhub: QuitSignal from user %1 ignored: only the supervisor may send it")
                           .arg(userId));
            return;
        }
        quitProgram(0);
    }
}

void Talkhub::login(int userId)
{
    QByteArray name;
    QSqlQuery q(currentDatabase());
    q.prepare(QStringLiteral("SELECT \"Description\" FROM \"Connections\" WHERE \"Id\" = ?"));
    q.addBindValue(userId);
    if (q.exec() && q.next())
        name = q.value(0).toString().toUtf8();
    toUser(message([&](QDataStream& s) { s << QByteArrayLiteral("Login") << name; }), userId);
    if (name.isEmpty())
        return;
    const auto old = usersById.constFind(userId);
    const QByteArray oldName = old == usersById.constEnd() ? QByteArray() : old.value();
    usersById.insert(userId, name);
    if (!oldName.isEmpty() && oldName != name)
        forgetLogin(oldName, userId);
    usersByLogin.insert(name, userId);
}

void Talkhub::forgetLogin(const QByteArray& login, int userId)
{
    const auto it = usersByLogin.find(login);
    if (it == usersByLogin.end() || it.value() != userId)
        return;
    for (auto u = usersById.constBegin(); u != usersById.constEnd(); ++u) {
        if (u.key() != userId && u.value() == login) {
            it.value() = u.key();
            return;
        }
    }
    usersByLogin.erase(it);
}

void Talkhub::listUsers()
{
    const QByteArray bytes = message([&](QDataStream& s) {
        s << QByteArrayLiteral("ListUsers") << qint32(usersById.size());
        for (const QByteArray& name : qAsConst(usersById))
            s << name;
    });
    const QList<int> ids = usersById.keys();
    for (int id : ids)
        toUser(bytes, id);
}

QByteArray Talkhub::senderLogin(int userId)
{
    // A user who never logged in counts as joined from his first message on, with no name.
    const auto it = usersById.constFind(userId);
    if (it != usersById.constEnd())
        return it.value();
    usersById.insert(userId, QByteArray());
    return QByteArray();
}

bool Talkhub::withinCaps(const QByteArray& command, int userId, qint64 textBytes, qint64 pieceBytes)
{
    if (textBytes <= maxTextBytes && pieceBytes <= maxPieceBytes)
        return true;
    logMessage(QStringLiteral("Talkhub: \"%1\" of user %2 not relayed: %3 bytes of text (at most %4), %5 of file piece "
                              "(at most %6)")
                   .arg(QString::fromUtf8(command))
                   .arg(userId)
                   .arg(textBytes)
                   .arg(maxTextBytes)
                   .arg(pieceBytes)
                   .arg(maxPieceBytes));
    return false;
}

void Talkhub::publicMessage(QDataStream& in, int userId)
{
    QByteArray text;
    in >> text;
    if (!withinCaps(QByteArrayLiteral("Chat_Message"), userId, text.size(), 0))
        return;
    const QByteArray from = senderLogin(userId);
    const QByteArray bytes = message([&](QDataStream& s) { s << QByteArrayLiteral("Message") << from << text; });
    if (bytes.size() > kMessageCeiling) {
        logMessage(QStringLiteral("Talkhub: message of user %1 too large for one bus frame; not relayed").arg(userId));
        return;
    }
    const QList<int> ids = usersById.keys();
    for (int id : ids)
        toUser(bytes, id);
}

void Talkhub::relay(const QByteArray& command, const QByteArray& kind, QDataStream& in, int userId, bool withPiece)
{
    QByteArray first, addressee, piece;
    in >> first >> addressee;
    if (withPiece)
        in >> piece;
    if (!withinCaps(command, userId, first.size(), piece.size()))
        return;
    const QByteArray from = senderLogin(userId);
    const auto to = usersByLogin.constFind(addressee);
    if (to == usersByLogin.constEnd())
        return;
    const QByteArray bytes = message([&](QDataStream& s) {
        s << kind << from << first;
        if (withPiece)
            s << piece;
    });
    if (bytes.size() > kMessageCeiling) {
        logMessage(QStringLiteral("Talkhub: \"%1\" of user %2 too large for one bus frame; not relayed")
                       .arg(QString::fromUtf8(command))
                       .arg(userId));
        return;
    }
    toUser(bytes, to.value());
}

void Talkhub::disconnected(int userId)
{
    const QByteArray name = usersById.value(userId);
    usersById.remove(userId);
    forgetLogin(name, userId);
    const QByteArray bytes = message([&](QDataStream& s) { s << QByteArrayLiteral("UserExits") << name; });
    const QList<int> ids = usersById.keys();
    for (int id : ids)
        toUser(bytes, id);
}
