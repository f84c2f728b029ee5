#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QString>

#include <deque>

// One bus link. peerName is the bus name of the other end: set when the link is created for peer
// and supervisor links, by the other end's hello frame for accepted links.
class TMyLocalSocket : public QLocalSocket
{
    Q_OBJECT
public:
    explicit TMyLocalSocket(QObject* parent = nullptr);

    QByteArray peerName;
    // Length of the frame being read; 0 between frames.
    qint32 pendingSize = 0;

    // Peer credentials of a connected local socket descriptor (SO_PEERCRED).
    static bool peerUid(qintptr descriptor, uint* uid, QString* error = nullptr);
    // True when the process at the other end runs under our own effective user id.
    // On false, why holds a text for the log.
    static bool peerIsSameUser(qintptr descriptor, QString* why = nullptr);

    // A frame with the connector's mark of a data frame (0 for other frames).
    struct MarkedFrame
    {
        QByteArray bytes;
        quint64 mark = 0;
        quint64 seq = 0;     // data frames written on the link up to this one; 0 for other frames
        bool resent = false; // written before on a link that dropped
    };

    // Writes bytes and flushes; false when the link is not connected or is over its write limit
    // (the bytes are not written).
    bool writeFrame(const QByteArray& frame, quint64 mark = 0);
    // Bytes that may wait in our write buffer for a peer that reads nothing (stopped, hung); 0 for
    // no limit. Once that much waits a frame is refused (so at most the limit and one frame wait,
    // a large answer still goes), and overLimit() follows once, from the event loop: the link is
    // to be closed.
    void setWriteLimit(qint64 bytes) { writeLimit = bytes; }
    qint64 writeLimitBytes() const { return writeLimit; }
    bool hasRoom() const { return writeLimit <= 0 || bytesToWrite() < writeLimit; }
    // Bytes have waited in our write buffer for that long with none of them taken by the peer
    // (stopped, hung): a peer that reads, however slowly, is never taken for one that does not.
    bool takesNothingFor(int ms) const { return bytesToWrite() > 0 && waiting.isValid() && waiting.elapsed() >= ms; }
    // A frame that says all the earlier ones did (a running count): while the last one written so
    // has not left our write buffer, frame waits here in place of any held before it and follows
    // once that one has. A peer that sends and reads nothing so costs one such frame, not one per
    // frame it sent; a peer that reads gets it at once.
    void writeLatest(const QByteArray& frame);

    // Unsent-frame tracking, used on peer links so that frames the peer has not taken when the
    // link drops can be written again on the next link. Off by default. A data frame counts as
    // taken once the peer has said so (BusFrame::Taken; a peer that does says it first on hearing
    // our hello); a peer that has said nothing of the kind within LegacyAfterMs of the first data
    // frame on the link, and never before, is taken to be an older one that never does, and then a
    // frame counts as taken once it has left this process.
    void setTrackUnsent(bool on) { trackUnsent = on; }
    static constexpr int LegacyAfterMs = 10000;
    // A new link to the peer: counting starts again.
    void startLink();
    // The peer has taken the first count data frames of this link.
    void peerTook(quint64 count);
    // No word from the peer since the link's first data frame for that long: count frames as
    // taken once written.
    bool checkLegacy(int afterMs = LegacyAfterMs);
    bool peerConfirms() const { return confirming; }
    // The peer has said what it takes on an earlier link to it: it is never taken for one that
    // does not, however long it stays silent (stopped, busy, a slow disk).
    void setPeerKnownToConfirm() { knownToConfirm = true; }
    // Data frames the peer has not taken, oldest first; clears the list (other frames were meant
    // for the process at the other end and are not written again).
    QList<MarkedFrame> takeUnsent();
    // The mark of the oldest tracked data frame the peer has not taken; 0 when none.
    quint64 oldestUnsentMark();
    // Every byte handed to the link for writing; less bytesToWrite(), what has left for the peer.
    qint64 bytesHandedIn() const { return bytesIn; }
    // Bytes of the frames the peer has not taken (at least what waits in our write buffer).
    qint64 heldBytes() const { return qMax(unsentBytes, bytesToWrite()); }

    // Receiving end of a peer link (accepted links): data frames handed to the kernel, and the
    // count up to which each waits for a ticket to come due before the peer is told it is taken.
    struct PendingTaken
    {
        quint64 count = 0;
        quint64 ticket = 0;
    };
    bool countsData = false;
    quint64 dataReceived = 0;
    quint64 takenSent = 0;
    quint64 resentAhead = 0;
    std::deque<PendingTaken> pendingTaken;

signals:
    void NewData(TMyLocalSocket* link);
    void overLimit(TMyLocalSocket* link);

protected:
    qint64 writeData(const char* data, qint64 size) override;

private slots:
    void processReadyRead();
    void trimUnsent();
    void flushHeld();
    void latestMayFollow();
    void writeHeldLatest();
    void reportOverLimit();

private:
    bool sendLatest();

    bool trackUnsent = false;
    bool flushPosted = false; // records written this turn wait for one flush at its end
    std::deque<MarkedFrame> unsent;
    qint64 unsentBytes = 0;
    quint64 dataSent = 0;
    quint64 peerTaken = 0;
    bool confirming = false;
    bool legacy = false;
    bool knownToConfirm = false;
    QElapsedTimer linkClock;
    qint64 bytesIn = 0;       // every byte handed to the socket for writing
    qint64 latestEnd = 0;     // bytesIn just after the last frame of writeLatest
    QByteArray heldLatest;    // the newest such frame while that one has not left
    bool latestPosted = false;
    qint64 writeLimit = 0;
    bool over = false;
    QElapsedTimer waiting; // since the peer last took bytes, or since bytes began to wait
};

class TMyLocalServer : public QLocalServer
{
    Q_OBJECT
public:
    explicit TMyLocalServer(QObject* parent = nullptr);

    // Accepted links buffer at most this much unread data.
    static constexpr qint64 ReadBufferLimit = 536870912;

signals:
    void newConnection(TMyLocalSocket* link);

protected:
    void incomingConnection(quintptr socketDescriptor) override;
};
