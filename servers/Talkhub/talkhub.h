#pragma once

// The chat hub (bus name "ChatServer1"): keeps the users who joined the chat ("Chat_Login": the
// login is the user's "Connections"."Description"), passes public messages to all of them and
// private messages and file-transfer steps to the user registered under the addressee's login,
// and tells everybody when a user leaves ("ClientDisconnected" from the supervisor). Everything
// goes out as bus messages under kChatBusIdentifier. It stores nothing.
//
// A login leaves the address book only with the last joined user who holds it: when one of two
// users with the same login leaves or logs in anew under another login, private messages go to
// the other. Texts and transfer descriptions longer than Main/MaxTextBytes and file pieces longer
// than Main/MaxPieceBytes are not relayed (logged), nor is a message that would not fit one bus
// frame. "QuitSignal" is taken from the supervisor (-1) only.

#include "bus/tserverplugin.h"

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QMap>
#include <QSqlDatabase>
#include <QString>

class Talkhub : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit Talkhub(QObject* parent = nullptr);

    // Reads the ini (the default one when path is empty) and opens the database under "ChatBrowser".
    bool LoadSettings(QString path);
    void Start() override;
    QSqlDatabase currentDatabase() const;

    static const char* const kModuleRevision;
    // Largest bus message the hub sends; the supervisor drops a server whose frame is longer.
    static constexpr qint64 kMessageCeiling = 49000000;

    QByteArray busIdentifier;
    QMap<int, QByteArray> usersById;
    QMap<QByteArray, int> usersByLogin;
    bool inputDataFlag = false;
    qint64 maxTextBytes = 1048576;
    qint64 maxPieceBytes = 16777216;

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);
    void SendBusMessage(QByteArray data, int id);

protected:
    virtual void sendAction(const QByteArray& a1, const QByteArray& a2, const QByteArray& a3, const QColor& colour,
                            int id);
    virtual void sendBusMessage(const QByteArray& first, const QByteArray& second, int id);
    virtual void quitProgram(int code);

private:
    void login(int userId);
    void listUsers();
    void publicMessage(QDataStream& in, int userId);
    // Private messages and the three file steps: the fields after the kind, the addressee's login
    // read between the first field and the piece.
    void relay(const QByteArray& command, const QByteArray& kind, QDataStream& in, int userId, bool withPiece);
    void disconnected(int userId);

    QByteArray senderLogin(int userId);
    // Drops login from the address book when it points at userId, or points it at another joined
    // user with that login.
    void forgetLogin(const QByteArray& login, int userId);
    bool withinCaps(const QByteArray& command, int userId, qint64 textBytes, qint64 pieceBytes);
    void toUser(const QByteArray& message, int id);

    QString connectionName;
};
