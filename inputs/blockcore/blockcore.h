#pragma once

// The block input point apart from its socket and its bus: the block registry, the datagram
// intake and its decoders (live packets, black-box answers, settings answers, acknowledgements),
// the text reports of the earlier build, the commands for blocks and the housekeeping jobs.
//
// Everything that leaves goes through BlockOutput, so tests drive the core with plain byte
// arrays and read what it would have sent. The kernel (TKernelInputPoint) owns one core and
// carries its output to the UDP socket, the bus and the database.

#include "common/records.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

// One gap of a block's track, to be read from its black box.
struct TimeInterval
{
    quint32 from = 0;    // first second
    quint32 to = 0;      // last second; 0 while the gap is still open
    bool ready = false;  // closed and may be read
    MobData data;        // the last known state before the gap
    bool notify = false; // announce the read with start and stop events
    bool command = false; // asked for by an operator's "read_flash": its clock starts with the read
    bool requeued = false; // the rest of a read that stalled: not queued a second time
    bool notice = false;  // opened by a server's lost-connection notice: data is the server's view
};

// One block of the registry. The sender address and port of its last datagram are the
// skeleton's peerAddress/peerPort, its last live state the skeleton's lastState.
struct ParvekObj : DeviceRecord
{
    quint32 blockNumber = 0;
    quint8 packetNumber = 0;
    int alarmOffPending = 0;
    MobData busData;
    MobData flashData;
    float sensor65Value = 0;
    int sensor50Value = -1;
    int sensor66Value = -1;
    bool powerOk = true;
    int sensor65High = 0;
    bool flashStarting = false;
    quint32 flashFrom = 0;
    quint32 flashTo = 0;
    quint32 flashPosition = 0;
    quint8 flashProgress = 255;
    bool flashNotify = false;
    bool flashIdle = true;
    QString commandConfig;
    QString blockConfig = QStringLiteral("");
    quint8 settingsReceived = 0;
    qint32 timeConnect = 120;
    QHash<QByteArray, quint32> pendingCommands;
    QList<TimeInterval> gaps;
    Sensor lastChange;
    bool sequenceUnknown = true;
    int flashWaitTicks = 0;
    QByteArray fuelRate;

    // The running read: its last request (resent as it is), where it started, how often it was
    // repeated at once (short answers) or after silence, and whether it is already a re-queued rest.
    QByteArray flashRequest;
    quint32 flashRequestStart = 0;
    int flashRepeats = 0;
    int flashRetries = 0;
    bool flashRequeued = false;
    bool flashCommand = false;

    // Seconds of the records already on the bus (live and read back), ascending, the newest
    // MaxSentSeconds kept: a repeated or late datagram, or a read of the same second, is not
    // sent again. The last live datagram tells an exact repeat of the newest second.
    QVector<quint32> sentSeconds;
    QByteArray lastLive;
    static constexpr int MaxSentSeconds = 1024;
};

using BlockTable = DeviceTable<quint32, ParvekObj>;

// Where the core's output goes, and the database look-ups it needs.
class BlockOutput
{
public:
    virtual ~BlockOutput() = default;
    virtual void sendData(uchar type, const QByteArray& payload) = 0; // every bus link
    virtual void sendDataTo(uchar type, const QString& server, const QByteArray& payload) = 0;
    virtual void sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                            const QColor& colour, int id) = 0;
    virtual void sendDatagram(const QHostAddress& address, quint16 port, const QByteArray& data) = 0;
    // The same datagram for a block after ms milliseconds (the kernel's single-shot timer).
    virtual void sendToBlockLater(quint32 block, const QByteArray& data, int ms) = 0;
    virtual void log(const QString& text) = 0;
    virtual QString commandDescription(int objectId, const QByteArray& word) = 0;
    virtual QString userName(int userId) = 0;
    // The object's newest archived record in [t - window, t); false when there is none.
    virtual bool previousRecord(MobData& record, quint32 t, quint32 window) = 0;
    // May the user run the command on the object? (administrators, or the command's right)
    virtual bool userMayRun(int userId, int objectId, const QByteArray& command, QString* why) = 0;
    virtual void quit(int code) = 0;
};

