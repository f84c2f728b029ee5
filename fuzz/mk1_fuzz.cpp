// Feeds arbitrary bytes to the MK1 block-packet decoder and the coordinate and date helpers.
// A hang, a crash or a sanitizer report is a finding; the decoder must simply return.

#include <cstddef>
#include <cstdint>

#include "common/tutils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray packet(reinterpret_cast<const char*>(data), int(size));

    // With all lists, then with none, converting coordinates or not (last byte picks).
    const bool convert = size > 0 && (data[size - 1] & 1);
    {
        MobData rec;
        bool statusBit = false;
        QList<MobData> records;
        QList<QByteArray> replies;
        QList<QByteArray> raws;
        const int result =
            TUtils::ParceMK1(packet, rec, statusBit, &records, &replies, &raws, convert);
        if (result != 0 && result != 128 && (result & ~(1 | 2 | 4 | 16)) != 0)
            __builtin_trap(); // no other bit may ever come back
        for (const QByteArray& raw : raws) {
            if (raw.size() > 255)
                __builtin_trap(); // a raw record never outgrows its field
        }
    }
    {
        MobData rec;
        bool statusBit = false;
        TUtils::ParceMK1(packet, rec, statusBit, nullptr, nullptr, nullptr, !convert);
    }

    unsigned int first = 0;
    unsigned int second = 0;
    TUtils::getCoords(packet, first, second, convert, !convert);
    TUtils::getDateTime(packet);
    unsigned int version = 0;
    TUtils::GetVersion(packet, version);
    CRC_CCITT(packet, convert);
    return 0;
}
