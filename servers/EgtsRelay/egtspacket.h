#pragma once

// EGTS transport packets of the relay: the dispatcher identity that opens every connection, one
// position packet per record, and the reading of the platform's record responses.

#include "servers/relaycore/relaylink.h"

#include <QByteArray>

namespace egtsrelay {

constexpr quint32 TimeBase = 1262304000; // 2010-01-01T00:00:00Z

// The 50-byte packet of one record of terminal oid, with the given PID and RN.
QByteArray positionPacket(const RecordMessage& message, quint32 oid, quint16 pid, quint16 rn);
// EGTS_SR_DISPATCHER_IDENTITY (authentication service, dispatcher type 0) of did.
QByteArray dispatcherPacket(quint32 did, quint16 pid, quint16 rn);

// PID and RN are taken when a packet is first sent; the confirmation key is PID << 16 | RN.
// Both wrap every 65,536 packets, so the opening's numbers come round to a record: its answer is
// the opening's only while the opening waits for one.
// The terminal identifier travels with the queued record as 4 little-endian bytes in its
// packet field.
class Protocol : public RelayProtocol
{
public:
    quint32 dispatcherId = 0;
    quint16 packetId = 0;     // of the last packet built
    quint16 recordNumber = 0; // of the last record built

    QByteArray handshake() override;
    QByteArray encode(const RecordMessage& record, quint32& key) override;
    void parse(QByteArray& buffer, RelayAnswers& out) override;

private:
    quint32 openingKey = 0;
    bool openingWaits = false;
};

} // namespace egtsrelay
