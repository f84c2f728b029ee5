// Feeds arbitrary bytes to the GOS7707 decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/Gos7707Inlet/gos7707decoder.h"
#include "fuzz/decoderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Gos7707Table table;
    Gos7707Decoder decoder{table};
    fuzzAddDevice<GOS7707Obj>(table, QByteArray("0102030405"), 7, "0102030405");
    fuzzAddDevice<GOS7707Obj>(table, QByteArray("0a0b0c0d0e"), 9, "0a0b0c0d0e", 1714560000);
    fuzzDecoderRun(decoder, data, size, 2, [](const DecodeOutput& out, const ConnectionState& conn) {
        if (!out.answers.isEmpty())
            __builtin_trap(); // the device is never answered
        // What stays is an open frame or the start of a text line.
        if (!conn.buffer.isEmpty()) {
            const uchar c = uchar(conn.buffer.at(0));
            if (c != 0xF8 && c != '*')
                __builtin_trap();
        }
    });
    return 0;
}
