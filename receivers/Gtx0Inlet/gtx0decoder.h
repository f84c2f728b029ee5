#pragma once

// GTx0 trackers: packets of a 16-bit header word (length, layout, kind) and the bytes it
// announces, ending in a CRC-16. Identification packets name the device, data packets carry
// records in one of two layouts, camera packets carry pictures in fragments. Every identification
// and data packet of a known device is acknowledged with 0x01 and its last two bytes.

#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicerecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

struct GTx0Obj : DeviceRecord
{
    quint64 deviceNumber = 0;
    // Input numbers (bit n - 1 of the input word).
    quint8 workIn = 8;
    quint8 alarmIn = 6;
    quint8 boxOpenIn = 200; // only 1..8 make a sensor
    quint8 boilerIn = 7;
    quint8 airIn = 5;
    // Sensor types of the four fuel words: 'fls1_to_sensor', 'fls2_to_sensor',
    // 'sport1_to_sensor', 'sport2_to_sensor'.
    qint16 fuelType[4] = {150, 151, 150, 151};
    QByteArray calibration150; // "Rate" of the object's sensor 150
    QByteArray calibration151;
    qint32 storedTime = -1; // time of the last stored record; -1 after a live one
    quint32 lastLive = 0;   // when the last live record or identification was handled
};

using Gtx0Table = DeviceTable<quint64, GTx0Obj>;

struct Gtx0Connection : ConnectionState
{
    quint64 deviceNumber = 0; // the number this connection identified with
    int lastKind = 0;         // kind of this connection's last packet (for kind 3)
    qint64 pictureSize = -1;  // announced size of the picture under way; -1: none
    QByteArray picture;       // its bytes so far
};

class Gtx0Decoder : public ReceiverDecoder
{
public:
    explicit Gtx0Decoder(Gtx0Table& devices)
        : devices(devices)
    {
    }

    std::unique_ptr<ConnectionState> newConnection() const override
    {
        return std::unique_ptr<ConnectionState>(new Gtx0Connection);
    }
    void decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out) override;
    // The longest packet is 2 + 4095 bytes: anything more waiting is never a packet.
    int maxPending() const override { return 8192; }

    // "SatelliteCountThreshold": fewer satellites than this make a position not valid.
    int satelliteThreshold = 6;
    // Folder of the camera pictures (relative to the working directory).
    QString pictureFolder = QStringLiteral("../images");
    // Pending picture requests: object id -> user id of the last requester.
    QHash<int, int> pictureRequests;

    // --- the pieces, for tests ---
    enum Kind { Identification = 0, Data = 1, Camera = 2, Previous = 3 };
    // Checksum, layout and record size and count of a data packet. False (why says why) when the
    // checksum is wrong, the layout unknown or no whole record fits.
    static bool PackageCounter(const QByteArray& packet, int& layout, int& recordSize, int& count, QString* why = nullptr);
    static constexpr int headerSize(int layout) { return layout == 0 ? 6 : 5; }
    // Decodes one record (the packet header in front of it) into data, whose base values hold
    // the device's last state: sensors, position, time (0 when the record gives none).
    void ParseBlock(const char* record, int size, int layout, const GTx0Obj& device, MobData& data) const;
    // The calibrated value of a raw fuel reading with the device's table of type 150 or 151,
    // or a negative number when it cannot be calibrated.
    static int CalibrFuel(const GTx0Obj& device, quint32 raw, int type);
    static int CalibrFuel(const QByteArray& table, quint32 raw);
    // Writes a picture into folder under the local time's name, with a suffix when that name is
    // taken; returns the file name (without the folder), or an empty text when it failed.
    static QString savePicture(const QString& folder, const QDateTime& when, const QByteArray& bytes);
    // Removes the pictures a killed run left half written (under their temporary names) in
    // folder; returns their paths, for the log.
    static QStringList removeCutOffPictures(const QString& folder);

private:
    void handlePacket(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out);
    void identification(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out);
    void dataPacket(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out);
    void cameraPacket(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out);
    void completeRecord(GTx0Obj& device, MobData& record, const QByteArray& raw, const DecodeEnv& env,
                        DecodeOutput& out);
    void pictureDone(Gtx0Connection& conn, GTx0Obj& device, const MobData& state, const DecodeEnv& env,
                     DecodeOutput& out);
    static void confirm(const QByteArray& packet, Gtx0Connection& conn, GTx0Obj& device, const DecodeEnv& env,
                        DecodeOutput& out);

    Gtx0Table& devices;
};
