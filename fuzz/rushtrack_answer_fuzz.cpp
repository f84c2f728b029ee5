// Feeds arbitrary bytes to the fast track player's route answer reader, then builds every
// object's track, bands and stops from what it read and lays the bands out for lookup. A crash,
// a hang, a sanitizer report or an allocation sized by a count in the answer is a finding; so is
// a whole answer whose tables, written back, no longer read whole.

#include <cstddef>
#include <cstdint>

#include "plugins/Rushtrack/rushtrackroutebuilder.h"
#include "plugins/Rushtrack/rushtrackroutedata.h"
#include "plugins/Rushtrack/subscale.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    RushtrackRouteData d;
    const bool whole = d.readAnswer(answer);
    for (auto it = d.samples.constBegin(); it != d.samples.constEnd(); ++it) {
        const uint first = it->isEmpty() ? 0 : it->firstKey();
        const RushtrackObjectRoute r = RushtrackRouteBuilder::build(it.key(), d, first / 2, 0xffffffffu, true, true);
        // Records without a position are no track points, so there are at most as many points
        // as records, each with a position.
        if (r.points.size() > it->size())
            __builtin_trap();
        for (const PlayData& p : r.points)
            if (!PlayData::positioned(p.x, p.y))
                __builtin_trap();
        const Subscale band(RushtrackRouteBuilder::motionName(), r.motion, r.marks);
        band.colorByTime(first);
        band.eventListIndex(0, 0xffffffffu);
    }
    if (whole) {
        RushtrackRouteData again;
        if (!again.readAnswer(d.answer()))
            __builtin_trap();
    }
    return 0;
}
