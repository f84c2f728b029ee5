// Feeds arbitrary bytes, as an HTTP answer body, to the readers of the SOAP relay (a SOAP error
// message inside a 2xx answer) and of the provider export (the messages of a provider answer).
// A crash, a hang or a sanitizer report is a finding; so is a fault found in a body without the
// word that every SOAP error message holds.

#include <cstddef>
#include <cstdint>

#include "servers/Pellam/provider.h"
#include "servers/SoapRelay/soaprelay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), int(size));
    const QString fault = SoapRelay::faultText(body);
    if (!fault.isEmpty() && !body.contains("Fault"))
        __builtin_trap();
    const QStringList messages = Provider::answerMessages(body);
    for (const QString& m : messages)
        (void)m.size();
    return 0;
}
