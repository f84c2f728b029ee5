// Feeds arbitrary datagrams to the block input point's core, in both builds: the block protocol
// (live packets, black-box answers, settings answers, acknowledgements) and the text reports,
// and the settings document reader. A hang, a crash or a sanitizer report is a finding; so is a
// record that breaks the promises every record owes the archive.

#include <cstddef>
#include <cstdint>

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/blocksettings.h"

#include "common/recordmessage.h"

#include <memory>

namespace {

class CheckingOutput : public QuietBlockOutput
{
public:
    void sendData(uchar type, const QByteArray& payload) override
    {
        if (type != BusDataRecord)
            return;
        RecordMessage m;
        if (!RecordMessage::decode(payload, m))
            __builtin_trap();
        if (m.kind != RecordMessage::KindLive && m.kind != RecordMessage::KindStored)
            __builtin_trap();
        if (m.record.time_unix <= 0)
            __builtin_trap(); // the archive cannot place a record without a time
        for (const Sensor& s : m.record.sensors) {
            if (s.mark != 255 || s.type < 0 || s.type > 150)
                __builtin_trap(); // no sensor number the block does not define
        }
    }
    void sendDatagram(const QHostAddress&, quint16 port, const QByteArray& data) override
    {
        if (port == 0 || data.isEmpty())
            __builtin_trap(); // never to a block without a known address
    }
};

void addBlock(BlockCore& core, quint32 number, int objectId)
{
    ParvekObj b;
    b.blockNumber = number;
    b.objectId = objectId;
    appendNativeSensors(b.lastState);
    b.lastState.id = objectId;
    b.lastState.time_unix = 1714560000;
    b.peerAddress = QHostAddress(QHostAddress::LocalHost);
    b.peerPort = 5000;
    b.fuelRate = QByteArray::fromHex("64000A00A4001A00");
    core.addBlock(b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static CheckingOutput out;
    // The first byte: bits 0-1 pick the build and the starting read state, the rest the
    // length of each datagram (1 + value * 4 bytes).
    const uint8_t control = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    const int piece = 1 + (control >> 2) * 4;

    BlockCore core((control & 1) ? BlockCore::TextReports : BlockCore::BlockProtocol, out);
    core.clock = [] { return quint32(1714565000); };
    addBlock(core, 70000, 17);  // 01 11 70
    addBlock(core, 2179, 18);   // 00 08 83
    addBlock(core, 4096, 19);
    if (control & 2) {
        ParvekObj* b = core.blocks.find(70000);
        b->flashIdle = false;
        b->flashFrom = 1714500000;
        b->flashTo = 1714560000;
        b->flashData = b->lastState;
        b->pendingCommands.insert("active", 1714565000);
        b->pendingCommands.insert("setup_ip", 1714565000);
    }
    // The whole input as one datagram, then in pieces, from the block's address.
    const QHostAddress from(QHostAddress::LocalHost);
    core.datagram(bytes, from, 5000);
    for (int at = 0; at < bytes.size(); at += piece)
        core.datagram(bytes.mid(at, piece), from, 5000);
    core.flashRetryTick();
    core.confirmTick();

    std::unique_ptr<Settings> s(Settings::LoadSettings(QString::fromUtf8(bytes)));
    s->SaveSettings();
    return 0;
}
