// Feeds arbitrary bytes to the Pritok BK-031 decoder, cut into reads as the first byte says,
// with two known devices. A crash, a hang, a sanitizer report or a broken promise of the decoder
// is a finding.

#include <cstddef>
#include <cstdint>

#include "receivers/PritokBk031Inlet/bk031decoder.h"
#include "fuzz/decoderfuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bk031::Bk031Table table;
    bk031::Bk031Decoder decoder{table};
    fuzzAddDevice<bk031::TcpObj>(table, 123u, 77, "123");
    fuzzAddDevice<bk031::TcpObj>(table, 1u, 78, "1");
    fuzzDecoderRun(decoder, data, size, 2, [](const DecodeOutput& out, const ConnectionState& conn) {
        const auto& c = static_cast<const bk031::Bk031Connection&>(conn);
        if (c.pending.size() > bk031::Bk031Decoder::MaxIncomplete || !out.answers.isEmpty())
            __builtin_trap();
        fuzzCheckPositions(out);
    });
    return 0;
}
