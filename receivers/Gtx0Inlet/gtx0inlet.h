#pragma once

// The GTx0 receiver: the receiver skeleton with the GTx0 decoder, the device template bootstrap
// and the GTx0 device commands.

#include "receivers/Gtx0Inlet/gtx0decoder.h"
#include "receivers/skeleton/receiverkernel.h"

class Gtx0Inlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit Gtx0Inlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    Gtx0Table& devices() { return table; }
    Gtx0Decoder& gtx0Decoder() { return dec; }

    void Start() override;
    // Makes sure the database holds the GTx0 device template and its camera command.
    void CheckTemplate();

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void readExtraSettings(QSettings& settings) override;
    QSet<QByteArray> deviceCommands() const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;
    // "configure_ip" and "get_image" run their other steps without a connection too.
    bool commandNeedsConnection(const QByteArray& command) const override;

private:
    Gtx0Table table;
    Gtx0Decoder dec;
};
