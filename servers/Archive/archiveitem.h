#pragma once

// One unit of work for the archive writer, and the rules that turn bus input into it.

#include "common/laststate.h"
#include "common/logkinds.h"
#include "common/records.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// Archive columns exist for sensor numbers 0 and 5 up to this bound. The fixed columns of
// archive.master_table plus two columns per number stay well below PostgreSQL's limit of 1600
// columns a table, with room for columns dropped by hand.
constexpr int kMaxArchiveSensor = 767;

struct ArchiveItem
{
    enum Kind : quint8 {
        Record = 1,    // one archive.master_table row
        Log = 2,       // one archive."Logs" row
        UserLog = 3,   // a "Logs" row asked for by a client: written only when the user may
        LastState = 4, // the kept last state of an object, for archive.lastdata
    };
    enum Check : quint8 {
        CheckNone = 0,
        CheckWriteLog = 1,      // "Write_Log"
        CheckEventAccepted = 2, // "The_event_accepted": the user's login and "'" end the text
        CheckHeld = 3,          // Record: sent before on a link that dropped, or from an old journal
    };

    Kind kind = Record;
    // Record and LastState: the record with its archivable sensors only. Log and UserLog: id and
    // time_unix are "Id_object" and "Time_unix".
    MobData rec;
    QByteArray packet; // Record: the raw device packet
    char type = 'r';   // Record: 'r' or 'a'
    qint16 level = 0;  // Log, UserLog: "Type"
    QByteArray text;   // Log, UserLog: valid UTF-8 without NUL
    Check check = CheckNone;
    qint32 userId = 0; // UserLog: the id that came with the command
    // Log: the rule of a route event (its "Id_plugins" is LogKinds::ruleLine of it), 0 for none.
    qint32 rule = 0;
    // Log, UserLog: may be stored already (sent again after a link dropped, or read from an
    // earlier run's journal): added only as far as no identical row is there.
    bool held = false;
    // The writer's number of the item in the order it was taken (not in the journal).
    quint64 seq = 0;
    // The worker's: a copy waits behind the queue (for its sensor columns), this one is passed over
    // (not in the journal).
    bool deferred = false;
    // Record: a copy stamped on the road that took, in its batch, what the device measured
    // (not in the journal).
    bool measuredToo = false;

    int objectId() const { return rec.id; }
    // Rough bytes held in memory, for the queue bound.
    qint64 memSize() const { return 96 + qint64(rec.sensors.size()) * 8 + packet.size() + text.size(); }

    // The journal entry of this item (QDataStream, version 11):
    //   quint8 kind, then
    //   Record:    MobData, QByteArray packet, qint8 type, quint8 check (absent: none)
    //   LastState: MobData
    //   Log:       qint32 object, qint32 time, qint16 level, QByteArray text, quint8 1 when held
    //              (absent: not held); with a rule, the held byte (0 or 1) and qint32 rule
    //   UserLog:   as Log, then quint8 check, qint32 user id
    QByteArray encode() const;
    static bool decode(const QByteArray& bytes, ArchiveItem& out);
};

namespace ArchiveRules {

// The "type" column of a record kind byte: 'r' and 'a' as they are, 'z' none (last state only,
// returns 0), anything else 'r'.
char storedType(qint8 kind);

using LastState::kFutureToleranceSec;
// Whether a record dated time may become the kept last state at now.
inline bool mayBeLastState(qint64 time, qint64 now) { return LastState::mayBe(time, now); }

// "Type" of a user's own request-log line ("Write_Log" for object 0 from a user, administrators
// too): stored with his id as "Id_plugins", apart from the system messages of object 0, whose
// "Id_plugins" is always 0.
constexpr qint16 kUserRequestLogType = LogKinds::kUserRequest;

// Whether sensor number n gets its own column pair.
inline bool archivable(int n) { return n == 0 || (n >= 5 && n <= kMaxArchiveSensor); }

// The sensors that get columns: of entries with the same number only the first counts, negative
// numbers and 1 to 4 are left out silently; numbers above the column range are left out and
// reported in refused (once each).
QList<Sensor> columnSensors(const QList<Sensor>& sensors, QVector<qint16>* refused = nullptr);

// Text bytes as a text column takes them: invalid UTF-8 sequences replaced, NUL removed. Valid
// text comes back unchanged.
QByteArray cleanText(const QByteArray& utf8);

} // namespace ArchiveRules
