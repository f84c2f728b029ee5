/*
 * Packs alarm status changes, comment edits and zone edits into request bodies, and unpacks the
 * server's answers. Every function opens its own stream over the byte array and sets the shared
 * protocol version before the first value. Values have no tags on the wire, so the order of the <<
 * and >> chains is the format itself. Readers test the stream status after each record and append
 * only whole ones; a failed read leaves through fail() with a reason.
 */
#include "plugins/Alarms/alarmsprotocol.h"

#include "common/operative/operativerecords.h"
#include "common/records.h"


namespace {

// The least a record takes on the wire: four words, a null string, three words (the name's
// length word included).
const int kMinRecordBytes = 4 * 4 + 4 + 3 * 4;
// The status word and the length word of a null string, so 80 bytes can hold at most 10 comments.
const int kMinCommentBytes = 4 + 4;

// The result is false in every case, so a reader can store its reason and leave in one return
// statement; a null error drops the reason.
bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

QDataStream& operator>>(QDataStream& s, AlarmRecord& r)
{
    // A read past the end sets a status that later reads do not clear, so callers test once after
    // the whole record. A field added here must also go into operator<< and kMinRecordBytes.
    s >> r.alarmId >> r.time >> r.objectId >> r.status >> r.text >> r.x >> r.y >> r.name;
    return s;
}

QDataStream& operator<<(QDataStream& s, const AlarmRecord& r)
{
    s << r.alarmId << r.time << r.objectId << r.status << r.text << r.x << r.y << r.name;
    return s;
}

QByteArray AlarmsProtocol::fixBody(qint32 alarmId, quint32 time, qint32 objectId, qint32 status,
                                   const QString& text, quint32 x, quint32 y, qint32 from)
{
    QByteArray body;
    QDataStream s(&body, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    // The parameter types fix the widths: with a null text this is seven 4-byte words and a 4-byte
    // length, 32 bytes.
    s << alarmId << time << objectId << status << text << x << y << from;
    return body;
}

QByteArray AlarmsProtocol::fixCommentBody(qint32 op, qint32 status, const QString& text)
{
    QByteArray body;
    QDataStream s(&body, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    s << op << status << text;
    return body;
}

QByteArray AlarmsProtocol::fixZonesBody(const QList<AlarmZoneChange>& changes)
{
    QByteArray body;
    QDataStream s(&body, QIODevice::WriteOnly);
    operative::setProtocolVersion(s);
    for (const AlarmZoneChange& c : changes) {
        // Kind 3 for zone 7 with ids 4, 5 and loaded id 4 gives: true, 3, 7, 2, 4, 5, false, 1, 4.
        s << true << c.kind << c.zoneId << qint32(c.ids.size());
        for (int id : c.ids)
            s << qint32(id);
    }
    s << false;
    // The loaded lists carry no zone id and are matched by position, so this loop must walk the
    // changes in the same order as the first.
    for (const AlarmZoneChange& c : changes) {
        s << qint32(c.loaded.size());
        for (int id : c.loaded)
            s << qint32(id);
    }
    return body;
}

bool AlarmsProtocol::readAlarmList(const QByteArray& data, QList<AlarmRecord>& out, QString* error)
{
    QDataStream s(data);
    operative::setProtocolVersion(s);
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("The alarm list has no count"));
    if (count <= 0)
        return true;
    out.reserve(out.size() + streamReserveLimit(s, count, kMinRecordBytes));
    for (qint32 i = 0; i < count; ++i) {
        AlarmRecord r;
        s >> r;
        // Leaving at the first short record also keeps a huge count from spinning the loop on
        // zeros.
        if (s.status() != QDataStream::Ok)
            return fail(error, QStringLiteral("The alarm list ends after %1 of %2 alarms").arg(i).arg(count));
        out.append(r);
    }
    return true;
}

bool AlarmsProtocol::readAlarm(const QByteArray& data, AlarmRecord& out, QString* error)
{
    QDataStream s(data);
    operative::setProtocolVersion(s);
    // Read into a local first, so a short record leaves the caller's value untouched.
    AlarmRecord r;
    s >> r;
    if (s.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("The alarm record is short"));
    out = r;
    return true;
}

bool AlarmsProtocol::readFixAnswer(const QByteArray& data, AlarmFixAnswer& out, QString* error)
{
    QDataStream s(data);
    operative::setProtocolVersion(s);
    AlarmFixAnswer a;
    s >> a.alarmId;
    if (s.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("The answer to a status change has no alarm id"));
    // An answer that ends after the id is complete: refused stays empty and stored stays -1. Once
    // more bytes follow, both fields must be there.
    if (!s.atEnd()) {
        s >> a.refused >> a.stored;
        if (s.status() != QDataStream::Ok)
            return fail(error, QStringLiteral("The answer to a status change of alarm %1 is cut").arg(a.alarmId));
    }
    out = a;
    return true;
}

bool AlarmsProtocol::readZonesAnswer(const QByteArray& data, QList<AlarmZoneRefusal>& out, QString* error)
{
    if (data.isEmpty())
        return fail(error, QStringLiteral("The zone save was answered without a list of refusals"));
    QDataStream s(data);
    operative::setProtocolVersion(s);
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("The zone save answer has no count"));
    // A count of 0 or less skips the loop and returns true with nothing appended, meaning no zone
    // was refused.
    for (qint32 i = 0; i < count; ++i) {
        AlarmZoneRefusal r;
        s >> r.zoneId >> r.reason;
        operative::readIntList(s, r.stored);
        if (s.status() != QDataStream::Ok)
            return fail(error, QStringLiteral("The zone save answer ends after %1 of %2 refusals").arg(i).arg(count));
        out.append(r);
    }
    return true;
}

bool AlarmsProtocol::readComments(const QByteArray& data, QList<AlarmComment>& out, QString* error, QString* refused)
{
    // Cleared before anything can fail, so no earlier refusal survives an early return.
    if (refused)
        refused->clear();
    QDataStream s(data);
    operative::setProtocolVersion(s);
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return fail(error, QStringLiteral("The comment list has no count"));
    if (count <= 0)
        return true;
    out.reserve(out.size() + streamReserveLimit(s, count, kMinCommentBytes));
    for (qint32 i = 0; i < count; ++i) {
        qint32 status = 0;
        QString text;
        s >> status >> text;
        if (s.status() != QDataStream::Ok)
            return fail(error, QStringLiteral("The comment list ends after %1 of %2 comments").arg(i).arg(count));
        out.append({status, text});
    }
    // The trailing reason is optional: if it cannot be read, refused stays empty and the comments
    // still count as read.
    if (refused && !s.atEnd()) {
        QString why;
        s >> why;
        if (s.status() == QDataStream::Ok)
            *refused = why;
    }
    return true;
}
