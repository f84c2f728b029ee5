#pragma once

// Helpers shared by the device receivers and input points: sensor list edits, coordinates in
// degrees and minutes, BCD dates, the supply-voltage scale, CRC-16 and the MK1 block-packet decoder.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include "common/records.h"

class TUtils : public QObject
{
    Q_OBJECT
public:
    explicit TUtils(QObject* parent = nullptr);

    // Puts a sensor into a record: every sensor of the same type takes the new mark, value and
    // status; when none matched the sensor is appended. Always returns 0.
    static int lSensorAdd(MobData* rec, Sensor* sensor);
    // True when the first alarm sensor (type 15) of the record has a non-zero status.
    static bool isAlarm(const MobData& rec);
    static QString TypeToString(short type);

    // Value of one hexadecimal digit (either case), -1 for any other character.
    static constexpr int hexDigit(char c)
    {
        return c >= '0' && c <= '9' ? c - '0'
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                      : -1;
    }
    // Degrees-and-minutes (deg * 1e7 + min * 1e5) to degrees, both in 1e-7 degree.
    static int ConvertCoordinates(int value);
    // Decodes an 8-byte coordinate field (degree byte + three BCD bytes of minutes, twice).
    // With keep set, a "no coordinate" marker leaves its output unchanged.
    static void getCoords(const QByteArray& data, unsigned int& first, unsigned int& second,
                          bool convert, bool keep);
    // Six BCD bytes (day, month, year - 2000, hour, minute, second) as local time.
    static QDateTime getDateTime(const QByteArray& data);
    static QByteArray dateTimeToHex(const QDateTime& dateTime);
    // One BCD byte: tens in the high nibble, units in the low one.
    static QByteArray intToBinDec(int value);

    // A version answer is "R", a 32-bit little-endian version and "555". Returns 1 and sets
    // version for one, 0 otherwise.
    static int GetVersion(QByteArray& answer, unsigned int& version);
    static int ParceAnswer(QByteArray& answer);

    // Result bits of ParceMK1.
    enum Mk1Result {
        Mk1Status = 1,       // a status field was decoded
        Mk1BlackBox = 2,     // black-box records were decoded
        Mk1ReplyE4 = 4,      // an 0xE4 field went to the reply list
        Mk1Reply8C = 16,     // an 0x8C field went to the reply list
        Mk1BlockMemory = 128 // an 0xD6 memory packet (alone)
    };

    // Decodes one MK1 block packet into rec (and black-box records into records, their raw bytes
    // into raws, and the fields meant for the caller into replies). The lists may be null.
    // Returns the result bits, 0 for anything that is not a well-formed packet.
    static int ParceMK1(QByteArray& packet, MobData& rec, bool& statusBit, QList<MobData>* records,
                        QList<QByteArray>* replies, QList<QByteArray>* raws, bool convert);
    // True for an 0xA4 0xD5 field packet whose groups frame its declared length, the packets
    // ParceMK1 decodes (its result alone is 0 both for a refused packet and for one without
    // result fields). The reason of a refusal goes to *why.
    static bool isMk1FieldPacket(const QByteArray& packet, QString* why = nullptr);
};

bool SensorExist(const MobData& rec, short type);
// Supply voltage in whole volts from the low byte of a raw reading.
int GetExternalSupplyValue(int raw);
// CRC-16, polynomial 0x1021, MSB first: start 0xFFFF (CCITT-FALSE) or 0 when zeroStart (XMODEM).
quint16 CRC_CCITT(const QByteArray& data, bool zeroStart);
// Appends the CRC of data to data, high byte first.
void Append_CRC_CCITT(QByteArray& data, bool zeroStart);
