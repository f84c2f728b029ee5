// Blockinlet and Trackinlet: the datagram intake on live packets, black-box answers of 20 records
// and text reports (one datagram per read; records are encoded for the bus inside the core).
// UDP programs have no connections, so there is no end-to-end case here.

#include "bench/receivers/receiverbench.h"
#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/tests/blocktestkit.h"

#include <functional>

namespace {

// The bus and the network as counters.
class CountingOutput : public QuietBlockOutput
{
public:
    qint64 bytes = 0;
    void sendData(uchar, const QByteArray& payload) override { bytes += payload.size(); }
    void sendDataTo(uchar, const QString&, const QByteArray& payload) override { bytes += payload.size(); }
    void sendDatagram(const QHostAddress&, quint16, const QByteArray& data) override { bytes += data.size(); }
};

// Each read of the bench is one datagram from the block's address.
class DatagramDecoder : public ReceiverDecoder
{
public:
    DatagramDecoder(BlockCore& c, std::function<void()> before)
        : core(c)
        , prepare(std::move(before))
    {
    }
    void decode(ConnectionState& conn, const DecodeEnv&, DecodeOutput&) override
    {
        if (prepare)
            prepare();
        core.datagram(conn.buffer, QHostAddress(QHostAddress::LocalHost), 5000);
        conn.buffer.clear();
    }

private:
    BlockCore& core;
    std::function<void()> prepare;
};

struct BlockBench : DecoderBench
{
    CountingOutput out;
    BlockCore core;
    DatagramDecoder dec;

    BlockBench(BlockCore::Variant v, std::function<void(BlockCore&)> before = {})
        : core(v, out)
        , dec(core, before ? std::function<void()>([this, before] { before(core); }) : std::function<void()>())
    {
        core.clock = [] { return quint32(1714600000); };
        for (int i = 0; i < 1000; ++i) {
            ParvekObj b;
            b.blockNumber = 70000 + quint32(i);
            b.objectId = 100 + i;
            appendNativeSensors(b.lastState);
            b.lastState.id = b.objectId;
            b.peerAddress = QHostAddress(QHostAddress::LocalHost);
            b.peerPort = 5000;
            core.addBlock(b);
        }
    }
    ReceiverDecoder& decoder() override { return dec; }
};

const bool registered = [] {
    using namespace blockpkt;
    registerDecoderBench(QStringLiteral("blockinlet live packet"), [] {
        // The cycle sends its datagrams again: the next one's block forgets what it sent, so
        // that each pass decodes and sends packets rather than dropping repeats.
        auto b = std::make_unique<BlockBench>(BlockCore::BlockProtocol, [k = 0](BlockCore& core) mutable {
            ParvekObj* p = core.blocks.find(70000 + quint32(k++ % 50));
            p->sentSeconds.resize(0);
            p->lastLive.clear();
        });
        for (int k = 0; k < 100; ++k) {
            Live l;
            l.block = 70000 + quint32(k % 50);
            l.number = quint8(k / 50 + 1);
            l.time = QDateTime::fromSecsSinceEpoch(1714596400 + k, Qt::UTC);
            l.presence[0] = 0x21; // voltage, state code
            l.presence[2] = 0x03; // sensor area, counter
            l.fields = QByteArray::fromHex("2001" "01" "05 02 0700002A 03000005" "0707070700");
            b->reads.append(l.bytes());
        }
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("blockinlet black-box answer of 20"), [] {
        auto b = std::make_unique<BlockBench>(BlockCore::BlockProtocol, [](BlockCore& core) {
            // Keep one read running for ever.
            ParvekObj* p = core.blocks.find(70000);
            p->flashIdle = false;
            p->flashFrom = 1714500000;
            p->flashTo = 1714600000;
            p->flashRequestStart = 0;
            p->sentSeconds.resize(0); // the same answer again: its points are not repeats here
        });
        QList<QByteArray> recs;
        for (int i = 0; i < 20; ++i)
            recs << motion(QDateTime::fromSecsSinceEpoch(1714550000 + 10 * i, Qt::UTC), 55, 450000 + i, 37, 370000, 200, 900);
        b->reads.append(flashData(3, 70000, recs));
        b->packetsPerRead = 20;
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    registerDecoderBench(QStringLiteral("trackinlet report"), [] {
        auto b = std::make_unique<BlockBench>(BlockCore::TextReports);
        for (int k = 0; k < 100; ++k)
            b->reads.append("+RESP:GTTRI," + QByteArray::number(70000 + k % 50) + ",a,b,c,d,60,359.9,x,8,37.5,55.25,20240501"
                            + QByteArray::number(100000 + k) + ",tail");
        return std::unique_ptr<DecoderBench>(std::move(b));
    });
    return true;
}();

} // namespace
