#pragma once

// Reads archived records of some objects and a period in time order and hands them, page by
// page, to the kernel that puts them on the bus. Runs on its own thread with its own database
// connection; short statements only (no transaction is held while a replay is paused).

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

struct ReplayRequest
{
    QList<qint32> objects;
    qint32 from = 0; // Unix seconds, included
    qint32 to = 0;   // Unix seconds, included
};

class ReplayWorker : public QThread
{
    Q_OBJECT
public:
    // connectionName: an opened QSqlDatabase connection whose parameters the worker copies.
    // rate: records per second, 0 for as fast as the bus takes them.
    ReplayWorker(const QString& connectionName, const ReplayRequest& request, int rate, QObject* parent = nullptr);
    ~ReplayWorker() override;

    // Pause or go on; toggles and returns the new state.
    bool togglePause();
    bool isPaused() const;
    void requestStop();
    // The kernel has put a page on the bus: the worker may prepare another.
    void pageSent();

    qint64 sentRecords() const { return sent; }
    bool wasStopped() const { return stopRequested; }

    static constexpr int PageSize = 200;
    static constexpr int RowsPerQuery = 500;

signals:
    // RecordMessage payloads (kind 'a', flag 1), in time order.
    void page(const QList<QByteArray>& payloads);
    void failed(const QString& error);

protected:
    void run() override;

private:
    bool waitForTurn(); // false when stopped
    bool waitMs(qint64 ms);

    QString sourceConnection;
    ReplayRequest req;
    int recordsPerSecond = 0;
    mutable QMutex mutex;
    QWaitCondition cond;
    bool paused = false;
    std::atomic<bool> stopRequested{false};
    int credits = 2;
    std::atomic<qint64> sent{0};
};
