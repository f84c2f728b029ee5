#pragma once

// TR-206 personal trackers: ASCII sentences "GS<kind>,<device number>,...*<checksum>!", kind 'r'
// (position) or 'd' (status), with an exclusive-or checksum of the bytes from "GS" up to the '*'.
// The receiver answers nothing; the only bytes a device gets are command texts
// "GSC,<device number>,<code>*QQ!", queued while the device is away and handed over right after
// its next sentence that carries a valid checksum.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QList>

struct TR206Obj : DeviceRecord
{
    // Command texts waiting for the device's next sentence, oldest first; at most MaxQueue.
    QList<QByteArray> commandQueue;
};

// Device number (the 'modem' text) -> device.
using Tr206Table = DeviceTable<QByteArray, TR206Obj>;

class Tr206Decoder : public ReceiverDecoder
{
public:
    explicit Tr206Decoder(Tr206Table& devices)
        : devices(devices)
    {
    }

    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    int maxPending() const override { return MaxPending; }

    // "SatelliteCountTreshold": a fix needs more satellites than this.
    quint8 satelliteThreshold = 6;

    static constexpr int MaxQueue = 5;
    static constexpr int MaxPending = 1024; // a sentence is about a hundred bytes
    static constexpr int NumberOffset = 4;
    static constexpr int NumberLength = 15;
    // Device time this far from the server clock (seconds) still makes a live record.
    static constexpr int LiveWindow = 180;

    // Appends a text to the queue, dropping the oldest beyond MaxQueue.
    static void enqueue(TR206Obj& device, const QByteArray& text);
    // The command text for a device and a code ("N1").
    static QByteArray commandText(const QByteArray& modem, const QByteArray& code);

    // Decodes one sentence (from "GS" up to, not including, '!') into the record: time, base
    // values and the sensors 66, 76, 13, 21, 15 and 49. False when it makes no record; problem
    // then says why when there is something to tell.
    bool ParseBlock(const QByteArray& sentence, MobData& record, QString* problem = nullptr) const;

    // The exclusive-or of the bytes before the last three, when the sentence ends with '*' and two
    // hexadecimal digits that match it. False with the reason otherwise.
    static bool checksumOk(const char* d, int n, QString* problem = nullptr);

private:
    void handleSentence(ConnectionState& conn, const char* d, int n, const DecodeEnv& env, DecodeOutput& out);

    Tr206Table& devices;
};
