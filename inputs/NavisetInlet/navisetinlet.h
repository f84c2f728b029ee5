#pragma once

// NavisetInlet: Naviset trackers over UDP. Reports become records on the bus; coordinates
// requests and alarm configurations go back to the address each tracker last reported from.

#include "inputs/NavisetInlet/navisetdecoder.h"
#include "receivers/skeleton/devicekernel.h"

#include <QTimer>
#include <QUdpSocket>

class QSettings;

class TKernelInputPoint : public TDeviceKernel
{
    Q_OBJECT
public:
    explicit TKernelInputPoint(QObject* parent = nullptr);
    ~TKernelInputPoint() override;

    bool LoadSettings(QString path);
    void checkSettingsStruct(QSettings& settings);
    void Start() override;
    QString aboutText() const override;

    quint16 udpPortSetting() const { return udpPort; }
    bool udpBound() const { return udpSocket.state() == QAbstractSocket::BoundState; }
    int deviceCount() const { return table.size(); }
    const NavisetTable& devices() const { return table; }

    // Sends the coordinates request to a tracker (at its last sender address).
    void GetCoordinates(quint32 deviceId);
    void SetAlarmViaGPRS(quint32 deviceId, quint8 sos, quint8 b, quint8 c);
    // One pass of the 10 s poll: trackers whose last record has an alarm are asked again.
    void pollCoordinates();

public slots:
    void UdpDatagrams();
    void UDPSocketError(QAbstractSocket::SocketError error);
    void ControlCore();

protected:
    void timerEvent(QTimerEvent* event) override;
    DeviceTableBase& deviceTable() override { return table; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    bool deviceReachable(const DeviceRecord& device, const QByteArray& command) const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;
    // The datagram to a tracker (virtual: tests catch it).
    virtual void sendToDevice(const NavisetDevice& device, const QByteArray& bytes);

private:
    bool bindPort();
    void commandLog(int objectId, const QByteArray& command, int userId);

    QUdpSocket udpSocket;
    NavisetTable table;
    NavisetDecoder decoder{table};
    quint16 udpPort = 9096;
    int pollTimerId = 0;
    QTimer* watchdog = nullptr;
    int noDataTicks = 0;
    bool bindFailureReported = false;
    bool binding = false;
};
