#pragma once

// TransNavigation packages of the relay: the login that opens every connection, one navigation
// record per record, and the reading of the server's answer blocks (login answer, type 101;
// record confirmations by package number, type 0).

#include "servers/relaycore/relaylink.h"

#include <QByteArray>

namespace tnrelay {

// The outside identity of an object, queued with its record.
struct Identity
{
    quint32 deviceNumber = 0;
    quint16 hardType = 695;
};

// Package: u32 length (body + 12), u32 sequence number, u16 type, two zero bytes, body.
QByteArray package(const QByteArray& body, quint32 sequence, quint16 type);
// The 42-byte navigation record. randomValue: one draw of the random generator.
QByteArray navigationBody(const RecordMessage& message, const Identity& identity, quint32 sendingTime, int randomValue);

// The identity travels with the queued record in its packet field (u32 device number, u16
// hardware type, little-endian).
QByteArray packIdentity(const Identity& identity);

class Protocol : public RelayProtocol
{
public:
    QByteArray login = QByteArray(16, '\0'); // the 16-byte login identifier
    quint32 sequenceNumber = 0;              // of the next package

    QByteArray handshake() override;
    QByteArray shownOpening(const QByteArray& opening) const override;
    QByteArray encode(const RecordMessage& record, quint32& key) override;
    void parse(QByteArray& buffer, RelayAnswers& out) override;

private:
    quint32 loginNumber = 0;
};

} // namespace tnrelay
