#pragma once

// The GalileoSky receiver: tagged-record packets acknowledged by their CRC, and the server-address
// command "configure_ip" for connected trackers.

#include "receivers/GalileoSkyInlet/galileoskydecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class GalileoSky : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit GalileoSky(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    GalileoSkyTable& devices() { return table; }

    // The text "configure_ip" sends: "Serverip <host>,<port>". False (why says why) unless the
    // host is an IPv4 address or a host name of letters, digits, dots and hyphens and the port
    // is 1 to 65535: a comma or a line end in the host would change what the tracker is told.
    static bool serverIpCommand(const DeviceCommand& cmd, QByteArray& text, QString* why = nullptr);

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    GalileoSkyTable table;
    GalileoSkyDecoder dec;
};
