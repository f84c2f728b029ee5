#pragma once

// GOS9601 trackers: "*HQ" text reports ending in '#', 48-byte binary records starting with '$'
// (live) or 'Y' (stored), and '~'-enclosed escaped frames, in any order on one connection.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QHash>

struct GOS9601Obj : DeviceRecord
{
    quint8 period = 20;      // 'period' property, sent in the D1 answer
    quint8 ackCountdown = 2; // answers still owed to live binary records: S53, then S17
};

using Gos9601Table = DeviceTable<QByteArray, GOS9601Obj>;
// Object id -> "Rate" of the object's sensor 150.
using CalibrationTables = QHash<int, QByteArray>;

class Gos9601Decoder : public ReceiverDecoder
{
public:
    Gos9601Decoder(Gos9601Table& devices, CalibrationTables& calibration)
        : devices(devices)
        , calibration(calibration)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    static constexpr int BinaryRecordSize = 48;
    static constexpr int MinFrameSize = 80;      // escaped frame as received, both '~' included
    static constexpr int MinUnescapedSize = 62;  // offsets 0..60 and the closing '~'
    static constexpr int MaxPending = 4096;

    // The frame bytes with the escapes resolved.
    static QByteArray unescape(const QByteArray& frame);
    // Sensor 150 of an object for a frequency count v (count x 8).
    void frequencySensor(int objectId, qint64 v, MobData& record) const;

private:
    void handleText(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);
    void handleBinary(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out,
                      bool& answered);
    void handleFrame(const QByteArray& frame, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out);
    void showReceived(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out, const QByteArray& bytes);

    Gos9601Table& devices;
    CalibrationTables& calibration;
};
