#pragma once

// The bodies that sites deliver (tag + records, numbers little-endian) and the arrival list that
// the metering server announces after storing them.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVector>

// One 44-byte reading record of a "tempdb" body.
struct MeterReading
{
    quint32 objectId = 0;
    float registers[5] = {0, 0, 0, 0, 0}; // pwr, pwr1 .. pwr4
    QString date; // "yyyy-MM-dd" as sent
    QString time; // "hh:mm:ss" as sent
    quint16 status = 0;

    // The reading time as local time, invalid when the texts do not read as one.
    QDateTime stamp() const;
};

// One 44-byte clock record of a "tempdb_t" body.
struct MeterClock
{
    quint32 objectId = 0;
    QString timeC; // the meter's clock, "yyyy-MM-dd hh:mm:ss"
    QString timeR; // the real time of the reading
    QDateTime stampR() const;
};

constexpr int MeterRecordBytes = 44;

// Records of a body (the tag is skipped, not compared); a rest shorter than a record is ignored.
QVector<MeterReading> parseReadings(const QByteArray& body);
QVector<MeterClock> parseClocks(const QByteArray& body);

// Builders, for relays in tests and benchmarks.
QByteArray encodeReading(const MeterReading& r);
QByteArray encodeClock(const MeterClock& c);

// The shortest decimal text that reads back as exactly this float ("1010.1", "0.3", "1e+20");
// empty for NaN and infinities.
QString shortestDecimal(float value);

// Arrival list: for every record, qint32 object id and qint32 Unix time (-1 when unreadable),
// version 11 stream, no count.
QByteArray encodeArrivals(const QList<QPair<qint32, qint32>>& arrivals);
QList<QPair<qint32, qint32>> decodeArrivals(const QByteArray& bytes);

// Site frame: the body's length as 4 bytes little-endian, then the body.
QByteArray siteFrame(const QByteArray& body);
// Takes every whole frame body off the front of buffer; false when a length is over maxBody
// (the buffer is then left as it was from that frame on).
bool takeSiteFrames(QByteArray& buffer, QList<QByteArray>& bodies, quint32 maxBody);

// Acknowledged site link. A server that acknowledges opens each connection with the body
// "acks"; a relay that saw it sends each file as "keyd", a 32-byte key and the file's body, and
// the server answers "ackd" and the key once that body is committed or kept in its spool (or
// was so before under the same key). Peers without it keep the plain frames: an old relay never
// sends a key and gets no answers; a new relay that hears no "acks" deletes a file once written.
inline const QByteArray SiteHello = QByteArrayLiteral("acks");
inline const QByteArray SiteKeyed = QByteArrayLiteral("keyd");
inline const QByteArray SiteAck = QByteArrayLiteral("ackd");
constexpr int SiteKeyBytes = 32;
// The key of a stored file: SHA-256 of its name, a zero byte and its content.
QByteArray siteBodyKey(const QString& name, const QByteArray& content);
// Splits a "keyd" body into key and body; false for any other body.
bool splitKeyedBody(const QByteArray& frameBody, QByteArray* key, QByteArray* body);

// Tag of a body as the site link and received files dispatch it: "live", "tempdb_t", "tempdb",
// "error", or empty for anything else.
QByteArray bodyTag(const QByteArray& body);
