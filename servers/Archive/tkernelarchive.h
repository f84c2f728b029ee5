#pragma once

// The archive writer server (bus name "DOvariro1"): stores every record of the bus in
// archive.master_table, information messages and client log lines in archive."Logs", and the
// newest state of every object in archive.lastdata.
//
// Group "Main": "DBConnectionsCount" (database workers, default 1), "SaveLastDataInterval_Sec"
// (default 1800), "WriteAheadLog" (default true) and "WalSyncInterval_Ms" (default 5). The journal
// lives in the folder "Journal_<ServerName>" beside the program: with the write-ahead log on,
// every record is in it before it counts as taken, synced to disk every few milliseconds, so a
// killed process loses nothing it had taken longer ago than that; the next start writes what
// the database had not committed. With the log off, the journal holds only what memory could not
// while the database was down, and what a stop left.

#include "bus/tserverplugin.h"
#include "servers/Archive/archivewriter.h"

#include <QHash>
#include <QSet>
#include <QTimer>

class TKernelArchive : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit TKernelArchive(QObject* parent = nullptr);
    ~TKernelArchive() override;

    bool LoadSettings(QString iniPath);
    void Start() override;

    ArchiveWriter* writer() { return &archive; }
    int connectionsCount() const { return dbConnections; }
    int lastDataIntervalSec() const { return lastDataSec; }

    // For tests and unusual sites; call between LoadSettings and Start.
    void setJournalDir(const QString& dir) { journalDir = dir; }
    QString journalFolder() const { return journalDir; }
    void setWriterConfig(const ArchiveWriterConfig& config) { archive.setConfig(config); }
    ArchiveWriterConfig writerConfig() const { return archive.config(); }
    void setLastDataIntervalMs(int ms);
    void setStopDrainMs(int ms) { stopDrainMs = ms; }
    // false: a stop does not end the event loop (tests run the kernel inside their own process).
    void setExitOnStop(bool on) { exitOnStop = on; }

    // Hands the kept last states that changed to the writer now.
    void flushLastStates();
    // Writes what is pending and ends the program ("SelfStop", "QuitSignal").
    void stop();
    // A terminate from the system stops the writer the same way.
    void stopOnSignal();
    bool isStopping() const { return stopping; }

    // The kept last state of an object (newest by time), for tests.
    bool lastState(int objectId, MobData* out) const;

signals:
    void stopped();

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* link);

private slots:
    void onWriterStopped();

private:
    void takeRecord(const QByteArray& data, TMyLocalSocket* link);
    void takeInformation(const QByteArray& data, TMyLocalSocket* link);
    void noteRefused(const QVector<qint16>& numbers, int objectId);

    ArchiveWriter archive;
    int dbConnections = 1;
    int lastDataSec = 1800;
    QString dbConnectionName;
    QString journalDir;
    QTimer lastDataTimer;
    QHash<int, MobData> lastStates;
    QSet<int> changedStates;
    QHash<qint16, qint64> refusedCounts;
    int stopDrainMs = 1500;
    bool stopping = false;
    bool exitOnStop = true;
};
