// Feeds arbitrary bytes to the TR-151 decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Tr151Inlet/tr151decoder.h"
#include "fuzz/decoderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tr151Table table;
    Tr151Decoder decoder{table};
    fuzzAddDevice<TR151Obj>(table, QByteArray("860000000000151"), 15, "860000000000151");
    fuzzAddDevice<TR151Obj>(table, QByteArray("123456789012345"), 16, "123456789012345", 1714564000);
    fuzzDecoderRun(decoder, data, size, 2, [](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays can only be the start of a packet.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != '$')
            __builtin_trap();
        fuzzCheckPositions(out);
        if (!out.answers.isEmpty())
            __builtin_trap(); // the device is never answered
    });
    return 0;
}
