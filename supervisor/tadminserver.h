#pragma once

#include "supervisor/clientbacklog.h"
#include "supervisor/gatewayframe.h"
#include "supervisor/usershare.h"

#include <QSslSocket>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <atomic>
#include <memory>

// A login whose password check is waiting for its turn, queued or running. Shared between the
// connection and the pool thread: a connection that closes sets cancelled, and a check that has
// not begun yet then costs nothing.
struct PendingLogin
{
    std::atomic<bool> cancelled{false};
    bool counted = false; // still counted among the kernel's pending checks
    bool waiting = false; // waiting for its slot (slot, in ms of the kernel's login clock)
    qint64 slot = 0;
    // Held behind its address's failures across names (addressSlot), once at most.
    bool addressWaiting = false;
    bool addressHeld = false;
    qint64 addressSlot = 0;
    // Held behind its name's failures from addresses it never logged in from (nameSlot), once at most.
    bool nameWaiting = false;
    bool nameHeld = false;
    qint64 nameSlot = 0;
    bool ownAddress = false; // its name logged in from its address before
    int userId = 0;          // the user its name names, 0 for none (looked up with its check)
    QString address;      // the peer address, kept for the failure count
    QString login;
    QString password;
    QString revision;
    bool fromPanel = false;
    bool databaseFailed = false; // the login could not be looked up
    bool clean = false; // neither its name from its address nor its address had failed
    bool known = false; // its name logged in from its address before
    bool vouched = false; // known by a colleague's login from its address, not its own
    qint64 turn = 0;    // its place among the checks of its kind, the lower first

    // Failures are counted per address and login name.
    static QString keyOf(const QString& address, const QString& login) { return address + QChar(0) + login; }
    QString throttleKey() const { return keyOf(address, login); }
};

// One gateway connection. Its user id is also its object name (decimal text, empty = 0).
class MySSlSocket : public QSslSocket
{
    Q_OBJECT
public:
    MySSlSocket(QObject* parent, bool compression);

    qint32 frameSize = 0;   // declared length of the command frame under way, 0 between frames
    qint32 missedCount = 0; // before the handshake: its waiting time; after: unanswered pings
    // Encrypted bytes that have left for the peer, and that count at the last ping. A peer
    // that takes none of what waits for it has read no ping, whatever pongs it sends.
    qint64 bytesTaken = 0;
    qint64 takenAtPing = 0;
    bool takesNothing = false;
    // Runs of the periodic check while still handshaking: each handshake's own deadline. Newer
    // accepts never count here, or a burst of clients (after a restart, say) would close the
    // ones still handshaking.
    qint32 handshakeChecks = 0;
    // No byte from the peer yet: its TLS handshake has not begun.
    bool silent = true;
    qint64 acceptedAt = 0; // ms of the kernel's login clock
    qint64 helloAt = -1;    // its first bytes came
    qint64 answeredAt = -1; // the gateway answered its hello (seen at the latest by then)
    int framesBeforeLogin = 0;
    qint64 encryptedAt = -1; // when its handshake was done, -1 before
    bool authorized = false;
    QString revision;       // the client's installed revision, from its login
    QString loginName;      // the login it was accepted under (the connection list needs no query)
    bool fromPanel = false; // the login came from the admin panel
    bool loginPending = false; // a password is being verified; further frames wait
    std::shared_ptr<PendingLogin> pendingLogin;

    int userId() const { return uid; }
    void setUserId(int id);

    // Bytes read from the socket and not yet cut into frames.
    FrameCutter cutter;
    // Positions held back while the peer does not keep up.
    ClientBacklog backlog;
    // Its requests in flight to the servers and whether its frames wait for them.
    UserShare share;

    QString peerText() const; // "address:port"

    // Bytes that may wait for the peer, 0 for no limit. A write past it is not taken and
    // overLimit() is emitted, once: the connection is to be closed.
    qint64 writeLimit = 0;

signals:
    void overLimit();

protected:
    qint64 writeData(const char* data, qint64 len) override;

private:
    int uid = 0;
    bool over = false;
};

// The gateway listener: hands every accepted TCP connection out as a MySSlSocket. Connects are
// taken from the queue acceptBatch at a time and handed out from the event loop afterwards: under
// a flood of connects, accepting until the queue is empty would never end, and no other
// connection, timer or answer would get its turn.
class TAdminServer : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr int acceptBatch = 32;

    explicit TAdminServer(QObject* parent);

    // listen() with a queue of backlog connects waiting to be accepted (Qt's own is 50): a burst of
    // clients after a restart would otherwise find the queue full and retry for seconds.
    bool listenWide(const QHostAddress& address, quint16 port, int backlog = 1024);

    // Connections accepted afterwards take the flag over; existing ones keep theirs.
    void enableSslCompression(bool enable) { compression = enable; }
    bool sslCompression() const { return compression; }

signals:
    void newConnection(MySSlSocket* socket);

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    void handOut();

    bool compression = false;
    bool handOutQueued = false;
};
