#pragma once

// ReadArcFile: the readers of black-box dump files for the archive player. A plain dump is text:
// header lines ("date:", "page number: ", "modem number: ", "sensors: ") and data lines of
// 62-digit hexadecimal records of 31 bytes. An MK7 dump holds one hexadecimal block packet a line,
// decoded by TUtils::ParceMK1. Every record goes to a delivery callback with flag 0; after the
// last record one closing call with flag 1 repeats the last record so a receiver can close an open
// stop (it is never a record of its own, and a file without records gets no closing call).
//
// GUI thread only; the state (modem map, progress dialog) is static and shared by every import.
// Lines are read in bounded chunks: a long data line is decoded at multiples of 62 characters of
// the whole line, and nothing is allocated beyond the bytes the file holds.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>

#include <functional>

#include "common/records.h"
#include "plugins/track/playdata.h"

class QIODevice;
class QProgressDialog;

class ReadArcFile
{
    Q_DECLARE_TR_FUNCTIONS(ReadArcFile)
public:
    // Receives every record (flag 0) and the closing call (flag 1).
    using Delivery = std::function<void(PlayData&, int)>;

    static constexpr int kRecordDigits = 62;
    static constexpr int kMk7LineLimit = 2500;

    // Keeps the progress dialog (titled after the active window) and reloads the modem map from
    // "Objects_property". True when the map holds an entry.
    static bool setup(QSqlDatabase db, QProgressDialog* dialog);
    // Test seams: the modem map as setup would load it; how often the plain reader runs events.
    static void setModemMap(const QMap<int, int>& map);
    static void setEventPacing(int ms) { eventPacingMs = ms; }
    static QMap<int, int> modemMap();

    // The plain dump. *minTime/*maxTime become the earliest and latest record time (4294967295
    // and 0 without records). True when at least one record was delivered.
    static bool read(const QString& fileName, const Delivery& deliver, uint* minTime, uint* maxTime);
    // The MK7 dump, same contract.
    static bool readMk7(const QString& fileName, const Delivery& deliver, uint* minTime, uint* maxTime);
    // The same readers on an open device (a buffer in tests and fuzzing).
    static bool readDevice(QIODevice* device, const Delivery& deliver, uint* minTime, uint* maxTime);
    static bool readMk7Device(QIODevice* device, const Delivery& deliver, uint* minTime, uint* maxTime);

    // The player's form: a member operation of the receiver.
    template <class P>
    static bool read(const QString& fileName, P* player, void (P::*callback)(PlayData&, int), uint* minTime,
                     uint* maxTime)
    {
        return read(fileName, memberDelivery(player, callback), minTime, maxTime);
    }
    template <class P>
    static bool readMk7(const QString& fileName, P* player, void (P::*callback)(PlayData&, int), uint* minTime,
                        uint* maxTime)
    {
        return readMk7(fileName, memberDelivery(player, callback), minTime, maxTime);
    }

    // Value of len bytes from byte pos of a text of hexadecimal digit pairs, little-endian; a pair
    // that is not hexadecimal ends the walk with the value so far.
    static quint32 getUIntFromHexS(const QByteArray& hex, int pos, int len);
    // Decodes one 62-digit record (sensors appended to point.sensors, which the caller empties).
    static void decodeRecord(const QByteArray& digits, const QByteArray& inputTypes, PlayData& point);
    // Recomputes the alarm statuses of a record's sensors and appends sensor 106.
    static void BlackBoxDataStatusRestore(QList<Sensor>& sensors);
    // Object number for a block number the map lacks: -|n|, and -1 for 0.
    static int unmappedObject(qint64 number);
    // True when every one of the 62 characters is a hexadecimal digit.
    static bool isRecord(const QByteArray& digits);
    // Whether a decoded record can be one: a time after 1970-01-01 00:00:00 and at most a day
    // past now (erased flash reads as time 0 or 2106), longitude and latitude on the globe.
    static constexpr qint64 kFutureSlackSec = 86400;
    static bool isPossible(const PlayData& point, qint64 now);

    // Lines of the last read that held something but no record, or a record that cannot be: how
    // many, the first kRejectedKept of their numbers (from 1), and the text the operator is shown
    // for them, one line each with its reason, empty without any:
    //   "line N: not a record"            a data line with a character that is not a hexadecimal
    //                                     digit or digits left over, an MK7 line that is no packet
    //   "line N: impossible time or position"  a record refused by isPossible
    //   "line N: damaged packet (why)"    an MK7 block packet cut or of a wrong length
    enum class Refusal : quint8 { NotRecord, Impossible, Damaged };
    static constexpr int kRejectedKept = 20;
    static qint64 rejectedCount() { return rejected; }
    static QList<qint64> rejectedLines();
    static QString rejectedText();

private:
    template <class P>
    static Delivery memberDelivery(P* player, void (P::*callback)(PlayData&, int))
    {
        return [player, callback](PlayData& point, int flag) { (player->*callback)(point, flag); };
    }

    static int objectForModem(qint64 number);
    static void resetRejected();
    static void reject(qint64 line, Refusal why = Refusal::NotRecord, const QString& detail = QString());

    static QPointer<QProgressDialog> dialogProgress;
    static QMap<int, int> modem2keynumber;
    static int eventPacingMs;
    static qint64 rejected;
    struct Rejected
    {
        qint64 line;
        Refusal why;
        QString detail;
    };
    static QList<Rejected> rejectedFirst;
};
