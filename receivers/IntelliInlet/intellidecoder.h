#pragma once

// Intelli devices: comma-separated text reports of exactly 20 fields (one record each), and
// short binary messages starting with 0xFA 0xF8 that identify the device and are sent back
// unchanged.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

struct IntelliObj : DeviceRecord
{
    quint8 period = 20;      // 'period' property (not used by this protocol)
    quint8 ackCountdown = 2; // not used by this protocol
};

using IntelliTable = DeviceTable<QByteArray, IntelliObj>;

class IntelliDecoder : public ReceiverDecoder
{
public:
    explicit IntelliDecoder(IntelliTable& devices)
        : devices(devices)
    {
    }

    // Reports end with their line end. A report sent without one is taken as soon as its
    // twentieth field has begun (field 19 is never read), so a device that sends no line ends
    // still gets one report per read through. A binary message runs to the next binary message,
    // to the start of a report (a device number and its comma) or to the end of what has arrived.
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    static constexpr int Fields = 20;
    static constexpr int MinBinary = 6;
    static constexpr int MaxPending = 4096;

    // The table key of a report's device number: the decimal value written back; empty when
    // the field is not a number or is 0.
    static QByteArray deviceKey(const QByteArray& field);

private:
    void report(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);
    void binary(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);

    IntelliTable& devices;
};
