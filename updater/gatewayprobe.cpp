/*
 * Runs two blocking checks of a loopback port, each on its own local socket that is aborted before
 * the return, so no connection outlives a call.
 */
#include "updater/gatewayprobe.h"

#include "common/tlsgroups.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

bool GatewayProbe::handshake(quint16 port, int timeoutMs, QString* error)
{
    QSslSocket socket;
    QSslConfiguration config = socket.sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    config.setProtocol(QSsl::TlsV1_2OrLater);
    TlsGroups::useFastKeyExchange(config);
    // The configuration is a copy, so the edits above count only once set back, and that must
    // precede connecting, which starts the handshake.
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(QHostAddress(QHostAddress::LocalHost).toString(), port);
    const bool done = socket.waitForEncrypted(timeoutMs);
    if (!done)
        *error = socket.errorString();
    socket.abort();
    return done;
}

bool GatewayProbe::listening(quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    const bool taken = socket.waitForConnected(timeoutMs);
    socket.abort();
    return taken;
}
