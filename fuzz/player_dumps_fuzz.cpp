// Feeds arbitrary bytes to the archive player's black-box readers, as a plain record dump and as
// an MK7 packet dump. A crash, a hang, a sanitizer report or an allocation sized by the input is a
// finding; so is a delivery that breaks the readers' contract (running numbers 1, 2, ...; one
// closing call, last, repeating the last record; time bounds that hold every record).

#include <cstddef>
#include <cstdint>

#include <QBuffer>

#include "plugins/Player/readarcfile.h"

namespace {

void check(bool mk7, const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int records = 0;
    bool closed = false;
    PlayData last;
    uint low = 4294967295u;
    uint high = 0;
    const ReadArcFile::Delivery deliver = [&](PlayData& p, int flag) {
        if (closed)
            __builtin_trap();
        if (flag == 1) {
            if (records == 0 || p.number != last.number || p.time != last.time || p.objectId != last.objectId)
                __builtin_trap();
            closed = true;
            return;
        }
        if (flag != 0 || p.number != ++records || p.objectId == 0)
            __builtin_trap();
        last = p;
        low = qMin(low, p.time);
        high = qMax(high, p.time);
    };
    uint from = 0;
    uint to = 0;
    const bool ok = mk7 ? ReadArcFile::readMk7Device(&buffer, deliver, &from, &to)
                        : ReadArcFile::readDevice(&buffer, deliver, &from, &to);
    if (ok != (records > 0) || closed != (records > 0) || from != low || to != high)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    check(false, bytes);
    check(true, bytes);
    return 0;
}
