// Feeds arbitrary modem output to the SMS intake during a listing: the AT dialogue, the PDU walk,
// the letter text and the block packet, with one known block. The input is cut into reads as the
// first byte says. A crash, a hang, a sanitizer report or a broken promise is a finding.

#include <cstddef>
#include <cstdint>

#include "common/tutils.h"
#include "fuzz/decoderfuzz.h"
#include "inputs/SmsInlet/modemdialogue.h"
#include "inputs/SmsInlet/smsdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SmsTable table;
    SmsDevice dev;
    dev.objectId = 900;
    dev.modem = "42";
    table.insert(42, dev);
    SmsDecoder decoder(table);
    const DecodeEnv env = fuzzEnv(data, size, false);
    ModemDialogue dialogue;
    int written = 0;
    dialogue.write = [&](const QByteArray&) { ++written; };
    dialogue.listed = [&](const QList<ListedMessage>& messages) {
        QList<int> remove;
        decoder.beginListing();
        for (const ListedMessage& m : messages) {
            DecodeOutput out;
            const SmsDecoder::Outcome outcome = decoder.handle(m, env, out);
            if (outcome != SmsDecoder::Kept && outcome != SmsDecoder::ReadAgain)
                remove.append(m.index);
            for (const OutRecord& r : out.records) {
                if (r.message.record.id != 900 || r.message.record.time_unix <= 0
                    || quint32(r.message.record.time_unix) > env.now || !TUtils::isMk1FieldPacket(r.message.packet))
                    __builtin_trap();
            }
        }
        return remove;
    };
    dialogue.requestListing(env.now);
    const FuzzFeed feed = fuzzFeed(data, size, 2);
    for (int pos = 0; pos < feed.size; pos += feed.piece) {
        dialogue.takeBytes(QByteArray(feed.bytes + pos, qMin(feed.piece, feed.size - pos)), env.now);
        if (written > feed.size + 2)
            __builtin_trap(); // every command waits for an answer
        if ((pos / feed.piece) % 16 == 15)
            dialogue.requestListing(env.now);
    }
    return 0;
}
