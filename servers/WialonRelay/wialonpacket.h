#pragma once

// The Wialon retranslator packet of one record, and the platform's answers: one byte 0x11 per
// packet taken, in the order sent.

#include "servers/relaycore/relaylink.h"

#include <QByteArray>

namespace wialonrelay {

// The packet (size field included) of a record under a unit identifier (its bytes, without the
// closing zero byte, which the packet adds).
QByteArray packet(const MobData& record, const QByteArray& identifier);

// The identifier travels with the queued record in its packet field.
class Protocol : public RelayProtocol
{
public:
    QByteArray encode(const RecordMessage& record, quint32& key) override;
    void parse(QByteArray& buffer, RelayAnswers& out) override;
};

} // namespace wialonrelay
