#include "receivers/GalileoSkyInlet/galileoskydecoder.h"

#include "receivers/skeleton/bytehelpers.h"

#include <QCoreApplication>

#include <bitset>
#include <cstring>

namespace {

// Data bytes of every tag the receiver knows; -1 for the others.
struct TagTable
{
    qint8 length[256];
    TagTable()
    {
        std::memset(length, -1, sizeof length);
        auto set = [this](int from, int to, int n) {
            for (int t = from; t <= to; ++t)
                length[t] = qint8(n);
        };
        set(0x01, 0x02, 1);
        set(0x03, 0x03, 15);
        set(0x04, 0x04, 2);
        set(0x10, 0x10, 2);
        set(0x20, 0x20, 4);
        set(0x30, 0x30, 9);
        set(0x33, 0x33, 4);
        set(0x34, 0x34, 2);
        set(0x35, 0x35, 1);
        set(0x40, 0x42, 2);
        set(0x43, 0x43, 1);
        set(0x44, 0x44, 4);
        set(0x45, 0x46, 2);
        set(0x47, 0x47, 4);
        set(0x50, 0x58, 2);
        set(0x5A, 0x5B, 4);
        // The counter and the decoder once disagreed on this one (69 or 68): 68 for both.
        set(0x5C, 0x5C, 68);
        set(0x5D, 0x5D, 3);
        set(0x60, 0x62, 2);
        set(0x63, 0x6F, 3);
        set(0x70, 0x77, 2);
        set(0x80, 0x87, 3);
        set(0x88, 0x88, 1);
        set(0x8A, 0x8C, 1);
        set(0x90, 0x90, 4);
        set(0xA0, 0xAF, 1);
        set(0xB0, 0xB9, 2);
        set(0xC0, 0xC3, 4);
        set(0xC4, 0xD2, 1);
        set(0xD3, 0xD4, 4);
        set(0xD5, 0xD5, 1);
        set(0xD6, 0xDA, 2);
        set(0xDB, 0xDF, 4);
        set(0xF0, 0xF9, 4);
    }
};

const TagTable Tags;

inline quint32 le16(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

inline quint32 le32(const char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("GalileoSky", text);
}

} // namespace

quint16 GalileoSkyDecoder::crc16(const char* data, int size)
{
    return crc16A001(data, size, 0xFFFF);
}

int GalileoSkyDecoder::tagLength(uchar tag)
{
    return Tags.length[tag];
}

bool GalileoSkyDecoder::CountPacket(const char* body, int size, QVector<GalileoSkyRecord>& records)
{
    records.clear();
    int pos = 0;
    while (pos < size) {
        GalileoSkyRecord rec;
        rec.offset = pos;
        std::bitset<256> seen;
        while (pos < size) {
            const uchar tag = uchar(body[pos]);
            const int n = Tags.length[tag];
            if (n < 0)
                return false;
            if (seen[tag])
                break; // the next record starts here
            seen[tag] = true;
            if (size - pos - 1 < n)
                return false;
            pos += 1 + n;
        }
        rec.size = pos - rec.offset;
        records.append(rec);
    }
    return !records.isEmpty();
}

void GalileoSkyDecoder::DigitalInput(const GalileoSkyObj* dev, int input, bool state, MobData& out, bool& alarm) const
{
    if (!dev || dev->inputType[input] == 0)
        return;
    const qint16 type = qint16(dev->inputType[input] & 0xFFFF);
    const bool raises = state && type == 76;
    if (raises)
        alarm = true;
    out.sensors.append(Sensor(255, type, state ? 1 : 0, raises ? 15 : 0));
}

void GalileoSkyDecoder::ParseBlock(const char* bytes, GalileoSkyRecord& rec, quint32 device) const
{
    MobData& out = rec.record;
    out.sensors.clear();
    out.time_unix = 0; // a record without a time tag has no valid time
    rec.hasTime = false;
    rec.hasRecordNumber = false;
    quint32 number = device;
    const GalileoSkyObj* dev = number ? devices.find(number) : nullptr;
    bool alarm = false;
    bool supplyAlarm = false;
    const char* p = bytes;
    const char* end = bytes + rec.size;
    while (p < end) {
        const uchar tag = uchar(*p);
        const char* d = p + 1;
        p = d + Tags.length[tag]; // the record was cut by CountPacket: every tag is known and whole
        switch (tag) {
        case 0x04:
            number = le16(d);
            dev = number ? devices.find(number) : nullptr;
            break;
        case 0x10:
            if (dev) {
                rec.hasRecordNumber = true;
                rec.recordNumber = quint16(le16(d));
            }
            break;
        case 0x20:
            out.time_unix = int(le32(d));
            rec.hasTime = true;
            break;
        case 0x30: {
            const int sats = uchar(d[0]) & 0x0F;
            const int validity = uchar(d[0]) >> 4;
            const qint64 lat = qint32(le32(d + 1));
            const qint64 lon = qint32(le32(d + 5));
            // A position out of range is none: the record takes the last known one.
            const bool inRange = lat >= -90000000 && lat <= 90000000 && lon >= -180000000 && lon <= 180000000;
            out.sensors.append(Sensor(255, 21, float(sats), 0));
            if (validity == 0 && inRange)
                out.sensors.append(Sensor(255, 13, 1, 0));
            else
                out.sensors.append(Sensor(255, 13, 0, qint8(validity ? validity : 1)));
            out.sens_2 = inRange ? int(lat * 10) : 0;
            out.sens_1 = inRange ? int(lon * 10) : 0;
            break;
        }
        case 0x33:
            out.sens_3 = int(le16(d) / 10);
            out.sens_4 = int(le16(d + 2) / 10);
            break;
        case 0x34:
            out.sensors.append(Sensor(255, 5, float(qint16(le16(d))), 0));
            break;
        case 0x35:
            out.sensors.append(Sensor(255, 22, float(uchar(d[0]) * 0.1), 0));
            break;
        case 0x40: {
            const quint32 w = le16(d);
            out.sensors.append(Sensor(255, 14, (w & 0x4000) ? 1 : 0, 0));
            out.sensors.append(Sensor(255, 52, (w & 0x0010) ? 1 : 0, 0));
            out.sensors.append(Sensor(255, 66, (w & 0x0020) ? 1 : 0, (w & 0x0020) ? 15 : 0));
            out.sensors.append(Sensor(255, 76, (w & 0x8000) ? 1 : 0, (w & 0x8000) ? 15 : 0));
            out.sensors.append(Sensor(255, 145, (w & 0x0200) ? 1 : 0, 0));
            if (w & 0x8000)
                alarm = true;
            if (w & 0x0100)
                supplyAlarm = true;
            break;
        }
        case 0x41:
            if (supplyAlarm)
                alarm = true;
            out.sensors.append(Sensor(255, 65, float(le16(d) * 0.001), supplyAlarm ? 15 : 0));
            break;
        case 0x46: {
            const quint32 states = le16(d);
            for (int k = 0; k < 8; ++k)
                DigitalInput(dev, k, (states >> k) & 1, out, alarm);
            break;
        }
        case 0x50: case 0x51: case 0x52: case 0x53: case 0x54: case 0x55: case 0x56: case 0x57: {
            const int k = tag - 0x50;
            if (dev && dev->inputType[k] != 0)
                out.sensors.append(Sensor(255, qint16(dev->inputType[k] & 0xFFFF), float(le16(d)), 0));
            break;
        }
        case 0xD4:
            out.sensors.append(Sensor(255, 20, float(le32(d) * 0.001), 0));
            break;
        default:
            break; // known, carried nothing the records keep
        }
    }
    out.sensors.append(Sensor(255, 15, alarm ? 1 : 0, alarm ? 15 : 0));
    rec.device = dev ? number : 0;
}

int GalileoSkyDecoder::nextWholePacket(const char* d, int from, int n)
{
    for (int q = from; q < n;) {
        const void* next = std::memchr(d + q, 0x01, size_t(n - q));
        if (!next)
            return -1;
        q = int(static_cast<const char*>(next) - d);
        if (n - q < 3)
            return -1;
        const int body = int(le16(d + q + 1) & 0x7FFF);
        if (body > 0 && n - q >= 3 + body + 2 && crc16(d + q, 3 + body) == quint16(le16(d + q + 3 + body)))
            return q;
        ++q;
    }
    return -1;
}

QString GalileoSkyDecoder::peer(const ConnectionState& c) const
{
    return QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort);
}

void GalileoSkyDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    while (pos < n) {
        const char* p = d + pos;
        const int left = n - pos;
        if (p[0] != 0x01) {
            // Not a packet's start: skip to the next byte that may be one.
            const void* next = std::memchr(p + 1, 0x01, size_t(left - 1));
            const int skip = next ? int(static_cast<const char*>(next) - p) : left;
            out.detail(env, QStringLiteral("GalileoSky connection %1: %2 bytes skipped").arg(peer(conn)).arg(skip));
            pos += skip;
            continue;
        }
        if (left < 3)
            break;
        const int body = int(le16(p + 1) & 0x7FFF);
        if (body == 0) {
            pos += 1;
            continue;
        }
        if (left < 3 + body + 2) {
            // Wait for the rest, unless a whole packet starts further on: then this start was a
            // stray byte, and the packets behind it must not wait for it.
            const int next = nextWholePacket(d, pos + 1, n);
            if (next < 0)
                break;
            out.detail(env, QStringLiteral("GalileoSky connection %1: %2 bytes skipped").arg(peer(conn)).arg(next - pos));
            pos = next;
            continue;
        }
        if (crc16(p, 3 + body) != quint16(le16(p + 3 + body))) {
            // A damaged packet or a false start: the device sends an unacknowledged packet again.
            out.detail(env, tr("CRC error from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort));
            pos += 1;
            continue;
        }
        packet(conn, p, body, env, out);
        pos += 3 + body + 2;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void GalileoSkyDecoder::packet(ConnectionState& conn, const char* p, int bodySize, const DecodeEnv& env,
                               DecodeOutput& out)
{
    const int total = 3 + bodySize + 2;
    const QByteArray whole(p, total);
    if (env.inputData || env.logLevel > 1) // the text would cost more than the decoding
        out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), whole);

    const char* body = p + 3;
    QVector<GalileoSkyRecord> records;
    if (!CountPacket(body, bodySize, records)) {
        out.warn(QStringLiteral("GalileoSky packet from %1 not acknowledged: a tag is unknown or cut").arg(peer(conn)));
        return;
    }
    // The whole packet is decoded before anything goes out: it is handed on and acknowledged
    // whole, or not at all (the device sends it again).
    quint32 device = conn.device ? static_cast<GalileoSkyObj*>(conn.device)->number : 0;
    MobData work;
    for (GalileoSkyRecord& rec : records) {
        work.sensors.clear();
        rec.record = work;
        ParseBlock(body + rec.offset, rec, device);
        if (rec.device == 0) {
            out.detail(env, QStringLiteral("GalileoSky packet from %1 of no known device not acknowledged").arg(peer(conn)));
            return;
        }
        device = rec.device;
        work = rec.record;
    }

    bool first = true;
    for (GalileoSkyRecord& rec : records) {
        GalileoSkyObj* dev = devices.find(rec.device);
        if (rec.hasRecordNumber)
            dev->recordNumber = rec.recordNumber;
        if (!rec.hasTime) {
            // A record of identification (no time tag) carries no state to hand on.
            out.detail(env, QStringLiteral("GalileoSky record of object %1 without a time skipped").arg(dev->objectId));
            continue;
        }
        MobData& r = rec.record;
        r.sensors.append(Sensor(255, 0, float(dev->recordNumber), 0));
        bool valid = true;
        for (const Sensor& s : qAsConst(r.sensors)) {
            if (s.type == 13) {
                valid = s.value != 0.0f;
                break;
            }
        }
        if (r.sens_1 == 0 || r.sens_2 == 0 || !valid) {
            r.sens_1 = dev->lastState.sens_1;
            r.sens_2 = dev->lastState.sens_2;
        }
        const qint64 age = qint64(env.now) - qint64(quint32(r.time_unix));
        const qint8 kind = qAbs(age) <= LiveWindow ? RecordMessage::KindLive : RecordMessage::KindStored;
        r.sensors.append(Sensor(255, 49, 0, 0));
        r.sensors.append(Sensor(255, 54, 1, 0));
        out.addRecord(*dev, std::move(r), first ? whole : QByteArray(body + rec.offset, rec.size), kind, env,
                      DecodeOutput::UpdateLastState);
        first = false;
    }
    out.bind(conn, *devices.find(device));
    QByteArray ack(1, char(0x02));
    ack.append(p + 3 + bodySize, 2);
    out.answer(ack);
}
