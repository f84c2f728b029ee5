#pragma once

// EGTS (transport layer, authentication and telematics services) from terminals and from
// dispatcher platforms that forward the data of many devices.
//
// Packets: header (11 bytes, 16 with route) with its CRC-8, body with its CRC-16. Every complete
// packet at the front of the buffer is taken, checked and consumed; application data on an
// identified connection is answered with one record response per record received.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QSet>
#include <QVector>

struct EGTSObj : DeviceRecord
{
};

// Device number (the EGTS terminal identifier, TID) -> device.
using EgtsTable = DeviceTable<quint32, EGTSObj>;

// A terminal connection: the device it identified as.
struct EGTSTerm
{
    quint32 objectId = 0;
    quint32 tid = 0;
};

// A dispatcher connection (another platform): its identifier and when it last sent a packet.
struct EGTSServer
{
    quint32 did = 0;
    quint32 lastActivity = 0;
};

struct EgtsConnection : ConnectionState
{
    bool terminal = false;
    EGTSTerm term;
    bool dispatcher = false;
    EGTSServer server;
};

struct EGTSSubRecord_TERM_IDENTITY
{
    quint32 TID = 0;
    quint8 flags = 0;
    quint16 HDID = 0;
    QByteArray IMEI;   // 15
    QByteArray IMSI;   // 16
    QByteArray LNGC;   // 3
    QByteArray NID;    // 3
    quint16 BS = 0;
    QByteArray MSISDN; // at most 15, up to its first zero byte
};

class EgtsDecoder : public ReceiverDecoder
{
public:
    explicit EgtsDecoder(EgtsTable& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new EgtsConnection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPacket; }

    // "SetTypeRecordFromTime": black-box positions of the last 120 s count as live.
    bool setTypeRecordFromTime = false;
    // Dispatcher identifiers whose platforms may send positions of any device; empty: none.
    QSet<quint32> allowedDispatchers;

    static constexpr quint32 TimeBase = 1262304000; // 2010-01-01T00:00:00Z
    static constexpr int MaxPacket = 16 + 65535 + 2;
    static constexpr int PosDataSize = 21;

    // CRC-8 of the header (polynomial 0x31, start 0xFF) and CRC-16 of the body (0x1021, start 0xFFFF).
    static quint8 crc8(const char* data, int size);
    static quint16 crc16(const char* data, int size);

    // The acknowledgement of packet pid: result 0, then one record response (status 0) for each
    // record number, all in one service record numbered pid.
    static QByteArray Response(quint16 pid, const QVector<quint16>& recordNumbers);

    // The fields present by the flags, each read only when the subrecord holds all of it.
    static bool parseTermIdentity(const char* data, int size, EGTSSubRecord_TERM_IDENTITY& id);

private:
    enum class Outcome {
        Done,
        Abandon, // unknown terminal or dispatcher: no answer for this packet
    };

    void handlePacket(EgtsConnection& c, const char* p, int hl, int fdl, const DecodeEnv& env, DecodeOutput& out);
    Outcome subrecord(EgtsConnection& c, int pt, int sst, int srt, const char* data, int size, quint32 oid,
                      const DecodeEnv& env, DecodeOutput& out);
    Outcome termIdentity(EgtsConnection& c, const char* data, int size, const DecodeEnv& env, DecodeOutput& out);
    Outcome dispatcherIdentity(EgtsConnection& c, const char* data, int size, const DecodeEnv& env,
                               DecodeOutput& out);
    void position(EgtsConnection& c, const char* data, int size, quint32 oid, const DecodeEnv& env,
                  DecodeOutput& out);
    QString peer(const ConnectionState& c) const;

    EgtsTable& devices;
};
