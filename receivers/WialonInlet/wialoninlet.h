#pragma once

// The Wialon receiver: IPS text devices and retranslator feeds of other platforms on one port.

#include "receivers/WialonInlet/wialondecoder.h"
#include "receivers/skeleton/receiverkernel.h"

class WialonInlet : public TReceiverKernel
{
    Q_OBJECT
public:
    explicit WialonInlet(QObject* parent = nullptr);
    static ReceiverProfile receiverProfile();

    WialonTable& devices() { return table; }
    const WialonDecoder& wialonDecoder() const { return dec; }
    // Retranslator connections.
    int feedCount() const;
    // The entries of "AllowedRetranslators": addresses and subnets ("10.1.2.0/24"), separated by
    // blanks, commas or semicolons; entries that are neither are logged and left out.
    static QList<QPair<QHostAddress, int>> parseAllowedFeeds(const QString& text);

    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* from) override;

public slots:
    // A retranslator feed silent for longer than "DefiniteConnectionTimeout" is closed (its units
    // are watched through it, not one by one).
    void FeedControl();

protected:
    DeviceTableBase& deviceTable() override { return table; }
    ReceiverDecoder& decoder() override { return dec; }
    bool loadDevice(const DeviceRecord& base, const QSqlDatabase& db) override;
    void readExtraSettings(QSettings& settings) override;

private:
    WialonTable table;
    WialonDecoder dec;
};
