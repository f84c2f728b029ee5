#pragma once

// The journal of a relay's queue. Every item the queue takes is appended to the newest segment
// file, and the bus is told its record is taken only once that is synced: a stop or a kill
// between the bus and the platform's confirmation loses nothing, and the next start queues
// again what had not left the queue (the platform may get some of it twice). Items leave the
// queue from its front only, so those that left are a count: written whole to "done" once a
// second and at the end, and segments wholly below it are removed. Items journaled but not yet
// counted as left go to the platform again after a kill.
//
// Segment files are "<first item number>.seg", each item a big-endian quint32 length and its
// bytes; a cut-off last item (a kill while it was written) ends its segment's reading.

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class RelayJournal : public QObject
{
    Q_OBJECT
public:
    explicit RelayJournal(QObject* parent = nullptr);
    ~RelayJournal() override;

    // Opens dir (made when missing), hands every item that had not left the queue to requeue,
    // oldest first, and starts a segment of its own. queued() is how many items the queue holds.
    // False: *error says why, and nothing is journaled.
    bool open(const QString& dir, std::function<int()> queued,
              const std::function<void(const QByteArray&)>& requeue, QString* error);
    bool isOpen() const { return file.isOpen(); }
    QString dir() const { return folder; }

    // An item the queue took (ignored while open() hands items back).
    void append(const QByteArray& item);
    // Items appended, and of those the ones on disk: a record is taken once the second has
    // reached the first as it was just after its handler.
    quint64 appendedCount() const { return appended; }
    quint64 syncedCount() const { return synced; }
    // Writes the count that left the queue when it moved (the timer does so once a second);
    // call it at the end, while the queue is still there.
    void writeDone();

signals:
    void progressed();

private:
    struct Segment
    {
        quint64 first = 0;
        QString path;
    };
    void sync();
    bool startSegment(QString* error);
    QString segmentPath(quint64 first) const;

    QString folder;
    QFile file;
    std::deque<Segment> segments;
    std::function<int()> queuedCount;
    quint64 appended = 0;
    quint64 synced = 0;
    quint64 doneWritten = 0;
    bool replaying = false;
    bool syncPosted = false;
    QTimer doneTimer;
};
