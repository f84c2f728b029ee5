// Feeds arbitrary bytes to the Pritok decoder, cut into reads as the first byte says, with two
// known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder is a
// finding.

#include <cstddef>
#include <cstdint>

#include "receivers/PritokInlet/pritokdecoder.h"
#include "fuzz/decoderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PritokTable table;
    PritokDecoder decoder{table};
    fuzzAddDevice<TcpObj>(table, 123u, 77, "123", 1714560000);
    fuzzAddDevice<TcpObj>(table, 7u, 78, "7").pollNumber = 255;
    fuzzDecoderRun(decoder, data, size, 2, [](const DecodeOutput& out, const ConnectionState&) {
        fuzzCheckPositions(out);
        for (const QByteArray& a : out.answers) {
            if (!a.startsWith("<C ") || !a.endsWith(" 8 1 33 3>"))
                __builtin_trap();
        }
    });
    return 0;
}
