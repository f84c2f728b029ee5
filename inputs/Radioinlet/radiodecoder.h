#pragma once

// The radio-modem frames of a base station: SLIP framing, the CRC-16 and the three packet kinds
// (new data, navigation, status). Every source (the serial line, each UDP sender) has its own
// gathering state, a ConnectionState whose buffer holds the bytes not yet framed, so frames of
// two stations never splice.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QString>

struct RadioDevice : DeviceRecord
{
    MobData statusRecord;   // readings of the last status frame
    int lastCrewStatus = -1; // last value of sensor 50 sent
    bool supply = true;      // main supply present as the last navigation frame said
};

using RadioTable = DeviceTable<quint16, RadioDevice>;

// One byte source.
struct RadioSource : ConnectionState
{
    QString title; // the "InData" title of its frames
};

namespace radio {

constexpr char End = char(0xC0);
constexpr char Esc = char(0xDB);
constexpr char EscEnd = char(0xDC);
constexpr char EscEsc = char(0xDD);
// A frame longer than this (gathered, escapes included) is noise: it is dropped.
constexpr int MaxFrame = 512;

// CRC-16/ARC (reflected 0xA001, start 0, no final XOR).
quint16 crc16(const QByteArray& bytes);
// The CRC of a gathered frame (C0 ... crc-lo crc-hi C0) over the bytes between the opening
// delimiter and the CRC, as they came over the line.
bool frameCrcOk(const QByteArray& frame);
// Standard SLIP unescaping: DB DC -> C0, DB DD -> DB; a DB before anything else stays.
QByteArray unescape(const QByteArray& frame);
// The other way, for stand-ins and tests: C0, the escaped payload, its CRC (low byte first, not
// escaped), C0. A payload whose CRC holds a C0 byte cannot be framed: pick another.
QByteArray buildFrame(const QByteArray& payload);

} // namespace radio

class RadioDecoder : public ReceiverDecoder
{
public:
    explicit RadioDecoder(RadioTable& table)
        : devices(table)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new RadioSource);
    }
    // Cuts every complete frame from conn.buffer: every 0xC0 ends a frame and opens the next,
    // empty frames are skipped, bytes before the first 0xC0 are dropped.
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return radio::MaxFrame; }

    // One unescaped frame (delimiters and CRC included) to its decoder; false when the frame is
    // not delimited (it then does not count as traffic).
    bool dispatch(const QByteArray& frame, const DecodeEnv& env, DecodeOutput& out);

    void readNewData(const QByteArray& frame, const DecodeEnv& env, DecodeOutput& out);
    void readNavData(const QByteArray& frame, const DecodeEnv& env, DecodeOutput& out);
    void readStatData(const QByteArray& frame, const DecodeEnv& env, DecodeOutput& out);

    bool checkCrc = true;
    // Delimited frames seen (past the CRC test): the kernel's no-data watch reads it.
    quint64 delimitedFrames = 0;

private:
    RadioDevice* device(quint16 modem, const DecodeEnv& env, DecodeOutput& out);
    RadioTable& devices;
};
