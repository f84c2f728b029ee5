// Feeds arbitrary bytes, as what an endpoint sent, to the HTTP relays' answer reader: the status
// line, headers, interim answers, and bodies by length, chunked or up to the close. The first
// byte says whether the endpoint closed the connection after them.
// A crash, a hang or a sanitizer report is a finding; so is an answer that takes more bytes than
// came, a body longer than the bytes it took, or a status outside 200-999.

#include <cstddef>
#include <cstdint>

#include "servers/relaycore/httpconnection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool closed = data[0] & 1;
    const QByteArray in(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const HttpConnection::Answer a = HttpConnection::readAnswer(in, closed);
    if (a.state == HttpConnection::Answer::Whole
        && (a.length <= 0 || a.length > in.size() || a.body.size() > a.length || a.status < 200 || a.status > 999))
        __builtin_trap();
    if (a.state == HttpConnection::Answer::Broken && a.error.isEmpty())
        __builtin_trap();
    return 0;
}
