#pragma once

#include <QByteArray>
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
    };

    // Writes bytes and flushes; false when the link is not connected (the bytes are not written).
    bool writeFrame(const QByteArray& frame, quint64 mark = 0);

    // Unsent-frame tracking, used on peer links so that frames still in our write buffer when the
    // link drops can be written again on the next link. Off by default.
    void setTrackUnsent(bool on) { trackUnsent = on; }
    // Frames whose bytes have not all left this process, oldest first; clears the list.
    QList<MarkedFrame> takeUnsent();
    // The mark of the oldest tracked data frame not yet wholly handed to the kernel; 0 when none.
    quint64 oldestUnsentMark();

signals:
    void NewData(TMyLocalSocket* link);

private slots:
    void processReadyRead();
    void trimUnsent();

private:
    bool trackUnsent = false;
    std::deque<MarkedFrame> unsent;
    qint64 unsentBytes = 0;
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
