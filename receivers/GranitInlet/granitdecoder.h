#pragma once

// Granit trackers: binary live messages "+RRCB~" (39 bytes, one position) and archive messages
// "+DDAT~" (145 bytes, six positions), each with a 16-bit modem number and an exclusive-or
// checksum in two hexadecimal digits, acknowledged by "BB+UGRC~" and "BB+ARCF~"; and the text
// answer "+PRIP:" to the configuration request "BB+PRIP?", after which the device is sent its new
// server address, port and time-out in one "BB+PRIP=host,port,timeout".

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>

struct GranitObj : DeviceRecord
{
    // A configuration change waits for the device's configuration answer.
    bool pendingAddress = false;
    bool pendingTimeout = false;
    QByteArray newHost;
    quint16 newPort = 0;
    quint16 newTimeout = 0;
    quint32 liveCount = 0; // live messages taken since the table was loaded (sensor 0)
};

// Modem number -> device.
using GranitTable = DeviceTable<quint32, GranitObj>;

class GranitDecoder : public ReceiverDecoder
{
public:
    explicit GranitDecoder(GranitTable& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    static constexpr int LiveSize = 39;
    static constexpr int LiveLength = 26;
    static constexpr int ArchiveSize = 145;
    static constexpr int ArchiveLength = 132;
    static constexpr int BlockSize = 20;
    static constexpr int MaxAnswer = 256; // a configuration answer is a short line
    static constexpr int MaxPending = 4096;
    static constexpr quint16 NoInterval = 0xFEFE;

    static const QByteArray ConfigRequest; // "BB+PRIP?\r\n"

    // One position block into the record (base values and the sensors 13, 65, 66, 76, 145, 15,
    // appended). False, with the record untouched, for an empty block (three 0xFE in a row).
    static bool ParseBlock(const char* block, MobData& record);
    // Value A (10 bits) as the volts of sensor 65: A x 40 / 1024 to one decimal place.
    static float voltage(int a);
    // The exclusive-or of n bytes as two upper-case hexadecimal digits.
    static QByteArray checksumText(const char* d, int n);
    // The value of a checksum field as the devices' firmware reads it: non-hexadecimal characters
    // skipped.
    static int checksumField(const char* d);
    // "BB+PRIP=host,port,timeout\r\n".
    static QByteArray configText(const QByteArray& host, quint16 port, quint16 timeout);

private:
    // False when the checksum fails: the window is no message (a cut one ran into the next).
    bool handleLive(ConnectionState& conn, const QByteArray& m, const DecodeEnv& env, DecodeOutput& out);
    bool handleArchive(ConnectionState& conn, const QByteArray& m, const DecodeEnv& env, DecodeOutput& out);
    // The checksum after the first sumAt bytes; a failure is logged.
    static bool checked(const QByteArray& m, int sumAt, const DecodeEnv& env, DecodeOutput& out);
    void handleConfig(ConnectionState& conn, const QByteArray& text, const DecodeEnv& env, DecodeOutput& out);
    // Binds the connection; a device whose change waits is asked for its configuration on a new one.
    void bindDevice(ConnectionState& conn, GranitObj& dev, DecodeOutput& out, bool& askConfig);

    GranitTable& devices;
};
