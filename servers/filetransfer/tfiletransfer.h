#pragma once

// File transfer over UDP between a site relay and the metering server: one file at a time per
// peer, zlib-compressed, cut into numbered blocks of at most 250 bytes (block 0 the header: the
// block count and the file name). The receiver acknowledges the blocks it holds whenever the
// sender asks; the sender repeats what is not acknowledged.
//
// The class knows no sockets: the owner sends what SendData / SendDataTo emit and passes every
// datagram it receives to ReceiveData, naming the peer it came from. Receive state is kept per
// peer, so two relays (even with one transfer id) never mix their files, and answers go to the
// peer that asked. What a receiver holds is bounded: a file may announce at most the blocks the
// largest allowed file packs into, the blocks of unfinished files of all peers together stay
// under a byte cap (the peer heard from longest ago loses its partial file first), a finished
// file keeps no blocks, and a peer silent for a minute is forgotten.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTimerEvent;

struct TTransferData
{
    char data[251] = {};
    qint8 repeats = 0;
    qint32 length = 0;
};

class TFileTransfer : public QObject
{
    Q_OBJECT
public:
    // Datagram types.
    enum : quint8 { TypeData = 0xB1, TypeRequest = 0xB2, TypeAck = 0xB3 };
    static constexpr int BlockBytes = 250;
    static constexpr int MaxBlocks = 65535;
    static constexpr int MaxNameBytes = 97;
    static constexpr qint64 DefaultMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int DefaultMaxUnansweredRequests = 30;
    static constexpr qint64 DefaultMaxHeldBytes = 64 * 1024 * 1024;
    static constexpr qint64 DefaultPeerIdleMs = 60000;
    // What one held block costs: its record and the map node around it.
    static constexpr qint64 BlockCost = qint64(sizeof(TTransferData)) + 4 * qint64(sizeof(void*));

    // tickMs: the sender's clock; pauseTicks: ticks to keep quiet after a reception.
    TFileTransfer(int tickMs, int pauseTicks, QObject* parent = nullptr);

    // Folder of received files (a trailing "/" is added when missing).
    void SendPath(QString folder);
    QString receivePath() const { return receiveFolder; }
    // A received or quarantined file is written under a hidden temporary name (".<name>.part")
    // and renamed when whole. Removes those a killed run left in the receive folder and its
    // quarantine; returns their paths, for the owner's log.
    QStringList removeCutOffFiles();

    // Starts sending the file at path, replacing a transfer in progress. False (and nothing sent)
    // when the file cannot be read, its name does not fit the header block or it is too big:
    // the caller keeps such a file and goes on with the next one.
    bool OpenFile(QString path);
    bool isSending() const { return sending; }

    // One received datagram from peer (any text naming the sender, e.g. "address:port").
    // Returns 0 when the marker is wrong, else 1.
    int ReceiveData(const char* data, int size, const QString& peer = QString());

    // The sender's clock; the timer calls it, tests may call it directly.
    void tick();

    // Largest inflated file taken in; a larger one is quarantined, and one announcing more
    // blocks than such a file packs into is refused at its header.
    void setMaxFileBytes(qint64 bytes) { maxFileBytes = bytes; }
    // Bytes of unfinished files held for all peers together, at most.
    void setMaxHeldBytes(qint64 bytes) { maxHeldBytes = bytes; }
    // A peer not heard from for this long is forgotten, with its unfinished file.
    void setPeerIdleMs(qint64 ms) { peerIdleMs = ms; }
    // Milliseconds of the receiver's clock (tests turn it).
    void setClock(std::function<qint64()> f) { clock = std::move(f); }
    // Blocks a file may announce, from the largest file allowed and the byte cap.
    int maxBlocksPerFile() const;
    // Requests in a row without any acknowledgement before the sender starts the file again.
    void setMaxUnansweredRequests(int n) { maxUnanswered = n; }
    // Decides whether a written file is taken (its blocks then stay acknowledged). Returning
    // false drops the blocks unacknowledged, so the sender tries again later. Without an
    // acceptor every written file is taken.
    void setAcceptor(std::function<bool(const QString& name)> f) { acceptor = std::move(f); }

    // Datagram builders (also used by tests for the wire form).
    static QByteArray buildData(quint8 sequence, quint8 id, quint16 block, const char* data, int length);
    static QByteArray buildRequest(quint8 sequence, quint8 id, const QList<quint16>& blocks);
    static QByteArray buildAck(quint8 sequence, quint8 id, int heldBlocks, const QList<quint16>& blocks);
    // Signed-byte sum modulo 65,536 as the checksum field holds it.
    static quint16 checksum(const char* data, int size);
    // zlib stream (level 7) and its inverse; inflate fails past maxBytes or on a broken stream.
    static QByteArray deflateBytes(const QByteArray& plain);
    static bool inflateBytes(const QByteArray& packed, qint64 maxBytes, QByteArray& out);

    // State visible to tests.
    qint8 currentSendId() const { return sendId; }
    int outstandingBlocks() const { return outgoingBlocks.size(); }
    int peerCount() const { return peers.size(); }
    qint64 heldBytes() const { return heldTotal; }
    int heldBlocks(const QString& peer) const { return peers.value(peer).receivedBlocks.size(); }

signals:
    void SendData(QByteArray& datagram);
    // Answers of the receiving side, addressed to the peer that asked.
    void SendDataTo(QByteArray& datagram, const QString& peer);
    void FileReceived(QString name);
    void FileSended();
    // A file quarantined, refused or restarted: one line for the owner's log.
    void Problem(QString text);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Peer
    {
        QMap<int, TTransferData> receivedBlocks;
        quint8 receiveId = 0;
        qint32 expectedBlocks = 0;
        bool receiving = false;
        bool completed = false;
        QByteArray completedHeader;
        quint64 lastUse = 0;
        qint64 lastHeardMs = 0;
        bool overCap = false; // its blocks are being refused for the byte cap (logged once)
    };

    void onData(Peer& p, const QString& peer, const uchar* d, int size);
    void onRequest(Peer& p, const QString& peer, const uchar* d, int size);
    void onAck(const uchar* d, int size);
    void completeFile(Peer& p);
    void finishFile(Peer& p);
    void emitTo(QByteArray datagram, const QString& peer);
    void restartFile();
    Peer& peerState(const QString& peer);
    void dropBlocks(Peer& p);
    // Makes room for one more block of peer by dropping partial files of others; false if none.
    bool makeRoom(const QString& peer);
    void dropIdlePeers();
    qint64 nowMs() const;

    QMap<int, TTransferData> outgoingBlocks;
    QString receiveFolder;
    qint8 sendId = 40;
    bool sending = false;
    bool headerAcknowledged = false;
    qint32 requestTicks = 0;
    quint32 quietTicks = 0;
    quint32 pauseTicks = 0;
    quint16 reserved = 0;
    quint8 sequence = 0;
    QList<quint16> recentBlocks;

    QHash<QString, Peer> peers;
    quint64 useCounter = 0;
    QByteArray outPacked; // compressed bytes of the outgoing file, for a restart
    QString outName;
    int unansweredRequests = 0;
    int maxUnanswered = DefaultMaxUnansweredRequests;
    qint64 maxFileBytes = DefaultMaxFileBytes;
    std::function<bool(const QString&)> acceptor;
    std::function<qint64()> clock;
    qint64 heldTotal = 0;
    qint64 maxHeldBytes = DefaultMaxHeldBytes;
    qint64 peerIdleMs = DefaultPeerIdleMs;
    qint64 lastIdleCheck = 0;
    int timerId = 0;
};
