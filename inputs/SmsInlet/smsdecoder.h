#pragma once

// One listed SMS into a record: the PDU, the letter text, the block packet, the block's object.

#include "inputs/SmsInlet/modemdialogue.h"
#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QHash>
#include <QList>

struct RealtimePackage
{
    quint32 modem = 0;
    quint8 number = 0;   // the packet number (byte 2 of the packet)
    quint32 received = 0; // Unix seconds
};

struct SmsDevice : DeviceRecord
{
    qint32 messageCount = 0;
    quint32 lastReceived = 0;
    qint32 lastRecordTime = 0;
    QList<RealtimePackage> realtime; // packets received and not yet acknowledged
};

using SmsTable = DeviceTable<quint32, SmsDevice>;

class SmsDecoder
{
public:
    explicit SmsDecoder(SmsTable& table)
        : devices(table)
    {
    }

    enum Outcome {
        Sent,         // a record went out: the message may go
        Undecodable,  // no PDU, no letter text, no block packet, twice: it may go
        Kept,         // no object table yet (database down): it stays on the modem for later
        NotOurs,      // a block of no loaded object: it may go
        ReadAgain,    // not readable in this listing: it stays, the next listing reads it again
    };
    // Starts a listing: the messages that failed in the previous one are those whose second
    // failure deletes them.
    void beginListing();
    Outcome handle(const ListedMessage& message, const DecodeEnv& env, DecodeOutput& out);

    // Pending packets older than this are forgotten (seconds).
    static constexpr quint32 PendingAge = 2400;

private:
    Outcome unreadable(const ListedMessage& message);

    SmsTable& devices;
    // Index -> PDU text of the messages that failed to decode, this listing and the last one.
    QHash<int, QByteArray> failedNow;
    QHash<int, QByteArray> failedBefore;
};
