#pragma once

// The sending side every TCP relay shares: records wait in a bounded FIFO in arrival order and
// leave it only when the platform confirms them. At most `window` packets are out unconfirmed;
// a platform that confirms nothing for `confirmTimeoutMs` (or stops reading) is aborted and
// reconnected, and the next connection resends from the first unconfirmed record, the same
// bytes (a packet is encoded once, at its first sending, so its numbers leave no gaps).
// The queue bounds the records not out on the present connection (those out, at most `window`,
// stay until confirmed); a full queue drops the oldest of them, and each burst of drops is
// reported once, with its count.
// Everything runs on socket and timer signals: no handler waits or spins the event loop.

#include "common/recordmessage.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QVector>

#include <deque>

// What the platform said, as the protocol read it.
struct RelayAnswers
{
    bool handshakeDone = false; // the opening (login, identity) was accepted
    int inOrder = 0;            // confirmations of the oldest unconfirmed packets, one each
    QVector<quint32> keys;      // confirmations of the packets with these keys
    QString problem;            // not empty: the connection is reset
    QStringList notes;          // lines for the log (answers that refuse a packet)
};

class RelayProtocol
{
public:
    virtual ~RelayProtocol() = default;
    // Bytes that open every connection; records follow once parse() reports handshakeDone.
    // Empty: records go at once.
    virtual QByteArray handshake() { return QByteArray(); }
    // The opening as the live view may show it (a login's secret masked).
    virtual QByteArray shownOpening(const QByteArray& opening) const { return opening; }
    // The packet of one record, built at its first sending. key: the number its confirmation
    // names (ignored by protocols that confirm in order).
    virtual QByteArray encode(const RecordMessage& record, quint32& key) = 0;
    // Takes whole answers from the front of buffer; an incomplete one stays. On a damaged answer
    // (problem set) the answers before it are taken and reported, the damaged one stays.
    virtual void parse(QByteArray& buffer, RelayAnswers& out) = 0;
};

struct RelayLimits
{
    int queueSize = 100000;       // records kept while the platform is away (besides the window)
    int window = 64;              // packets sent and not yet confirmed
    int confirmTimeoutMs = 30000; // no confirmation for this long: reconnect
    int reconnectMs = 5000;       // between connection attempts
    int overflowReportMs = 1000;  // a burst of drops ends after this long without one
};

class RelayLink : public QObject
{
    Q_OBJECT
public:
    explicit RelayLink(RelayProtocol* protocol, QObject* parent = nullptr);
    ~RelayLink() override;

    void setLimits(const RelayLimits& limits);
    const RelayLimits& limits() const { return lim; }
    // Used by the next connection attempt.
    void setPeer(const QString& host, quint16 port);
    QString host() const { return peerHost; }
    quint16 port() const { return peerPort; }
    // Starts connecting now and keeps the link up from then on.
    void start();
    void stop();

    void enqueue(const RecordMessage& record);

    int queued() const { return int(items.size()); }
    int unconfirmed() const { return outstanding; }
    bool ready() const { return state == Ready; }
    qint64 confirmedTotal() const { return confirmedCount; }
    qint64 droppedTotal() const { return droppedCount; }
    qint64 sentTotal() const { return sentCount; }
    QTcpSocket& socket() { return sock; }

signals:
    // A line for the log (and the live view).
    void logLine(const QString& text);
    // Traffic for the live view: what was sent or received.
    void traffic(const QString& text, const QByteArray& bytes, bool sent);
    void connectedToPeer();

private slots:
    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTick();
    void onConfirmTimeout();
    void onOverflowReport();

private:
    struct Item
    {
        RecordMessage record;
        QByteArray wire; // the packet as first sent; empty until then
        quint32 key = 0;
        bool confirmed = false;
    };
    enum State { Down, Connecting, Handshake, Ready };

    void pump();
    void confirm(const RelayAnswers& answers);
    void popConfirmed();
    int waiting() const; // records not out on the present connection
    void dropOldest();
    void resetConnection(const QString& why);
    void connectNow();

    RelayProtocol* proto;
    RelayLimits lim;
    QString peerHost;
    quint16 peerPort = 0;
    QTcpSocket sock;
    QTimer tickTimer;
    QTimer confirmTimer;
    QTimer overflowTimer;
    State state = Down;
    bool running = false;
    std::deque<Item> items;
    int sentUpTo = 0;    // items before this index went out on the present connection
    int outstanding = 0; // of those, not confirmed
    QByteArray inBuffer;
    qint64 confirmedCount = 0;
    qint64 droppedCount = 0;
    qint64 sentCount = 0;
    qint64 burstDrops = 0;
};
