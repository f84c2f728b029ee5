#pragma once

// The kernel every TCP device receiver is built on.
//
// It listens on "TCP_Port", keeps the unbound table and one ConnectionState per connection,
// reads every socket into its receive buffer and lets the receiver's decoder cut messages from
// it, binds devices, closes idle connections, guards against connection floods, puts records and
// log lines on the bus and answers the common commands. A receiver derives from it and supplies:
//   - a profile (its defaults and texts),
//   - its device table (DeviceTable<Key, Record>) and a loadDevice() for each 'modem' row,
//   - its decoder,
//   - its device commands (deviceCommands() and deviceCommand()).
// See receivers/skeleton/README.md.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicekernel.h"
#include "receivers/skeleton/epolldispatcher.h"
#include "receivers/skeleton/receiverprofile.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTcpServer>
#include <QTime>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSettings;
class QTcpSocket;
class TMyLocalSocket;

class TReceiverKernel : public TDeviceKernel
{
    Q_OBJECT
public:
    TReceiverKernel(const ReceiverProfile& profile, QObject* parent = nullptr);
    ~TReceiverKernel() override;

    // Group "Base" (TServerPlugin), the template and group "Main", the database, the device table.
    // Returns whether the database opened.
    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& settings);
    void Start() override;

    // --- state the tests and the About text read ---
    const ReceiverProfile& profile() const { return prof; }
    int tcpPort() const { return port; }
    bool isListening() const { return tcpServer.isListening(); }
    quint16 listeningPort() const { return tcpServer.serverPort(); }
    int unboundCount() const { return unbound.size(); }
    int connectionCount() const { return connections.size(); }
    quint16 indefiniteTimeoutSetting() const { return indefiniteTimeout; }
    quint16 definiteTimeoutSetting() const { return definiteTimeout; }
    quint16 controlCorePeriodSetting() const { return controlCorePeriod; }
    bool exitOnDoSSetting() const { return exitOnDoS; }
    QString aboutText() const override;

    // Most unbound connections before the flood guard closes the port.
    static constexpr int MaxUnbound = 1000;
    // How long a gently closed connection may take to receive its last answers.
    static constexpr int GentleCloseMs = 5000;
    // Most connections accepted in one pass of the event loop. Their logins are read before any
    // backlog, so the unbound table stays far below the flood guard's limit.
    static constexpr int AcceptBatch = 200;
    // A pass of the event loop reads device input for about this long, then yields: a reconnect
    // storm's backlogs are read in slices between the accepts, logins and bus frames.
    static constexpr int PassBudgetMs = 20;
    // Bytes of one connection decoded in one go (the first read of a connection not yet bound:
    // LoginSliceBytes, its login).
    static constexpr int SliceBytes = 4096;
    static constexpr int LoginSliceBytes = 1024;
    // Bytes a connection's socket buffers before we take them; the rest waits in the system's
    // buffers (and then at the device).
    static constexpr int ReadBufferBytes = 65536;
    // Room a drained connection's receive buffer may keep for its next read, and the room one
    // read from its descriptor keeps at least.
    static constexpr int IdleBufferBytes = 1024;
    static constexpr int KeptReadBytes = 256;
    // Bytes of answers a device has not taken yet before nothing more is read from it.
    static constexpr qint64 DeviceWriteBytes = 65536;
    // Above this many bytes waiting for a bus peer, no device input is read until the peer takes
    // some: the receiver's memory stays bounded while the peer is slow or away.
    static constexpr qint64 BusBacklogBytes = 4 * 1024 * 1024;

    // Answers waiting until the records they acknowledge have left for the bus.
    int heldAnswerCount() const;
    // Bytes the connections' receive buffers hold allocated (undecoded tails and room kept).
    qint64 inputBufferBytes() const;

    // Opens the device port now (the deferred start waits for the bus); false when it cannot.
    // Its queue of handshakes not yet taken is the system's most (listenBacklog).
    bool listenNow();
    // net.core.somaxconn, or SOMAXCONN when it cannot be read.
    static int listenBacklog();
    // The local time of day as QTime::currentTime() gives it, without reading the zone rules on
    // every call (DecodeEnv::localTime of every read).
    static QTime localTimeNow();

