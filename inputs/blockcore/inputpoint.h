#pragma once

// The kernel of the block input point programs (Blockinlet and its earlier build Trackinlet):
// settings, database, registry load, the UDP socket, the three housekeeping timers and the bus.
// What the datagrams and commands mean is BlockCore's.

#include "bus/tserverplugin.h"
#include "inputs/blockcore/blockcore.h"

#include <QAbstractSocket>
#include <QSqlDatabase>
#include <QString>

#include <deque>
#include <functional>

class QSettings;
class QUdpSocket;
class TMyLocalSocket;

class TKernelInputPoint : public TServerPlugin, public BlockOutput
{
    Q_OBJECT
public:
    TKernelInputPoint(BlockCore::Variant variant, QObject* parent = nullptr);
    ~TKernelInputPoint() override;

    // Returns whether the database opened.
    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& settings);
    void loadHash();
    void CheckTemplate();
    QSqlDatabase database() const;

    BlockCore core;
    QString dbConnectionName;

public slots:
    void Start() override;
    void UdpDatagrams();
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* from);
    void UDPSocketError(QAbstractSocket::SocketError error);

protected:
    void timerEvent(QTimerEvent* event) override;

    // BlockOutput
    void sendData(uchar type, const QByteArray& payload) override;
    void sendDataTo(uchar type, const QString& server, const QByteArray& payload) override;
    void sendAction(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                    const QColor& colour, int id) override;
    void sendDatagram(const QHostAddress& address, quint16 port, const QByteArray& data) override;
    void sendToBlockLater(quint32 block, const QByteArray& data, int ms) override;
    void log(const QString& text) override;
    QString commandDescription(int objectId, const QByteArray& word) override;
    QString userName(int userId) override;
    bool previousRecord(MobData& record, quint32 t, quint32 window) override;
    bool userMayRun(int userId, int objectId, const QByteArray& command, QString* why) override;
    void quit(int code) override;

private:
    bool bindSocket();
    // Datagrams to blocks wait behind the records sent before them until the bus peers have taken
    // those: an acknowledged datagram is gone from the block.
    struct HeldDatagram
    {
        QHostAddress address;
        quint16 port = 0;
        QByteArray data;
        quint64 mark = 0;
    };
    void releaseDatagrams();
    // Past the receivers' bound of bytes waiting for the bus peers (records and the answers held
    // behind them) no datagram is read: the blocks send the unanswered ones again.
    bool busBacklogged() const;
    void readLater();
    std::deque<HeldDatagram> heldDatagrams;
    qint64 heldBytes = 0;
    bool inputWaits = false;
    bool backlogLogged = false; // once a lag, until the peers have taken everything

    QUdpSocket* socket = nullptr;
    int watchdogTimer = 0;
    int confirmTimer = 0;
    int flashRetryTimer = 0;
    int bindTimer = 0;
    int bindFailures = 0;
    bool binding = false;
};

// main() of both programs: every "-settings <path>" loads in order (the default ini without any),
// then Start, "Start Ok!" and the event loop; the stop signals end it as they end every server.
int runInputPoint(const std::function<TKernelInputPoint*()>& makeKernel, int argc, char* argv[]);
