#pragma once

#include "bus/busframe.h"
#include "bus/tmylocalsocket.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#ifndef TESSIL_BUS_NOGUI
#include <QColor>
#endif

#include <deque>
#include <functional>

class QTimerEvent;

// The bus hub of a server program (and of the supervisor): one link to the supervisor, one peer
// link to each server of "Connections", and the links other programs open to it. Every tick it
// repairs links that are down in that order and listens under its own name.
//
// Everything runs on the owner's thread; signals are emitted directly from the frame reader, so a
// handler runs before the next frame of that link is read. The references passed by the signals
// are valid only during the call.
class TConnector : public QObject
{
    Q_OBJECT
public:
    explicit TConnector(QObject* parent = nullptr);
    ~TConnector() override;

    // Own bus name; starts the tick (once: later calls only rename).
    void SetServerName(QString name);
    QString GetServerName() const { return serverName; }
    // Adds a peer link (not connected here; the tick connects it). A name already present is skipped.
    void addOutServerName(QString name);
    // The peer of that name only takes data frames (a relay to another platform, a notifier) and
    // keeps none: its link never holds writtenMark() or peerBacklogBytes() back, the start-up does
    // not wait for it, and what waits for it stays within the queue limit whether it reads or not.
    void setPeerTakesOnly(const QString& name);
    // The peers that store records (RecordKeepers, from the scheme's program kinds): once told,
    // every other peer only takes, whether or not it was named. Untold (a program run without the
    // supervisor), every peer not named by setPeerTakesOnly keeps what it takes.
    void setPeerKeepers(const QStringList& names);
    bool peerKeepersKnown() const { return keepersKnown; }
    bool peerTakesOnly(const QByteArray& name) const;

    // Data frames. Peer links that are down get the frame queued (see setPeerQueueLimit) and written
    // in order once the link is back; accepted links that are down are skipped.
    void SetDataAll(uchar type, const QByteArray& data);    // open peer links, then accepted links
    void SetOutDataAll(uchar type, const QByteArray& data); // peer links only
    void SetData(uchar type, QString name, const QByteArray& data); // every link whose peerName is name

    // Command frame (203) to every connected link whose peerName is name; returns how many got it.
    int SetCommand(const QString& name, const QByteArray& command, const QByteArray& data, int id);
    // Writes an already encoded frame to one link (write + flush); false when the link is not connected.
    bool writeFrame(TMyLocalSocket* link, const QByteArray& frame);
    // Encoded frame to the supervisor link, when it is connected (otherwise the frame is lost).
    bool writeToAdmin(const QByteArray& frame);
#ifndef TESSIL_BUS_NOGUI
    void writeAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                     const QColor& colour, int id);
#endif
    void writeBusMessage(const QByteArray& first, const QByteArray& second, int id);

    // Data frames for the peer links carry increasing marks. dataMark() is the mark of the newest;
    // writtenMark() the newest mark up to which every data frame has been taken by the peer on
    // every peer link of a keeping peer (a link that is down holds back its queued frames, a link
    // up the frames its peer has not said it took); frames dropped from a taker's queue count as
    // done. dataWritten() says it may have moved on.
    quint64 dataMark() const { return lastMark; }
    quint64 writtenMark() const;
    // Bytes of data waiting in this process for the busiest link of a keeping peer (not taken by
    // the peer yet, and its queue). A writer holds back on it: that is all that bounds what waits
    // for a keeper, which gets every frame in order however far it falls behind or long it is away.
    qint64 peerBacklogBytes() const;

    // Receiving end: every data frame of a link a peer opened to us is said to be taken once its
    // handler has run and, when the handler wrote data frames to our own peers, once those are
    // taken in turn (a server that hands records on). A server that keeps frames itself gives a
    // gate instead: ticket() is asked after each frame's handler, and the frame is taken once
    // due() has reached that ticket; call takenProgress() when due() may have moved.
    void setTakenGate(std::function<quint64()> ticket, std::function<quint64()> due);
    void takenProgress();
    // True while the handler of a data frame runs that its sender had sent before, on a link that
    // dropped (the frame may have been taken then). Data frames written meanwhile carry it on.
    bool receivingResent() const { return inResent; }
    // Takes no new links and reads what waits in the links we have (a stop that must not leave
    // frames unread).
    void stopTaking();

    // Links whose peerName is name, peer links first.
    QList<TMyLocalSocket*> links(const QString& name) const;

    // Timing, injectable so tests do not wait for the production values.
    static constexpr int DefaultTickInterval = 5000;
    static constexpr int DefaultWaitTimeout = 30000;
    static constexpr qint64 DefaultPeerQueueBytes = 33554432; // 32 MiB per peer
    static constexpr qint64 DefaultLinkWriteBytes = 33554432; // 32 MiB per link
    static constexpr int DefaultPeerAwayMs = 5000;
    static constexpr int AdminHungMs = 60000;
    // The supervisor's commands wait because too much waits for it (see setLinkWriteLimit).
    bool adminCommandsWait() const { return adminPaused; }
    void setTickInterval(int ms);
    // A declared frame length above this aborts the link (BusFrame::MaxPendingSize unless set).
    void setMaxFrameSize(qint32 bytes) { frameLimit = bytes; }
    int tickInterval() const { return tickMs; }
    void setWaitTimeout(int ms) { waitMs = ms; }
    int waitTimeout() const { return waitMs; }
    // Bytes of data frames kept for a peer that only takes; past it the oldest go, counted in the
    // log. A keeping peer loses none, whether it reads or is away. 0 keeps nothing for a taker.
    void setPeerQueueLimit(qint64 bytes);
    // How long a taker's link may take nothing before the log says it takes nothing (rather than
    // that it falls behind).
    void setPeerAwayLimit(int ms) { awayMs = qMax(1, ms); }
    qint64 peerQueueLimit() const { return queueLimit; }
    // Bytes that may wait unread in one link's write buffer (a peer stopped, hung, or one that
    // reads nothing); 0 for no limit. Past it a peer link holds its data frames in its queue until
    // the peer reads again; any other frame closes the link, logged: an accepted link's peer links
    // again once it runs, with what it had not had taken. The supervisor link is never closed for
    // it: past it the supervisor's commands wait unread until it has read our answers (so it
    // holds back itself); only one that took nothing for AdminHungMs loses its link.
    void setLinkWriteLimit(qint64 bytes);
    qint64 linkWriteLimit() const { return linkLimit; }
    // How long a peer link's peer may stay silent about what it takes, from the link's first data
    // frame, before it counts as one that never says (TMyLocalSocket::LegacyAfterMs by default).
    void setPeerSilenceLimit(int ms) { silenceMs = ms; }
    // Frames and bytes waiting for the peer of that name.
    int queuedFrames(const QString& name) const;
    qint64 queuedBytes(const QString& name) const;

    // Runs one tick now (the timer calls it).
    void tick();

    // Members as the rest of the system knows them. Read them; change them only through the methods above.
    bool firstRun = true;
    TMyLocalServer* localServer = nullptr;
    QString serverName;
    bool watchArrow = false;
    QList<TMyLocalSocket*> inConnections;
    QList<TMyLocalSocket*> outConnections;
    TMyLocalSocket* adminConnection = nullptr;