// An output that drops everything and finds nothing: a base for benchmarks and fuzzing.
class QuietBlockOutput : public BlockOutput
{
public:
    void sendData(uchar, const QByteArray&) override {}
    void sendDataTo(uchar, const QString&, const QByteArray&) override {}
    void sendAction(const QByteArray&, const QByteArray&, const QByteArray&, const QColor&, int) override {}
    void sendDatagram(const QHostAddress&, quint16, const QByteArray&) override {}
    void sendToBlockLater(quint32, const QByteArray&, int) override {}
    void log(const QString&) override {}
    QString commandDescription(int, const QByteArray&) override { return QString(); }
    QString userName(int) override { return QString(); }
    bool previousRecord(MobData&, quint32, quint32) override { return false; }
    bool userMayRun(int, int, const QByteArray&, QString*) override { return true; }
    void quit(int) override {}
};

// The datagram kinds the intake tells apart.
enum class BlockDatagram {
    None,
    SignOn,
    FlashAnswer,
    FlashData,
    Live,
    SettingsAnswer,
    OutputAck,
    StatusAck,
    PowerSaveAck,
    MainServerAck,
    AddServerAck,
    LiveSignalAck,
    RadioAck,
    EraseAck,
};

// The datagram's kind, decided once (the most specific signature first); block receives the
// block number of its layout (0 when the datagram is too short to hold one).
BlockDatagram classifyDatagram(const QByteArray& datagram, quint32* block = nullptr);

// 24-bit block number, most significant byte first, at pos; 0 when the bytes are not all there.
quint32 blockNumberAt(const QByteArray& data, int pos);

// Sensor helpers shared by the decoders.
void updateSensor(MobData& data, const Sensor& sensor);
void updateSensor(MobData& data, const QList<Sensor>& sensors);
void appendNativeSensors(MobData& data);
void appendSensors(MobData& data);
// Sensors 49 and 14 of a state code (0 to 7).
QList<Sensor> stateCodeSensors(int code);
// One 4-byte sensor record. Flags are only ever set.
QList<Sensor> sensorParsing(const QByteArray& record, int& alarmFlag, int& powerState, int& navigationFlag);
// The float field holding bits (the black-box time sensors).
float floatFromBits(quint32 bits);
quint32 bitsFromFloat(float value);

// Calibrated fuel reading through a "Rate" table, or -1.
int CalibrFuel(const QByteArray& fuelRate, quint32 raw, quint8 sensorType);

// Packets for blocks.
QByteArray blockNumberBytes(quint32 block);
QByteArray flashReadRequestPacket(quint32 block, const QDateTime& fromUtc, int count);
QByteArray flashErasePacket(quint32 block);
QByteArray setStatusPacket(quint32 block, int status);
QByteArray setOutputPacket(quint32 block, int output, int state);
QByteArray setPowerSaveModePacket(quint32 block, bool on);
QByteArray confirmMesPacket(quint32 block, const QByteArray& recordId, int alarmOff);
QByteArray settingsRequestPacket(quint32 block, int group); // group 0x7E, 0x7F, 0x11, 0x93; other: no code
QByteArray ukvConfigPacket(quint32 block, quint8 timeSlot, quint8 dataPeriod, quint8 statPeriod);
class Settings;
QByteArray bbSettingsPacket(quint32 block, const Settings& s);
QByteArray ipSettingsPacket(quint32 block, const Settings& s, int which);
QByteArray lsSettingsPacket(quint32 block, const Settings& s);

class BlockCore
{
public:
    enum Variant {
        BlockProtocol, // binary block datagrams, black-box reads, settings answers
        TextReports,   // "+RESP:GTTRI" reports only
    };

    BlockCore(Variant variant, BlockOutput& out);

    Variant variant() const { return kind; }
    BlockTable blocks;
    bool enableAcknowledgment = true;
    bool silentAcknowledgment = true;
    bool inputDataOn = false;
    int silentMinutes = 0;
    QString subdivision = QStringLiteral("*");
    int udpPort = 9104;
    // Seconds without a black-box answer before the request is sent again.
    int flashRetryTimeout = 30;
    // Most immediate re-requests (short answers) and silent retries of one read before it ends.
    static constexpr int MaxFlashRepeats = 3;
    static constexpr int MaxFlashRetries = 3;
    // Seconds an operator's command waits for the block's acknowledgement.
    static constexpr quint32 ConfirmTimeout = 10;

