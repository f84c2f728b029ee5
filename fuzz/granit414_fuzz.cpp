// Feeds arbitrary bytes to the Granit 4-14 decoder, cut into reads as the first byte says, with
// two known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Granit414Inlet/granit414decoder.h"
#include "fuzz/decoderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    granit414::GranitTable table;
    granit414::Granit414Decoder decoder{table};
    fuzzAddDevice<granit414::GranitObj>(table, 41414u, 41, "41414");
    fuzzAddDevice<granit414::GranitObj>(table, 1u, 42, "1");
    fuzzDecoderRun(decoder, data, size, 1, [](const DecodeOutput& out, const ConnectionState& conn) {
        // What stays must be the start of a packet.
        if (!conn.buffer.isEmpty() && conn.buffer.at(0) != char(0x7E))
            __builtin_trap();
        for (const QByteArray& a : out.answers) {
            if (a.size() != 29 || a.at(0) != char(0x7E) || a.at(1) != char(0x7E))
                __builtin_trap();
        }
    });
    return 0;
}
