// Feeds a sequence of arbitrary record frames to what the Archive does with a peer's record
// before its database: the frame read, the column sensors, the stored type, and the copies of
// one key that tell a record stored already. Each frame is a two-byte length, then its bytes;
// the rest of the input, when no frame is left, is read as one journal item.
// A crash, a hang or a sanitizer report is a finding, and so is a record that its own copy does
// not hold (it would be stored again) or a journal item that does not read back as written.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "common/recordmessage.h"
#include "servers/Archive/archiveitem.h"
#include "servers/Archive/storedrecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unordered_map<RecordKey, RecordCopies, RecordKeyHash> stored;
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at)
            break;
        const QByteArray frame(reinterpret_cast<const char*>(data + at), int(n));
        at += n;
        RecordMessage msg;
        if (!RecordMessage::decode(frame, msg))
            continue;
        msg.record.sensors = ArchiveRules::columnSensors(msg.record.sensors);
        const char type = ArchiveRules::storedType(msg.kind);
        if (!type)
            continue;
        ArchiveItem item;
        item.kind = ArchiveItem::Record;
        item.rec = msg.record;
        item.packet = msg.packet;
        item.type = type;
        RecordCopies& copies = stored[RecordKey{item.rec.id, item.rec.time_unix, item.rec.sens_1, item.rec.sens_2}];
        if (!copies.find(item))
            copies.add(RecordCopy::of(item));
        if (!copies.find(item))
            __builtin_trap(); // stored, yet it would be stored again
    }
    if (at < size) {
        ArchiveItem item;
        if (ArchiveItem::decode(QByteArray(reinterpret_cast<const char*>(data + at), int(size - at)), item)) {
            ArchiveItem again;
            if (!ArchiveItem::decode(item.encode(), again) || again.encode() != item.encode())
                __builtin_trap(); // a journal item that does not read back as written
        }
    }
    return 0;
}
