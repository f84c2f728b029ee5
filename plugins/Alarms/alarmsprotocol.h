#pragma once

// The alarm journal's and alarm-zone editor's bodies on the wire to Routewatch: request writers
// and answer readers (QDataStream version 11, big-endian). Readers stop at the end of the bytes:
// a count read from the stream never drives a loop or a reservation past what is present.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QPair>
#include <QString>

// One alarm row as the server sends it ("Alarms_get", "Check_pos_in_alarmzones").
struct AlarmRecord
{
    qint32 alarmId = 0;
    quint32 time = 0;
    qint32 objectId = 0;
    qint32 status = 0;
    QString text;
    quint32 x = 0;
    quint32 y = 0;
    QByteArray name; // UTF-8

    bool operator==(const AlarmRecord& o) const
    {
        return alarmId == o.alarmId && time == o.time && objectId == o.objectId && status == o.status
            && text == o.text && x == o.x && y == o.y && name == o.name;
    }
};

QDataStream& operator>>(QDataStream& s, AlarmRecord& r);
QDataStream& operator<<(QDataStream& s, const AlarmRecord& r);

// A typical comment: the status it belongs to and its text.
using AlarmComment = QPair<int, QString>;

// One modified alarm zone of a "Fix_alarmzones" body.
struct AlarmZoneChange
{
    qint32 kind = 0; // 1 all objects removed, 2 given to a zone without, 3 replaced
    qint32 zoneId = 0;
    QList<int> ids;
    QList<int> loaded; // the zone's objects as the server sent them
};

// A zone of a "Fix_alarmzones" request the server did not store: why, and what it holds now.
struct AlarmZoneRefusal
{
    qint32 zoneId = 0;
    QString reason;
    QList<int> stored;
};

// The "Alarms_fix" answer. A server that checks the status a change starts from adds why it
// refused the change (empty when stored) and the alarm's status then stored (-1 unknown).
struct AlarmFixAnswer
{
    qint32 alarmId = 0;
    QString refused;
    qint32 stored = -1;
};

class AlarmsProtocol
{
public:
    // "Alarms_fix": the seven fields of a status change, in the server's order, then the status
    // stored when the operator chose the change (the server refuses it when the alarm moved on).
    static QByteArray fixBody(qint32 alarmId, quint32 time, qint32 objectId, qint32 status, const QString& text,
                              quint32 x, quint32 y, qint32 from);
    // "Alarms_fix_comment": operation (1 add), status, text.
    static QByteArray fixCommentBody(qint32 op, qint32 status, const QString& text);
    // "Fix_alarmzones": (true, kind, zone, ids) per change, closed by false; then each change's
    // loaded ids, so the server refuses a zone changed since instead of overwriting it.
    static QByteArray fixZonesBody(const QList<AlarmZoneChange>& changes);

    // "Alarms_get": qint32 count, then the records; a count of 0 or less is an empty list. Appends
    // the records read whole; false (with the reason) when the bytes end before the count.
    static bool readAlarmList(const QByteArray& data, QList<AlarmRecord>& out, QString* error = nullptr);
    // "Check_pos_in_alarmzones": one record.
    static bool readAlarm(const QByteArray& data, AlarmRecord& out, QString* error = nullptr);
    // "Alarms_fix" answer: the alarm id, from newer servers the refusal and the stored status.
    static bool readFixAnswer(const QByteArray& data, AlarmFixAnswer& out, QString* error = nullptr);
    // "Fix_alarmzones" answer of a server that checks the loaded ids: qint32 count, then (qint32
    // zone, QString reason, id list) per zone refused. False for an older server's empty answer.
    static bool readZonesAnswer(const QByteArray& data, QList<AlarmZoneRefusal>& out, QString* error = nullptr);
    // "Alarms_load_comments": qint32 count, then (qint32 status, QString text) pairs; after a
    // refused edit, then why it was refused (refused, when given, gets it; else empty).
    static bool readComments(const QByteArray& data, QList<AlarmComment>& out, QString* error = nullptr,
                             QString* refused = nullptr);
};
