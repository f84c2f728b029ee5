#pragma once

// Decoding apart from the socket.
//
// The kernel appends every read to the connection's receive buffer and hands the connection to
// its decoder. The decoder takes every complete message from the front of the buffer, leaves an
// incomplete tail for the next read, and says what should happen in a DecodeOutput: devices to
// bind, records for the bus, answers for the device, actions and log lines. The kernel carries
// all of that out after the call. Tests and benchmarks call the decoder the same way on a plain
// ConnectionState and read the output.

#include "common/recordmessage.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QColor>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <memory>

class QTcpSocket;

// The state of one device connection. A decoder that needs more (a pending header, a picture
// being assembled) derives from it and creates its own in ReceiverDecoder::newConnection.
struct ConnectionState
{
    virtual ~ConnectionState() = default;

    QTcpSocket* socket = nullptr; // null when a test or benchmark drives the decoder
    QHostAddress peerAddress;     // kept from the accept: a closed socket forgets its peer
    quint16 peerPort = 0;
    quint32 acceptTime = 0;
    // The peer's address as text, made once at the accept: log lines of every message name it.
    QString peerAddressText;
    QString addressText() const { return peerAddressText.isEmpty() ? peerAddress.toString() : peerAddressText; }

    // Bytes received and not yet decoded: the incomplete tail of the last read.
    QByteArray buffer;

    // The device this connection belongs to as far as the decoder knows (set by
    // DecodeOutput::bind at once, so later messages of the same read see it).
    DeviceRecord* device = nullptr;

    // Kernel bookkeeping: the records whose socket is this connection, and its descriptor while
    // the kernel reads it itself (else -1: the socket reads it).
    QList<DeviceRecord*> boundRecords;
    int readFd = -1;
    bool open = true; // false once the kernel has dropped the connection
};

// The moment and the switches a decode runs under. The kernel fills it once per read; tests set
// the clock to fixed values.
struct DecodeEnv
{
    quint32 now = 0;      // receipt time, Unix seconds
    QTime localTime;      // the server's local time of day, for answers that carry it
    bool inputData = false; // an admin panel watches: fill DecodeOutput::display
    int logLevel = 0;       // "LogLevel": above 1 fill DecodeOutput::log with detail lines
};

struct OutRecord
{
    DeviceRecord* device = nullptr;
    RecordMessage message;
};

struct OutBind
{
    DeviceRecord* device = nullptr;
    bool exclusive = true; // the connection belongs to this device only
};

// An action for the supervisor (SetAction): a1, a2, a3, colour, id.
struct OutAction
{
    QByteArray command;
    QByteArray second;
    QByteArray data;
    QColor colour;
    int id = -1;
};

// A line for the admin panels' live view ("InData"): shown only while the input-data flag is set.
struct OutDisplay
{
    QString text;
    QByteArray bytes;
    QColor colour;
};

struct DecodeOutput
{
    QVector<OutBind> binds;
    QVector<OutRecord> records;
    QVector<QByteArray> answers;   // written to this connection, in order
    QVector<OutAction> actions;    // "ServerMessage" and the like
    QVector<InformationMessage> information; // data frames of type 1
    QVector<OutDisplay> display;   // "InData" mirror (only filled when env.inputData)
    QStringList log;               // detail lines: logged when "LogLevel" is above 1
    QStringList warnings;          // logged at every level: dropped data, refused input
    bool close = false;            // the decoder wants the connection closed
    bool closeGently = false;      // ... after the answers have gone out (else at once)
    QString closeReason;
    // The connection has shown who it is without belonging to one device (a dispatcher platform,
    // a feed that carries many devices): it leaves the unbound table, and the receiver supervises
    // it itself.
    bool identified = false;

    void clear();
    bool isEmpty() const;

    // Binds the connection to a device: sets conn.device now and asks the kernel for the binding
    // (peer, socket, lastActivity, out of the unbound table; an exclusive binding also releases
    // the connection from any other record and aborts an older connection of the device).
    void bind(ConnectionState& conn, DeviceRecord& device, bool exclusive = true);

    // Record flags for addRecord.
    enum RecordFlag : unsigned {
        UpdateLastState = 1, // the record becomes device.lastState (before the count is appended)
        AppendCount = 2,     // appends sensor -1 holding device.recordCount (record only)
        Stored = 4,          // the device had kept the record: kind 'a' unless a kind is given
    };

    // Queues one record for the bus, with the checks every receiver owes its records:
    //  - a time that is not valid (0 or below) never leaves: a live record takes the receipt time,
    //    a stored one is dropped with a warning; lastState never takes an invalid time;
    //  - a time later than the receipt time is set to the receipt time;
    //  - lastState and the running count as the flags say; recordCount grows by one.
    // Returns false when the record was dropped.
    bool addRecord(DeviceRecord& device, MobData record, const QByteArray& raw, qint8 kind,
                   const DecodeEnv& env, unsigned flags = UpdateLastState | AppendCount);

    void answer(const QByteArray& bytes) { answers.append(bytes); }
    void action(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                const QColor& colour, int id = -1);
    // "ServerMessage" / "Sensors_update" with the record as a version-11 stream, colour "blue".
    void sensorsUpdate(const MobData& record);
    // "ServerMessage" / "On_line".
    void onLine(const MobData& record);
    void show(const DecodeEnv& env, const QString& text, const QByteArray& bytes, const QColor& colour = QColor(Qt::blue));
    void detail(const DecodeEnv& env, const QString& text)
    {
        if (env.logLevel > 1)
            log.append(text);
    }
    void warn(const QString& text) { warnings.append(text); }
    void closeConnection(const QString& reason)
    {
        close = true;
        closeReason = reason;
    }
    // Closes the connection once the answers of this read have been written (a refusal the
    // device must still read). The connection reads nothing more meanwhile.
    void closeAfterAnswers(const QString& reason)
    {
        closeConnection(reason);
        closeGently = true;
    }
    void identify() { identified = true; }
};

// One protocol's decoder. It holds references to its receiver's device table (and whatever else
// it needs from the database, such as calibration tables) and keeps no socket.
class ReceiverDecoder
{
public:
    virtual ~ReceiverDecoder() = default;

    virtual std::unique_ptr<ConnectionState> newConnection() const
    {
        return std::unique_ptr<ConnectionState>(new ConnectionState);
    }

    // Decodes every complete message at the front of conn.buffer and removes it; an incomplete
    // message stays in the buffer. Bytes that can never start a message are dropped.
    virtual void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) = 0;

    // Most undecoded bytes a connection may hold; past it the kernel logs and closes it.
    virtual int maxPending() const { return 65536; }

    // The bytes of a read as the packet log may show them: a protocol that carries secrets
    // (login passwords) masks them here.
    virtual QByteArray maskForLog(const QByteArray& chunk) const { return chunk; }
    // The same with the connection's undecoded tail at hand (conn.buffer, before the read is
    // appended), so that a secret cut over two reads is masked in both: the kernel calls this one.
    virtual QByteArray maskReadForLog(const ConnectionState& conn, const QByteArray& chunk) const
    {
        Q_UNUSED(conn);
        return maskForLog(chunk);
    }
};

// Unix seconds of a UTC date and time, or -1 when the fields make no valid date and time
// (the Gregorian calendar, years 1970 to 2105).
qint64 utcSeconds(int year, int month, int day, int hour, int minute, int second);
