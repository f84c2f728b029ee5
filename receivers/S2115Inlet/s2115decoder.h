#pragma once

// NTCB trackers with the FLEX extension.
//
// A device sends NTCB packets ("@NTC", receiver id, sender id, body length, two XOR checksums,
// the body): the handshake "*>S:", one F5 record "*>T", an F5 array "*>A" and the FLEX
// negotiation "*>FLEX". Once it has negotiated a FLEX field set it may also send bare FLEX
// messages ("~A" array, "~T" current record, "~C" current state, "~E"), whose records hold the
// negotiated fields back to back; their length follows from that field set, which is why it is
// kept with the connection.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QHash>
#include <QLoggingCategory>
#include <QVector>

#include <array>

Q_DECLARE_LOGGING_CATEGORY(lcS2115)

using FlexMask = std::array<uchar, 16>; // byte 0 bit 7 = field 1 ... byte 15 bit 0 = field 128

struct S2115Obj : DeviceRecord
{
    quint32 lastRecordTime = 0; // newest F5 record taken as live
    FlexMask flexMask{};        // field set the device negotiated last
};

using S2115Table = DeviceTable<QByteArray, S2115Obj>;

// Object id -> "Rate" of the object's sensor 150 / 151.
struct FuelTables
{
    QHash<int, QByteArray> fuel150;
    QHash<int, QByteArray> fuel151;
};

// Where the fields of one FLEX record lie for a field set.
struct FlexLayout
{
    bool known = false;     // a field set was negotiated
    FlexMask mask{};
    QVector<quint8> fields; // the set fields before gapField, ascending
    int recordSize = 0;     // bytes of those fields
    int gapField = 0;       // first set field of no known width (0: none)

    static FlexLayout fromMask(const FlexMask& mask);
    // Width of a field in bytes; -1 for the fields whose width is not known.
    static int fieldWidth(int field);
};

// What one NTCB/FLEX connection has negotiated.
struct S2115Connection : ConnectionState
{
    bool handshake = false; // "*>S:" answered on this connection
    bool negotiated = false; // "*>FLEX" answered on this connection
    quint8 protocol = 0;
    quint8 protocolVersion = 0;
    quint8 structureVersion = 0;
    FlexLayout layout; // this connection's field set (or the device's last one, see layoutFor)
};

class S2115Decoder : public ReceiverDecoder
{
public:
    S2115Decoder(S2115Table& devices, FuelTables& fuel)
        : devices(devices)
        , fuel(fuel)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new S2115Connection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    static constexpr int HeaderSize = 16;
    static constexpr int F5RecordSize = 67; // in an "*>A" array
    static constexpr int F5MinSize = 59;    // every byte ParseF5 reads
    static constexpr int MaxPending = 262144;

    // --- the byte helpers of the protocol ---
    // Little-endian unsigned value of up to four bytes.
    static quint32 HexToInt(const QByteArray& bytes);
    // Decimal digits without leading zeros; 0 gives an empty array.
    static QByteArray IntToAscii(quint32 number);
    // XOR of all bytes.
    static uchar CRC(const QByteArray& bytes);
    static uchar CRC(const char* data, int size);
    // CRC-8, polynomial 0x31, initial 0xFF, not reflected, no final XOR.
    static uchar crc8_flex(const QByteArray& bytes);
    static uchar crc8_flex(const char* data, int size);
    // The FLEX field reader: n bytes at pos, little-endian (first four significant); pos moves on
    // by n; 0 when the field does not end before the last byte of data. (Positions are int: an
    // array of 255 wide records runs past 16 bits.)
    static quint64 getLitlIndian(const QByteArray& data, int& pos, int n);

    // An NTCB answer to packet: "@NTC", the packet's sender and receiver ids swapped, the body
    // length, both checksums and the body.
    static QByteArray ntcbAnswer(const QByteArray& packet, const QByteArray& body);

    // Calibrated fuel of an object's sensor 150 or 151 for a raw reading, or -1.
    int CalibrFuel(int objectId, quint32 raw, quint8 sensor) const;
    // One F5 record (at least F5MinSize bytes) into record; objectId selects the fuel tables.
    void ParseF5(MobData& record, const char* data, int size, int objectId) const;
    // One FLEX record of message from pos; pos ends after it. Returns false when the layout has a
    // field of no known width, where decoding stopped.
    bool ParseFlex(MobData& record, const QByteArray& message, int objectId, const FlexLayout& layout,
                   int& pos) const;

    // The field set a connection's FLEX messages are read with.
    const FlexLayout& layoutFor(S2115Connection& conn) const;

private:
    void handlePacket(const QByteArray& packet, S2115Connection& conn, const DecodeEnv& env, DecodeOutput& out);
    void handleF5One(const QByteArray& packet, S2115Obj& dev, S2115Connection& conn, const DecodeEnv& env,
                     DecodeOutput& out);
    void handleF5Array(const QByteArray& packet, S2115Obj& dev, S2115Connection& conn, const DecodeEnv& env,
                       DecodeOutput& out);
    void handleNegotiation(const QByteArray& packet, S2115Obj& dev, S2115Connection& conn, const DecodeEnv& env,
                           DecodeOutput& out);
    // Returns the bytes used, or 0 when the message is not complete yet.
    int handleFlex(const char* data, int size, S2115Connection& conn, const DecodeEnv& env, DecodeOutput& out);
    void panel(const DecodeEnv& env, DecodeOutput& out, const QString& text) const;
    QString receivedText(const ConnectionState& conn) const;

    S2115Table& devices;
    FuelTables& fuel;
};
