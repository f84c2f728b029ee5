#pragma once

// Whether the supervisor's gateway on this machine serves: a TLS handshake with its port. The
// supervisor opens the port only once its servers are on the bus, so a handshake tells more
// than a process that is alive. Blocking, for the updater's run without an event loop.

#include <QString>

class GatewayProbe
{
public:
    // True once a TLS handshake with 127.0.0.1:port completed within timeoutMs; else *error
    // says what happened. Nothing is sent over the link and nothing read from it is used, so
    // the gateway's certificate is not checked and none of ours is offered: in TLS 1.3, which
    // the gateway offers, the handshake completes before the gateway turns down a link without
    // a client certificate.
    static bool handshake(quint16 port, int timeoutMs, QString* error);
    // Whether anything still takes a connection on 127.0.0.1:port.
    static bool listening(quint16 port, int timeoutMs);
};
