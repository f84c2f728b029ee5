#pragma once

// TransNavigation devices: "~~" frames (marker, 32-bit length, six reserved bytes, blocks, an XOR
// check byte). A block of type 2 carries one position record; blocks of types 2 and 10 are
// acknowledged by their numbers in one answer frame, a block of type 1 gets an answer of its own.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

#include <functional>

struct TransNavigationObj : DeviceRecord
{
    quint32 deviceNumber = 0;
    quint32 lastBlockNumber = 0; // number of the last record block taken
    quint16 hardType = 695;      // 'tn_hard_type': the hardware type its record blocks must name
};

using TransNavigationTable = DeviceTable<quint32, TransNavigationObj>;

// A connection becomes active with its first frame whose check byte is right. No device record
// is bound to it (a frame may carry the records of any device), so its silence is watched here.
struct TransNavigationConnection : ConnectionState
{
    bool active = false;
    quint32 lastFrame = 0; // receipt time of its last good frame
};

class TransNavigationDecoder : public ReceiverDecoder
{
public:
    explicit TransNavigationDecoder(TransNavigationTable& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new TransNavigationConnection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxFrame; }

    // Positions inside a frame are 16-bit values on the devices: nothing longer is a frame.
    static constexpr int MaxFrame = 65535;
    static constexpr int FrameHeader = 12;
    static constexpr int BlockHeader = 12;
    static constexpr int RecordPayload = 27; // the record fields of a type-2 block

    // Called once per connection, at its first good frame (the kernel moves it out of the
    // unbound table).
    std::function<void(ConnectionState&)> activated;

    // The record fields of a type-2 block: false when the block is shorter than its declared
    // length or its payload shorter than the record fields. On success block becomes its
    // payload.
    static bool ParseBlock(QByteArray& block, MobData& data, quint32& deviceNumber, quint16& hardType);
    // The answer frame around an answer block body (block number, type, reserved, payload).
    static QByteArray answerFrame(const QByteArray& body);
    static quint8 xorOf(const char* data, int size);

private:
    void frame(const QByteArray& frame, TransNavigationConnection& conn, const DecodeEnv& env, DecodeOutput& out);
    void record(quint32 blockNumber, QByteArray& block, const DecodeEnv& env, DecodeOutput& out);

    TransNavigationTable& devices;
};