signals:
    void NewCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* link);
#ifndef TESSIL_BUS_NOGUI
    void NewAction(QByteArray& command, QByteArray& second, QByteArray& data, QColor& colour, int id,
                   TMyLocalSocket* link);
#else
    void NewAction(QByteArray& command, QByteArray& second, QByteArray& data, int id, TMyLocalSocket* link);
#endif
    void NewBusMessage(QByteArray first, QByteArray second, int id);
    // An accepted link said its name: on joining, and whenever it answers the hello we sent it.
    void PeerHello(TMyLocalSocket* link);
    void dataWritten();

public slots:
    void SlotNewData(TMyLocalSocket* link);
    void newInConnection(TMyLocalSocket* link);
    void DisconnectInConnection();
    void connectionInError(QLocalSocket::LocalSocketError error);
    void newOutConnection();
    void DisconnectOutConnection();
    void connectionOutError(QLocalSocket::LocalSocketError error);
    void DisconnectAdminConnection();
    void connectionAdminError(QLocalSocket::LocalSocketError error);
    void linkOverLimit(TMyLocalSocket* link);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct PeerQueue
    {
        std::deque<TMyLocalSocket::MarkedFrame> frames;
        qint64 bytes = 0;
        qint64 droppedFrames = 0;
        qint64 droppedBytes = 0;
    };

    void writeData(uchar type, const QByteArray& data, bool toOut, bool toIn, const QByteArray* name);
    void writeToPeer(TMyLocalSocket* link, const TMyLocalSocket::MarkedFrame& frame);
    bool writeMarked(TMyLocalSocket* link, const TMyLocalSocket::MarkedFrame& frame);
    void takeTaken(TMyLocalSocket* link, const QByteArray& data);
    void noteHandled(TMyLocalSocket* link, quint64 markBefore);
    void releaseTaken(TMyLocalSocket* link, quint64 due);
    void releaseAllTaken();
    // front: ahead of the queue, behind its first frames (at most all of them).
    void enqueue(const QByteArray& name, const TMyLocalSocket::MarkedFrame& frame, bool front = false,
                 std::size_t behind = 0);
    TMyLocalSocket* outLink(const QByteArray& name) const;
    // Whether the queue limit holds for the peer's queue (see setPeerQueueLimit).
    bool queueBounded(const QByteArray& name) const;
    void trimQueue(PeerQueue& q);
    void flushQueue(TMyLocalSocket* link);
    void reportDrops();
    void saveUnsent(TMyLocalSocket* link);
    bool connectLink(TMyLocalSocket* link, const QByteArray& hello);
    void dispatch(TMyLocalSocket* link, const char* body, int size);
    void dispatchData(TMyLocalSocket* link, uchar type, QByteArray& data);
    void emitData(TMyLocalSocket* link, uchar type, QByteArray& data);
    void dropInLink(TMyLocalSocket* link);
    // Whether the supervisor link's commands wait for it to read what waits for it.
    bool adminHeld();
    void adminMayGoOn();

    int timerId = 0;
    int tickMs = DefaultTickInterval;
    int waitMs = DefaultWaitTimeout;
    qint64 queueLimit = DefaultPeerQueueBytes;
    qint64 linkLimit = DefaultLinkWriteBytes;
    qint32 frameLimit = BusFrame::MaxPendingSize;
    int silenceMs = TMyLocalSocket::LegacyAfterMs;
    int awayMs = DefaultPeerAwayMs;
    QSet<QByteArray> takers;
    QSet<QByteArray> keepers;
    bool keepersKnown = false;
    // Peers that have said what they take on some link in this process's life.
    QSet<QByteArray> confirmingPeers;
    QHash<QByteArray, PeerQueue> queues;
    quint64 lastMark = 0;
    std::function<quint64()> gateTicket;
    std::function<quint64()> gateDue;
    bool inResent = false;
    bool adminPaused = false;
    // Frames saveUnsent has put back into the queues, ever.
    qint64 requeued = 0;
};
