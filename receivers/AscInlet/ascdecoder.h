#pragma once

// ASC devices: little-endian binary packets, no answers. A packet is 34 bytes and, for a data
// packet, the optional blocks its control byte announces; an identification packet names the
// device by 15 characters, and the data packets after it on that connection are the device's.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

struct ascObj : DeviceRecord
{
    // Input assignments from the object's card, kept for the device's template.
    quint8 workIn = 8;
    quint8 alarmIn = 6;
    qint16 fls1ToSensor = 150;
    qint16 fls2ToSensor = 151;
    qint16 sport1ToSensor = 150;
    qint16 sport2ToSensor = 151;
    // Calibration tables ("Rate" of the sensors 150 and 151).
    QByteArray fuelTable1;
    QByteArray fuelTable2;
};

// Device number as stored in 'modem' -> device.
using AscTable = DeviceTable<QByteArray, ascObj>;

class AscDecoder : public ReceiverDecoder
{
public:
    explicit AscDecoder(AscTable& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;

    static constexpr int BaseSize = 34;

    // Bytes of the packet whose control byte is given: 34, and for a data packet its blocks.
    static int packetSize(uchar control);
    // The quantity of a raw fuel reading by a calibration table (points of two little-endian
    // uint16, x ascending), or -1 when the table cannot give one.
    static int CalibrFuel(const QByteArray& table, quint32 raw);
    // Degrees to 1e-7 degree, truncated toward zero; false for a value that is no coordinate
    // (not finite, or beyond limit degrees).
    static bool coordinate(float degrees, double limit, int& out);

private:
    void identification(ConnectionState& conn, const char* p, const DecodeEnv& env, DecodeOutput& out);
    void data(ConnectionState& conn, const char* p, int size, const DecodeEnv& env, DecodeOutput& out);
    QString peer(const ConnectionState& c) const;

    AscTable& devices;
};
