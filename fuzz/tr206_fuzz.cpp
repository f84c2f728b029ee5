// Feeds arbitrary bytes to the TR-206 decoder, cut into reads as the first byte says, with two
// known devices, one with commands waiting. A crash, a hang, a sanitizer report or a broken
// promise of the decoder is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Tr206Inlet/tr206decoder.h"
#include "fuzz/decoderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Tr206Table table;
    Tr206Decoder decoder{table};
    fuzzAddDevice<TR206Obj>(table, QByteArray("860000000000011"), 7, "860000000000011").commandQueue = {
        "GSC,860000000000011,N1*QQ!"};
    fuzzAddDevice<TR206Obj>(table, QByteArray("123456789012345"), 8, "123456789012345", 1714564000);
    fuzzDecoderRun(decoder, data, size, 2, [&table](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays can only be the start of a sentence.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != 'G')
            __builtin_trap();
        fuzzCheckPositions(out);
        for (const DeviceRecord* d : table.records()) {
            if (static_cast<const TR206Obj*>(d)->commandQueue.size() > Tr206Decoder::MaxQueue)
                __builtin_trap();
        }
    });
    return 0;
}
