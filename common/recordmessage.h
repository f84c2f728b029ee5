#pragma once

#include "common/records.h"

#include <QByteArray>

// Bus data frame types of the record stream.
enum BusDataType : uchar {
    BusDataRecord = 0,      // RecordMessage
    BusDataInformation = 1, // InformationMessage
    BusDataBlockRecord = 2, // MobData and an int, from the block input point
};

// One decoded record on the bus (data type 0): the record, the raw device packet, the kind
// ('r' live, 'a' stored or replayed, 'z' last state only) and a flag (non-zero: not new data,
// never handed on to other platforms).
struct RecordMessage
{
    static constexpr qint8 KindLive = 'r';
    static constexpr qint8 KindStored = 'a';
    static constexpr qint8 KindLastState = 'z';

    MobData record;
    QByteArray packet;
    qint8 kind = KindLive;
    qint8 flag = 0;

    QByteArray encode() const;
    // False when the payload does not even hold a whole record; a payload that ends before
    // the kind or the flag reads them as 0.
    static bool decode(const QByteArray& payload, RecordMessage& out);
};

// A text for operators about an object (data type 1): the record (id and time), the UTF-8 text
// ending in an event code in braces ("{104}") and a level byte. A route event adds its rule's id
// (qint32, the id of the rule's layer), which only the readers of that layer may read; older
// senders leave it out (0).
struct InformationMessage
{
    MobData record;
    QByteArray text;
    quint8 level = 0;
    qint32 rule = 0;

    QByteArray encode() const;
    static bool decode(const QByteArray& payload, InformationMessage& out);
};