public slots:
    // ClientReady, ClientDisconnected and SocketError act on sender(), for code that connects them;
    // the kernel's own connections hand the socket over directly.
    void NewData();
    void ControlCore();
    void NewConnection();
    void ClientReady();
    void ClientDisconnected();
    void SocketError(QAbstractSocket::SocketError error);

protected:
    void timerEvent(QTimerEvent* event) override;

    // --- what a receiver supplies (see TDeviceKernel for the device table and commands) ---
    virtual ReceiverDecoder& decoder() = 0;
    // Settings of group "Main" beyond the common keys (profile().extraKeys); the group is open.
    virtual void readExtraSettings(QSettings& settings) { Q_UNUSED(settings); }
    // Whether a device command goes only to a bound device. A receiver that keeps commands for
    // devices that are away (sent when the device next reports) returns false for them.
    virtual bool commandNeedsConnection(const QByteArray& command) const
    {
        Q_UNUSED(command);
        return true;
    }
    // A command reaches a device over its bound connection, or later when commandNeedsConnection()
    // says so.
    bool deviceReachable(const DeviceRecord& device, const QByteArray& command) const override
    {
        return device.socket != nullptr || !commandNeedsConnection(command);
    }
    // Called before a connection's state is dropped (the socket is closing).
    virtual void connectionClosing(ConnectionState& conn) { Q_UNUSED(conn); }
    // The %7 of the About text: devices with a bound connection.
    virtual int activeConnectionCount() const;

    // --- what a receiver may call ---
    // Writes bytes to a device connection (open sockets only) and logs them as hex when asked.
    bool writeToDevice(QTcpSocket* socket, const QByteArray& bytes);
    // Closes a connection now (abort; the disconnection runs at once) with a log line.
    void closeConnection(QTcpSocket* socket, const QString& why);

    // The usual loadDevice: `device`, with base's fields, stored under the key of its 'modem'
    // value; false, and nothing stored, when that value is no device number of this kind. A number
    // given to more than one object is logged: the object read last keeps it.
    template <class Key, class Record>
    bool addLoadedDevice(DeviceTable<Key, Record>& table, const DeviceRecord& base, Record device = Record(),
                         Key* storedKey = nullptr)
    {
        Key key{};
        if (!deviceKeyFromModem(base.modem, key))
            return false;
        storeLoadedDevice(table, key, base, std::move(device));
        if (storedKey)
            *storedKey = key;
        return true;
    }
    // The same for a key the receiver has already made of base.modem.
    template <class Key, class Record>
    void storeLoadedDevice(DeviceTable<Key, Record>& table, const Key& key, const DeviceRecord& base, Record device)
    {
        static_cast<DeviceRecord&>(device) = base;
        const Record* before = table.find(key);
        if (before && before->objectId != base.objectId)
            logSharedDeviceNumber(deviceKeyText(key), base.objectId);
        table.insert(key, device);
    }
    void logSharedDeviceNumber(const QString& number, int objectId);

    // "active" of the devices that take "*HQ,000,D1,<HHmmss>,<seconds>,1,1#": one command per
    // "timeout" value at the local time; a value out of range is logged and not sent.
    void sendActiveTimings(DeviceRecord& device, const DeviceCommand& cmd);
    static QByteArray activeTimingCommand(const QTime& localTime, quint16 seconds);
    static QString deviceKeyText(const QByteArray& key) { return QString::fromUtf8(key); }
    template <class Number>
    static QString deviceKeyText(Number key)
    {
        return QString::number(key);
    }

    // Runs a decoder's output for a connection (public for receivers that decode elsewhere).
    void applyOutput(ConnectionState& conn, DecodeOutput& out);
    DecodeEnv decodeEnv() const;
    ConnectionState* connectionOf(QTcpSocket* socket) const { return connections.value(socket).get(); }

    QTcpServer tcpServer;
    QHash<QTcpSocket*, quint32> unbound; // connections not yet bound, with their accept time
    QHash<QTcpSocket*, std::shared_ptr<ConnectionState>> connections;
    int port = 0;
    QTimer* controlCoreTimer = nullptr;
    quint16 indefiniteTimeout = 10;
    quint16 definiteTimeout = 300;
    quint16 controlCorePeriod = 2;
    bool exitOnDoS = false;

