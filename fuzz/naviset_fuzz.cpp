// Feeds arbitrary datagrams to the Naviset decoder: the input is cut into datagrams as the first
// byte says, with one known tracker. A crash, a hang, a sanitizer report or a broken promise is a
// finding.

#include <cstddef>
#include <cstdint>

#include "fuzz/decoderfuzz.h"
#include "inputs/NavisetInlet/navisetdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NavisetTable table;
    NavisetDevice d;
    d.objectId = 70;
    d.deviceId = 305;
    d.lastState.id = 70;
    table.insert(305, d);
    NavisetDecoder decoder(table);
    ConnectionState conn;
    conn.peerAddress = QHostAddress(QHostAddress::LocalHost);
    conn.peerPort = 4000;
    FuzzRules rules;
    rules.lastStateTimeChecked = true;
    fuzzDecoderInPieces(decoder, conn, fuzzFeed(data, size, 1), fuzzEnv(data, size, false), rules,
                        [](const DecodeOutput& out, const ConnectionState& c) {
        if (!c.buffer.isEmpty())
            __builtin_trap(); // a datagram is taken whole
        fuzzCheckCoordinates(out);
        for (const QByteArray& a : out.answers) {
            if (a != naviset::coordinatesRequest(305))
                __builtin_trap();
        }
    });
    return 0;
}
