// Feeds arbitrary bytes, as a platform's answers, to the answer readers of the three TCP relays
// (the first byte picks the protocol and the size of the reads), after the opening and a few
// packets went out. The reader runs after every read on what the link keeps, as the link does.
// A crash, a hang, a sanitizer report, a reader that adds bytes or confirms more than the bytes
// it took could carry is a finding.

#include <cstddef>
#include <cstdint>

#include "servers/EgtsRelay/egtspacket.h"
#include "servers/TransNavigationRelay/tnpacket.h"
#include "servers/WialonRelay/wialonpacket.h"

#include <QtEndian>

namespace {

RecordMessage sample(int i)
{
    RecordMessage m;
    m.record.id = 7;
    m.record.time_unix = 1714565000 + i;
    m.record.sens_1 = 557000000 - i;
    m.record.sens_2 = -373000000 + i;
    m.kind = 'r';
    m.packet = "1001";
    return m;
}

void run(RelayProtocol& protocol, int smallestAnswer, const char* bytes, int size, int piece)
{
    protocol.handshake();
    for (int i = 0; i < 3; ++i) {
        quint32 key = 0;
        (void)protocol.encode(sample(i), key);
    }
    QByteArray buffer;
    for (int pos = 0; pos < size; pos += piece) {
        buffer.append(bytes + pos, qMin(piece, size - pos));
        const int before = buffer.size();
        RelayAnswers out;
        protocol.parse(buffer, out);
        const int taken = before - buffer.size();
        if (taken < 0)
            __builtin_trap(); // a reader never adds bytes
        if (out.inOrder < 0 || qint64(out.inOrder) * smallestAnswer > taken)
            __builtin_trap(); // more confirmations than the bytes taken hold
        if (qint64(out.keys.size()) * 4 > taken)
            __builtin_trap();
        if (!out.problem.isEmpty())
            buffer.clear(); // the link resets the connection and drops what it held
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + (data[0] >> 2);
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const int n = int(size - 1);
    switch (data[0] & 3) {
    case 0: {
        wialonrelay::Protocol p;
        run(p, 1, bytes, n, piece);
        break;
    }
    case 1: {
        egtsrelay::Protocol p;
        p.dispatcherId = 1001;
        p.packetId = 65533; // the numbers wrap while the packets go out
        run(p, 11, bytes, n, piece);
        break;
    }
    default: {
        tnrelay::Protocol p;
        p.login = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        p.sequenceNumber = 0xfffffffe;
        run(p, 6, bytes, n, piece);
        break;
    }
    }
    return 0;
}
