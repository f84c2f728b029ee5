#pragma once

#include "inputs/SmsInlet/smscodec.h"
#include "inputs/SmsInlet/smsdecoder.h"

#include <QByteArray>
#include <QDateTime>

namespace smstest {

// A block packet (A4 D5) of block number block: a time field (tag 1) one minute ago, a longitude
// field (tag 2), and, when ackLow is given, a range acknowledgement (0xE5 low high).
inline QByteArray blockPacket(quint16 block, quint8 packetNumber, int ackLow = -1, int ackHigh = -1)
{
    QByteArray groups;
    const quint32 t = quint32(QDateTime::currentSecsSinceEpoch() - 60);
    groups += QByteArray::fromHex("0105") + char(0x01) + char(t & 0xFF) + char((t >> 8) & 0xFF) + char((t >> 16) & 0xFF)
        + char(t >> 24);
    groups += QByteArray::fromHex("010502") + QByteArray::fromHex("40E20100");
    if (ackLow >= 0)
        groups += QByteArray::fromHex("0103E5") + char(ackLow) + char(ackHigh);
    const int length = 7 + groups.size() + 2;
    QByteArray p;
    p.append(char(0xA4)).append(char(0xD5)).append(char(packetNumber));
    p.append(char(block >> 8)).append(char(block & 0xFF));
    p.append(char(length & 0xFF)).append(char(length >> 8));
    p += groups;
    p += QByteArray::fromHex("0000");
    return p;
}

// A block packet whose declared length disagrees with its groups: it passes the signature and
// size checks, and the MK1 decoder still refuses it.
inline QByteArray rejectedPacket(quint16 block, quint8 packetNumber)
{
    QByteArray p = blockPacket(block, packetNumber);
    p[5] = char(p.size() + 9);
    return p;
}

// Block 42 of object 900 in the table.
inline void addBlock42(SmsTable& table)
{
    SmsDevice dev;
    dev.objectId = 900;
    dev.modem = "42";
    table.insert(42, dev);
}

inline QByteArray deliver(const QByteArray& packet)
{
    return sms::encodeDeliver("79161234567", sms::A4D52SMS(packet));
}

} // namespace smstest
