#pragma once

// The Cuber receiver: the receiver skeleton with the Cuber decoder and the "active" timing command.

#include "receivers/CuberInlet/cuberdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class CuberInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit CuberInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    CuberTable& devices() { return table; }
    // The About answer: this module carries no version of its own.
    QString cuberAboutText() const;

    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from) override;

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override;
    void deviceCommand(const QByteArray& command, DeviceRecord& device, const DeviceCommand& cmd, int userId) override;

private:
    CuberTable table;
    CuberDecoder dec;
};
