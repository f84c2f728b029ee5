#pragma once

// The archive replayer (bus name "Replayserver_Server1"): on "GedOvariro" from an administrator
// it puts the archived records of some objects and a period back on the bus, in time order,
// as stored records (kind 'a') flagged as not new. "Pause_go" and "Stop" steer a running replay.
//
// Group "Main": "ReplayRate", records per second put on the bus (default 1000, 0 no limit).

#include "bus/tserverplugin.h"
#include "servers/Replayserver/replayworker.h"

#include <QPointer>

class TKernelReplay : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit TKernelReplay(QObject* parent = nullptr);
    ~TKernelReplay() override;

    bool LoadSettings(QString iniPath);

    bool isReplaying() const { return worker && worker->isRunning(); }
    bool isPaused() const { return worker && worker->isPaused(); }
    int replayRate() const { return rate; }
    void setReplayRate(int recordsPerSecond) { rate = qMax(0, recordsPerSecond); }
    // false: "QuitSignal" does not end the event loop (tests run the kernel in their process).
    void setExitOnQuit(bool on) { exitOnQuit = on; }
    // Above this many bytes of records not yet taken by a keeping peer (one away keeps them all),
    // the next page waits until the peer takes some.
    static constexpr qint64 BusBacklogBytes = 4 * 1024 * 1024;

signals:
    void replayFinished(qint64 records, bool stopped);

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);

private slots:
    void onPage(const QList<QByteArray>& payloads);
    void onFailed(const QString& error);
    void onWorkerFinished();
    void releasePage();

private:
    bool mayReplay(const QByteArray& command, int id);
    void startReplay(const QByteArray& data);

    QString dbConnectionName;
    QPointer<ReplayWorker> worker;
    int rate = 1000;
    bool exitOnQuit = true;
    bool pageWaits = false; // the worker's next page waits for the bus backlog
};