    // The clock (Unix seconds); tests set it.
    std::function<quint32()> clock;
    quint32 now() const { return clock(); }

    // Stores a loaded block (the registry load); false when the number cannot be addressed.
    bool addBlock(const ParvekObj& block);

    // --- intake (blockcore.cpp; blockcore_live.cpp, blockcore_blackbox.cpp, blockcore_settings.cpp) ---
    void datagram(const QByteArray& datagram, const QHostAddress& sender, quint16 port);
    void readData(const QByteArray& datagram, const QHostAddress& sender, quint16 port);
    void readReport(const QByteArray& datagram, const QHostAddress& sender, quint16 port);
    void readFlashAnswer(const QByteArray& datagram, const QHostAddress& sender, quint16 port);
    void readFlashData(const QByteArray& datagram, const QHostAddress& sender, quint16 port);
    void readIPSettings(const QByteArray& datagram, const QHostAddress& sender, quint16 port);

    // --- housekeeping (the kernel's timers), in blockcore.cpp ---
    void confirmTick();
    // True when the no-connection event went out: the kernel opens the port afresh.
    bool watchdogTick();
    void flashRetryTick();

    // --- bus, in blockcore_bus.cpp ---
    void NewData(uchar type, const QByteArray& data, const QString& fromServer);
    void AdminCommand(const QByteArray& command, const QByteArray& data, int id);
    QString aboutText() const;

    // --- sending (blockcore.cpp; black-box requests in blockcore_blackbox.cpp, settings in
    // blockcore_settings.cpp) ---
    void SendToBlock(quint32 block, const QByteArray& data, const QString& note);
    void SendToBlock(const QHostAddress& address, quint16 port, const QByteArray& data, const QString& note);
    void SendCommandConfirm(quint32 block, const QByteArray& word, bool confirmed);
    void flashReadRequest(quint32 block, const QDateTime& from, int count);
    void flashErase(quint32 block);
    void setStatus(quint32 block, int status);
    void setOutput(quint32 block, int output, int state);
    void setPowerSaveMode(quint32 block, bool on);
    void alarmOffSlot(quint32 block);
    void IPSettingsRequest(quint32 block, int which);
    void writeBbSettings(quint32 block);
    void writeIpSettings(quint32 block, int which);
    void writeLsSettings(quint32 block);
    void updateIpSettings(quint32 block);

    void AppendSensor30(MobData& data, quint32 block);
    void WriteToLog(const MobData& record, const QString& text, uchar level);
    void SendInformation(const MobData& record, const QByteArray& text);

private:
    ParvekObj* blockOf(const QByteArray& datagram, int pos) const;
    ParvekObj* blockOfObject(int objectId) const;
    // A reply is taken only from the block's own address and port.
    bool fromBlock(const ParvekObj& b, const QHostAddress& sender, quint16 port, const char* what);
    void showInData(const QString& text, const QByteArray& bytes, const QColor& colour);
    void acknowledge(BlockDatagram kind, const QByteArray& datagram, const QHostAddress& sender, quint16 port);
    void closeOldest(ParvekObj& b, const QList<QByteArray>& words);
    void startFlashRead(ParvekObj& b);
    void endFlashRead(ParvekObj& b, bool requeueRest);
    void repeatFlashRequest(ParvekObj& b);
    void sendBBMessage(quint32 objectId, bool start);
    void sendRecord(const MobData& record, const QByteArray& raw, qint8 kind);
    bool settingsPending(const ParvekObj& b) const;
    Settings* loadSettings(const QString& text, quint32 block) const;
    void userEvent(int userId, int objectId, const QByteArray& command, quint32 t);
    void recordCommand(ParvekObj& b, const QByteArray& command, quint32 t);
    void refuseCommand(ParvekObj& b, const QByteArray& command, int userId, quint32 t, const QString& why);
    void deviceCommand(ParvekObj& b, const QByteArray& command, const QByteArray& data, int userId);

    Variant kind;
    BlockOutput& out;
};
