#pragma once

// The monitoring server (bus name "Watchserver1"): takes every record from the bus, drops those of
// objects it does not hold and repeated live records, keeps the live state of every object,
// raises connection, sensor, modem-message, start, speed and fuel events, hands records on to
// "Retranslator1", "Routewatch1" and its own peers, answers the clients' polls and can publish
// the live state in a shared-memory segment.
//
// Group "SharedMemory": "Enabled" (default false), "SensorsUpdatePeriod" (seconds, default 30),
// "SegmentSize" (bytes, default 1024), "KeyPrefix" (put before the server name to form the key).

#include "bus/tserverplugin.h"
#include "common/laststate.h"
#include "servers/Watchserver/kalmoobj.h"
#include "servers/Watchserver/watchrecords.h"

#include <QHash>
#include <QSharedMemory>
#include <QTimer>

#include <functional>
#include <map>

class QTimerEvent;

class TKernelWatchserver : public TServerPlugin
{
    Q_OBJECT
public:
    // The commands AdminCommand takes, placed as those that change what is stored and those that do not.
    static QList<QByteArray> writingCommands();
    static QList<QByteArray> readingCommands();
    explicit TKernelWatchserver(QObject* parent = nullptr);
    ~TKernelWatchserver() override;

    // Whether the database opened. Waits for the supervisor link before the table is built.
    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& ini);

    // The live object table, ascending by id.
    const std::map<quint32, KalmoObj>& objects() const { return objectTable; }
    const KalmoObj* object(quint32 id) const { return objectIndex.value(id, nullptr); }
    // Puts an object in the table as a load would (tests and benchmarks fill the table this way).
    void putObject(const KalmoObj& obj);

    void LoadKalmoObjStructure();
    void LoadKalmoObj(quint32 id);

    // Record transformations shared by the checks.
    MobData AddInfoIntoMobData(const MobData& record) const;
    void AddDataToStructure(const MobData& record, bool keepBase);

    // Information message (bus data type 1) to "VuduvAvavero1" and "Routewatch1".
    void WriteToLog(const MobData& record, const QByteArray& text, quint8 level);

    // Client answers.
    QByteArray Get_data_obj(int userId);
    QByteArray Get_sensors(int userId);
    // The "Objects_data" body for the given objects of the table.
    QByteArray objectsData(const QVector<quint32>& ids) const;

    // Intake statistics since the last report.
    struct Counters
    {
        quint32 received = 0;
        quint32 droppedHash = 0;
        quint32 droppedTime = 0;
        quint32 droppedUnknown = 0;
        quint32 sent = 0;
        quint32 malformed = 0;
    };
    const Counters& counters() const { return count; }
    // Totals that reports do not reset (tests and benchmarks).
    quint64 totalReceived() const { return totalIn; }
    quint64 totalAccepted() const { return totalAcceptedIn; }

    // Timing, injectable so tests need not wait for the production values.
    void setWatchInterval(int ms) { watchTimer.setInterval(ms); }
    void setStatisticsInterval(int ms) { statsTimer.setInterval(ms); }
    int watchInterval() const { return watchTimer.interval(); }
    int statisticsInterval() const { return statsTimer.interval(); }
    // Clock in Unix seconds (UTC); the system clock when not set.
    void setClock(std::function<qint64()> clock) { clockFn = std::move(clock); }
    qint64 now() const;
    // Live records more than this many seconds ahead of the clock are dropped by time.
    static constexpr int FutureTolerance = int(LastState::kFutureToleranceSec);
    // false: "SelfStop" and "QuitSignal" only emit stopRequested() (tests run the kernel in process).
    void setExitOnStop(bool on) { exitOnStop = on; }
    // Detail lines kept per drop category between two reports.
    static constexpr int MaxDetailLines = 1000;

    bool sharedMemoryEnabled() const { return shmEnabled; }
    QString sharedMemoryKey() const { return segment.key(); }
    // One publication now (the timer's work).
    void publishSharedMemory();
    // The snapshot the segment receives.
    QByteArray sharedMemorySnapshot() const;

signals:
    void stopRequested();

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int userId, TMyLocalSocket* socket);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* from);
    void TimerEvent();
    void PrintCountPackets();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    KalmoObj* find(quint32 id) { return objectIndex.value(id, nullptr); }
    void dropDetail(QString& text, int& lines, quint32 id);
    void takeRecord(const QByteArray& data);

    // Checks of an accepted live record.
    void CheckStatusOfBus(MobData& record);
    void AnaliseSensors(MobData record);
    void Chech0F(const QString& name, qint16 type, qint16 status, const MobData& record, qint16 value);
    void CheckMessageFromModem(const QString& name, const MobData& record);
    void CheckActual(const QString& name, bool nowActual, bool wasActual, const MobData& record);
    // The fuel and driving rules decide in watchrecords; these send what they found.
    void CheckFillingDischarge(const MobData& record, const Watch::FuelEvents& found);
    void CheckSpeedMode(const MobData& record, const Watch::DrivingEvents& found);
    void CheckStartMode(const MobData& record);
    void SendConnectionInfo(MobData& record, bool nowActual);
    void SendChangedSensor(quint32 id, const Sensor& sensor);
    void emitEvent(const QByteArray& kind, const QByteArray& text, const MobData& record, quint8 level);
    // The sensor's "Sensors" row as read with the object.
    bool sensorRow(int objectId, qint16 type, QString* name, QString* enumText);
    // Whether any link (peer or accepted) carries that bus name: a send by name to nobody is skipped.
    bool hasLink(const char* name) const;

    void GetLastData(MobData& record);
    void setupSharedMemory(const QString& prefix);

    // Commands.
    bool userHoldsObject(int userId, int objectId);
    QVector<quint32> heldObjects(int userId);
    QByteArray objectCard(qint32 objectId, bool safrOnly);
    QString aboutText();
    void stop();

    std::map<quint32, KalmoObj> objectTable;
    QHash<quint32, KalmoObj*> objectIndex;
    QTimer watchTimer;
    QTimer statsTimer;
    Counters count;
    QString detailTime;
    QString detailHash;
    QString detailUnknown;
    int linesTime = 0;
    int linesHash = 0;
    int linesUnknown = 0;
    quint64 totalIn = 0;
    quint64 totalAcceptedIn = 0;
    QString dbConnectionName;

    QSharedMemory segment;
    bool shmEnabled = false;
    int shmPeriod = 30;
    int shmTimerId = 0;
    int shmSize = 1024;

    std::function<qint64()> clockFn;
    bool exitOnStop = true;
};
