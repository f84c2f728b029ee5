#pragma once

// The EGTS receiver: terminals and dispatcher platforms over EGTS, GTx0 command frames to the
// terminals, the EGTS device template in the database.

#include "receivers/EgtsInlet/egtsdecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class EgtsInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit EgtsInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    EgtsTable& devices() { return table; }
    const EgtsDecoder& egtsDecoder() const { return dec; }
    // Dispatcher connections (the %9 of the About text).
    int dispatcherCount() const;

    void Start() override;
    // The device template rows of "EGTS" (false when a step failed; each failure is logged).
    bool CheckTemplate();

    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from) override;

    // The identifiers of the setting "AllowedDispatchers" (blanks, commas or semicolons between).
    static QSet<quint32> parseDispatchers(const QString& text);

public slots:
    // Dispatchers silent for longer than "IndefiniteConnectionTimeout" are closed.
    void DispatcherControl();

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
    EgtsTable table;
    EgtsDecoder dec;
};
