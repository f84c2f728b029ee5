#pragma once

// Wialon IPS text messages and Wialon retranslator packets, both on one port.
//
// A unit at the front of the buffer is a retranslator packet when its first four bytes are a
// plausible size (little-endian, 1 to 65535: IPS text never starts like that, since its third
// byte is never zero), else IPS text when it starts with '#' and ends with CR LF. Every complete
// unit is taken; an incomplete one waits for the next read.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

struct WialonObj : DeviceRecord
{
    bool hasPassword = false; // the object has a 'password' property
    QByteArray password;      // the device's password, as the object card holds it
    bool viaFeed = false;     // bound through a retranslator feed, which other units share
};

// Device number (the 'modem' text) -> device.
using WialonTable = DeviceTable<QByteArray, WialonObj>;

struct WialonConnection : ConnectionState
{
    QByteArray deviceNumber;        // set by an IPS login
    bool feed = false;              // retranslator packets came on it
    quint32 lastPacket = 0;         // last retranslator packet taken (the feed's own silence)
    quint32 lastRefresh = 0;        // when the units of the feed were last marked active
    QSet<WialonObj*> feedUnits;     // units bound through this feed
    QSet<QByteArray> refusedUnits;  // password units this feed may not carry (logged once each)
};

class WialonDecoder : public ReceiverDecoder
{
public:
    explicit WialonDecoder(WialonTable& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new WialonConnection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    // "SetTypeRecordFromTime": black-box items of the last 120 s count as live.
    bool setTypeRecordFromTime = false;
    // "AllowedRetranslators": the addresses (or subnets) whose retranslator feeds may carry units
    // that have a password. Other feeds carry only units without one.
    QList<QPair<QHostAddress, int>> allowedFeeds;
    bool feedAllowed(const QHostAddress& peer) const;

    // Whether a login's password is the device's: compared in constant time (digests of both,
    // so neither the length nor the first differing byte shows in the time taken).
    static bool passwordMatches(const QByteArray& given, const QByteArray& stored);

    static constexpr int MaxPacket = 65535;        // retranslator size field
    static constexpr int MaxPending = 4 + MaxPacket;

    enum IpsType { Login = 0, Data = 1, Ping = 2, ShortData = 3, Batch = 4, Message = 5, Image = 6, Unknown = -1 };
    static int ipsType(const QByteArray& text);

    // One IPS body: a login fills deviceNumber and password; a position body fills the record
    // (base values, time, sensors 21 and 13; a time of 0 when the date and time are no valid
    // ones). False for a body that is not accepted.
    static bool ParceBlockWialonIps(const QByteArray& body, MobData& record, int type, QByteArray& deviceNumber,
                                    QByteArray* password, quint32 now);

    // A whole retranslator packet (size field included): UID, time, base values and sensors of
    // the known blocks. False, with the reason, when a field or block runs past the packet.
    static bool ParceBlock(const QByteArray& packet, MobData& record, QByteArray& uid, QString* problem = nullptr);

    static quint32 convertToUint32R(const char* buffer, int pos);
    static quint64 convertToUint64R(const char* buffer, int pos);
    static void reverse(QByteArray& bytes);

    // The unit as the live view may show it: a login's password is masked.
    static QByteArray masked(const QByteArray& unit);
    // Every login password in a raw read replaced by '*', so packet dumps never hold it.
    QByteArray maskForLog(const QByteArray& chunk) const override;
    // The same for a read that continues a login begun in an earlier read of the connection.
    QByteArray maskReadForLog(const ConnectionState& conn, const QByteArray& chunk) const override;

private:
    void handleIps(WialonConnection& c, const QByteArray& unit, const DecodeEnv& env, DecodeOutput& out);
    void handleRetranslator(WialonConnection& c, const QByteArray& unit, const DecodeEnv& env, DecodeOutput& out);
    // dev: the connection's device, or none (the body is still checked).
    bool SaveDataWialonIps(const QByteArray& body, int type, WialonObj* dev, const DecodeEnv& env, DecodeOutput& out);
    // Before binding: a unit bound through another connection that is a shared feed lets go of
    // it, so that the feed is not aborted for the other units it carries.
    static void releaseFeed(WialonConnection& c, WialonObj& dev);
    void showUnit(const WialonConnection& c, const QByteArray& unit, const DecodeEnv& env, DecodeOutput& out) const;

    WialonTable& devices;
};
