#pragma once

// The ASC receiver; the Mercurial receiver is the same kernel with its own decoder.

#include "receivers/AscInlet/ascdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class AscInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit AscInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    AscTable& devices() { return table; }
    // "SetTypeRecordFromTime": read and kept; every record of these devices is live.
    bool typeRecordFromTime() const { return setTypeRecordFromTime; }

    // The About text ends with the count of retranslator connections, which these receivers
    // never have.
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from) override;

protected:
    AscInlet(const ReceiverProfile& profile, QObject* parent);

    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void readExtraSettings(QSettings& settings) override;
    // The table key of a 'modem' value, or false when it is none.
    virtual bool deviceKey(const QByteArray& modem, QByteArray& key) const;

    AscTable table;

private:
    AscDecoder dec;
    bool setTypeRecordFromTime = false;
};