private:
    struct HeldAnswers
    {
        quint64 mark = 0; // TConnector::dataMark() of the last record they acknowledge
        QVector<QByteArray> answers;
    };

    void readFrom(QTcpSocket* socket);
    void readSlice(QTcpSocket* socket, const std::shared_ptr<ConnectionState>& found);
    // One read of the connection's descriptor into readRoom: the bytes, 0 when there are none
    // now, -1 when the connection has ended (and is closed).
    int receive(QTcpSocket* socket, ConnectionState& conn, int most);
    // The kernel's watch on a descriptor the kernel reads itself; a connection waiting for
    // its turn, its answers or its device reads nothing meanwhile.
    void setReading(const ConnectionState& conn, bool on);
    void stopReading(ConnectionState& conn);
    // After a wait: reading on, and what the socket itself holds read in turn.
    void resumeInput(QTcpSocket* socket);
    // Aborts a connection's socket; the kernel's watch on its descriptor goes first.
    void abortSocket(QTcpSocket* socket);
    void queueInput(QTcpSocket* socket);
    void scheduleInput();
    void serveInput();
    bool passSpent() const;
    bool busBacklogged() const;
    // Writes a decoder's answers, or keeps them until their records have left (mark).
    void answerDevice(const ConnectionState& conn, const QVector<QByteArray>& answers, quint64 mark);
    void writeAnswers(QTcpSocket* socket, const QVector<QByteArray>& answers);
    bool sendToDevice(QTcpSocket* socket, const QByteArray& bytes);
    void scheduleRelease();
    void releaseAnswers();
    void forgetConnection(QTcpSocket* socket);
    // Whether the connection may be read now; a device that takes no answers waits until it does.
    bool mayRead(QTcpSocket* socket);
    void socketFailed(QTcpSocket* socket, QAbstractSocket::SocketError error, const QString& errorText = QString());
    void takeConnectionsInBatches();
    void bindDevice(ConnectionState& conn, DeviceRecord& device, bool exclusive);
    void releaseFromRecords(ConnectionState& conn);
    void dropConnection(QTcpSocket* socket);
    // Closes after the answers already written (DecodeOutput::closeAfterAnswers).
    void finishConnection(ConnectionState& conn, const QString& why);
    void logPacket(const QString& title, const QByteArray& bytes, bool received);

    ReceiverProfile prof;

    // Device input read straight from the descriptors when the loop is the epoll one: one recv()
    // per readiness into readRoom, none of the socket's own size query, buffer and signal.
    struct DescriptorInput : EpollReader
    {
        explicit DescriptorInput(TReceiverKernel* k)
            : kernel(k)
        {
        }
        void readyToRead(void* context) override { kernel->readFrom(static_cast<QTcpSocket*>(context)); }
        TReceiverKernel* kernel;
    };
    DescriptorInput descriptorInput{this};
    QPointer<EpollEventDispatcher> epollLoop;
    QByteArray readRoom;
    DecodeOutput decodeOutput;
    bool decodeOutputBusy = false;

    // Connections with input left to read, in turn: those not yet bound (logins) first.
    std::deque<QTcpSocket*> loginInput;
    std::deque<QTcpSocket*> moreInput;
    QSet<QTcpSocket*> queuedInput;
    bool inputScheduled = false;
    QElapsedTimer passClock; // since the start of the event loop's pass
    // Mostly one entry: a vector, where a deque took a block of its own for each.
    QHash<QTcpSocket*, std::vector<HeldAnswers>> held;
    // When each connection's held answers become due: marks in the order they were given.
    struct HeldTurn
    {
        quint64 mark = 0;
        QTcpSocket* socket = nullptr;
    };
    std::deque<HeldTurn> heldOrder;
    bool releaseScheduled = false;
    QHash<QTcpSocket*, QMetaObject::Connection> answersUntaken;
};

// The end of main() (receivermain.h): Start, the main form's log switch and start text, the
// event loop. Returns the loop's exit code.
int runReceiverLoop(TReceiverKernel& kernel);
