#pragma once

// The kernel of the input points that take a byte stream from a serial line and from UDP
// senders (Radioinlet, Serialinlet): the port and the socket opened once the bus links are up and
// reopened on the control timer, one gathering state per source, the decoder's output on the bus.

#include "inputs/Radioinlet/comport.h"
#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicekernel.h"

#include <QHash>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

class TLinkKernel : public TDeviceKernel
{
    Q_OBJECT
public:
    explicit TLinkKernel(QObject* parent = nullptr);
    ~TLinkKernel() override;

    quint16 udpPortSetting() const { return udpPort; }
    QString portNameSetting() const { return portName; }
    qint32 lineSpeedSet() const { return comPort ? comPort->baudRate() : 0; }
    bool udpBound() const { return udpSocket.state() == QAbstractSocket::BoundState; }
    bool serialOpen() const { return comPort && comPort->isOpen(); }
    int pendingSources() const { return sources.size(); }

    // Takes bytes of one source ("serial", or a UDP sender's address and port).
    void takeBytes(const QString& source, const QByteArray& bytes);

    // Most UDP senders holding a partial frame at once; past it their partial frames are dropped.
    static constexpr int MaxSources = 1024;

public slots:
    void ControlCore();
    void OnComData(QByteArray chunk);
    void udpDatagram();

protected:
    virtual ReceiverDecoder& decoder() = 0;
    // Prepares the source's state before its bytes are decoded.
    virtual void prepareSource(ConnectionState& conn, const QString& source) { Q_UNUSED(conn); Q_UNUSED(source); }
    // After the bytes of one chunk were decoded (the output not yet sent).
    virtual void chunkDecoded(const QString& source, const QByteArray& chunk, DecodeOutput& out)
    {
        Q_UNUSED(source);
        Q_UNUSED(chunk);
        Q_UNUSED(out);
    }
    // Before a datagram is taken: the live view line of the sender.
    virtual void datagramReceived(const QHostAddress& from, quint16 port, const QByteArray& datagram)
    {
        Q_UNUSED(from);
        Q_UNUSED(port);
        Q_UNUSED(datagram);
    }

    // The serial line on path (empty: none) with 8N1 and no flow control.
    void makeSerialPort(const QString& path, qint32 speed);
    void startControl(int periodMs) { controlTimer->start(periodMs); }
    void applyOutput(DecodeOutput& out);
    DecodeEnv decodeEnv() const;

    ComPort* comPort = nullptr;
    QTimer* controlTimer = nullptr;
    QUdpSocket udpSocket;
    quint16 udpPort = 0;
    QString portName;

private slots:
    void serialOpenFailed(QString why);
    void serialFailed(QString why);

private:
    QHash<QString, std::shared_ptr<ConnectionState>> sources;
    bool udpFailureReported = false;
};
