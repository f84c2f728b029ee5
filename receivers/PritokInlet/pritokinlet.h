#pragma once

// The Pritok receiver: the receiver skeleton with the Pritok frame decoder, and a state request
// to every connected device once more than 30 s have passed since its last one. The control
// tick also finishes the groups of frames that have been quiet for PritokDecoder::GroupWait; a
// closing connection finishes its group at once.

#include "receivers/PritokInlet/pritokdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class PritokInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit PritokInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    PritokTable& devices() { return table; }

    // Writes bytes to a device's connection when it has an open one.
    void SendToBlock(quint32 modem, const QByteArray& bytes);

public slots:
    // After the skeleton's housekeeping on the same tick: the state requests that are due.
    void PollStates();
    // On the same tick: the groups of frames that waited in vain for their navigation frame.
    void FinishQuietGroups();

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    QSet<QByteArray> deviceCommands() const override { return {QByteArrayLiteral("alarm_off")}; }
    // A group of frames still open when its device hangs up goes out.
    void connectionClosing(ConnectionState& conn) override;

private:
    PritokTable table;
    PritokDecoder dec;
};
