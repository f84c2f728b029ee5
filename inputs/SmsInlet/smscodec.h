#pragma once

// SMS as the blocks send them: an SMS-DELIVER PDU (GSM 03.40) read from the modem as hex text,
// whose user text carries a block packet as letters, two per byte, 'A' (0) to 'P' (15), high
// nibble first. The PDU is walked by its own length octets.

#include <QByteArray>
#include <QString>

struct SmsMessage
{
    QString smscNumber;
    QString senderNumber;
    quint8 timeZone = 0;
    int userDataLength = 0; // TP-UDL as sent
    QByteArray text;        // the user text (7-bit characters as their codes, or 8-bit bytes, or UTF-8)
};

namespace sms {

// Decodes an SMS-DELIVER PDU (hex text, the service-centre address first); false when the text
// is no such PDU (odd or bad hex, a length that runs past the end, another message type).
bool decodeDeliver(const QByteArray& hexPdu, SmsMessage& out);
// GSM 03.38 7-bit packing of the first count septets of octets, from bit offset skipBits.
QByteArray unpackSeptets(const QByteArray& octets, int count, int skipBits = 0);
QByteArray packSeptets(const QByteArray& septets);
// The block packet of a letter text; empty for an odd count, fewer than two letters, or a
// letter outside 'A'..'P'.
QByteArray SMS2A4D5(const QByteArray& text);
QByteArray A4D52SMS(const QByteArray& packet);
// An SMS-DELIVER PDU as hex text with a 7-bit text (for stand-ins and tests).
QByteArray encodeDeliver(const QByteArray& sender, const QByteArray& text, const QByteArray& smsc = "79000000000");

} // namespace sms
