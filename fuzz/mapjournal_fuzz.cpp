// Feeds arbitrary bytes to the change-record parser and to the body reader of every operation
// code. A crash, a read past the bytes, or a record that parses but does not come back byte for
// byte when written again is a finding.

#include <cstddef>
#include <cstdint>

#include "mapstore/exchange/mapexchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so the sanitizer sees any read past it.
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ChangeRecord r;
    if (parse_change_record(bytes, &r)) {
        QByteArray again;
        QDataStream s(&again, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_7);
        s << r.sync;
        if (r.sync >= 0) {
            s << r.timeUnix << r.timeKey << r.user << qint8(r.operation) << r.mapNum;
            if (bytes.size() > 29) // a header alone reads as an empty body
                s << r.body;
        } else {
            s << r.objectId << qint8(r.operation) << r.changeTime;
            if (r.operation != 12)
                s << r.body;
        }
        if (again != bytes)
            __builtin_trap();
        change_body_parses(r.operation, r.body);
    }
    for (int code = 2; code <= 15; ++code)
        change_body_parses(quint8(code), bytes);
    return 0;
}
