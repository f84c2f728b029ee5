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

#include "bus/tserverplugin.h"
#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/devicerecord.h"
#include "receivers/skeleton/receiverprofile.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>

class QSettings;
class QTcpSocket;
class TMyLocalSocket;

class TReceiverKernel : public TServerPlugin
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
    QSqlDatabase currentDatabase() const;

    // --- state the tests and the About text read ---
    const ReceiverProfile& profile() const { return prof; }
    int tcpPort() const { return port; }
    bool isListening() const { return tcpServer.isListening(); }
    quint16 listeningPort() const { return tcpServer.serverPort(); }
    int unboundCount() const { return unbound.size(); }
    int connectionCount() const { return connections.size(); }
    bool inputData() const { return inputDataFlag; }
    QString subdivisionSetting() const { return subdivision; }
    int logLevelSetting() const { return logLevel; }
    quint16 indefiniteTimeoutSetting() const { return indefiniteTimeout; }
    quint16 definiteTimeoutSetting() const { return definiteTimeout; }
    quint16 controlCorePeriodSetting() const { return controlCorePeriod; }
    bool exitOnDoSSetting() const { return exitOnDoS; }
    QString databaseConnectionName() const { return connectionName; }
    QString aboutText() const;

    // Most unbound connections before the flood guard closes the port.
    static constexpr int MaxUnbound = 1000;

    // The clock (Unix seconds); tests replace it to age connections without waiting.
    std::function<quint32()> clock;
    quint32 now() const { return clock(); }

    // Opens the device port now (the deferred start waits for the bus); false when it cannot.
    bool listenNow();

public slots:
    virtual void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from);
    void NewData();
    void ControlCore();
    void NewConnection();
    void ClientReady();
    void ClientDisconnected();
    void SocketError(QAbstractSocket::SocketError error);

protected:
    void timerEvent(QTimerEvent* event) override;

    // --- what a receiver supplies ---
    virtual DeviceTableBase& deviceTable() = 0;
    virtual ReceiverDecoder& decoder() = 0;
    // One 'modem' row of the device query: build the receiver's record from base (objectId, modem,
    // the load values and lastState, already read) and store it in the table. Returns false when
    // base.modem is no device number for this receiver (deviceKeyFromModem): the skeleton logs
    // the skipped row.
    virtual bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) = 0;
    // Settings of group "Main" beyond the common keys (profile().extraKeys); the group is open.
    virtual void readExtraSettings(QSettings& settings) { Q_UNUSED(settings); }
    // Device command names this receiver acts on; only those are checked and run.
    virtual QSet<QByteArray> deviceCommands() const { return QSet<QByteArray>(); }
    // Whether a device command goes only to a bound device. A receiver that keeps commands for
    // devices that are away (sent when the device next reports) returns false for them.
    virtual bool commandNeedsConnection(const QByteArray& command) const
    {
        Q_UNUSED(command);
        return true;
    }
    // Runs a checked command for a device: a bound one (device.socket is set), or any one when
    // commandNeedsConnection() says so.
    virtual void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd,
                               int userId)
    {
        Q_UNUSED(command);
        Q_UNUSED(device);
        Q_UNUSED(cmd);
        Q_UNUSED(userId);
    }
    // Called before a connection's state is dropped (the socket is closing).
    virtual void connectionClosing(ConnectionState& conn) { Q_UNUSED(conn); }
    // The %7 of the About text: devices with a bound connection.
    virtual int activeConnectionCount() const;

    // --- what a receiver may call ---
    // Fills the device table from "Objects_property" (Subdivision filter as a bound value);
    // calls loadDevice for every row with an object id and a 'modem' value. Called by LoadSettings.
    virtual void LoadHash();
    // First "Value" of the object's property name, or a null array.
    QByteArray objectProperty(const QSqlDatabase& db, int objectId, const QString& name) const;
    // First "Rate" of the object's sensor of that type, or a null array.
    QByteArray sensorRate(const QSqlDatabase& db, int objectId, int type) const;

    // Writes bytes to a device connection (open sockets only) and logs them as hex when asked.
    bool writeToDevice(QTcpSocket* socket, const QByteArray& bytes);
    // Closes a connection now (abort; the disconnection runs at once) with a log line.
    void closeConnection(QTcpSocket* socket, const QString& why);

    // The bus, in two places so that tests can catch what goes out.
    virtual void sendData(uchar type, const QByteArray& payload);
    virtual void sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                            const QColor& colour, int id);
    void WriteToLog(MobData data, QString text, uchar level);
    void SendOnLine(MobData data);
    // "InData" to the admin panels while the input-data flag is set.
    void showInData(const QString& text, const QByteArray& bytes = QByteArray(),
                    const QColor& colour = QColor(Qt::blue));
    // The log, gated by "LogLevel" (minLevel 0: always).
    void logAt(int minLevel, const QString& text);

    // Runs a decoder's output for a connection (public for receivers that decode elsewhere).
    void applyOutput(ConnectionState& conn, DecodeOutput& out);
    DecodeEnv decodeEnv() const;
    ConnectionState* connectionOf(QTcpSocket* socket) const { return connections.value(socket).get(); }

    QTcpServer tcpServer;
    QHash<QTcpSocket*, quint32> unbound; // connections not yet bound, with their accept time
    QHash<QTcpSocket*, std::shared_ptr<ConnectionState>> connections;
    int port = 0;
    QString connectionName;
    bool inputDataFlag = false;
    QString databaseServer;
    QTimer* controlCoreTimer = nullptr;
    QString subdivision;
    qint8 logLevel = 0;
    quint16 indefiniteTimeout = 10;
    quint16 definiteTimeout = 300;
    quint16 controlCorePeriod = 2;
    bool exitOnDoS = false;

private:
    void bindDevice(ConnectionState& conn, DeviceRecord& device, bool exclusive);
    void releaseFromRecords(QTcpSocket* socket);
    void dropConnection(QTcpSocket* socket);
    void logPacket(const QString& title, const QByteArray& bytes, bool received);

    ReceiverProfile prof;
};

// The end of main() (receivermain.h): Start, the main form's log switch and start text, the
// event loop. Returns the loop's exit code.
int runReceiverLoop(TReceiverKernel& kernel);
