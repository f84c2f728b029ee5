// The key exchange of the gateway's TLS links, on both ends.
#pragma once

class QSslConfiguration;

namespace TlsGroups {

// X25519, then P-256: both take a fraction of the work of P-384 or P-521. A client left to its
// defaults offers P-384 first, and a gateway that took it spent several times a handshake's
// signature on each of a flood's handshakes. A client offering only others is asked for one
// of these (one more round trip); one offering neither is refused.
void useFastKeyExchange(QSslConfiguration& config);

} // namespace TlsGroups
