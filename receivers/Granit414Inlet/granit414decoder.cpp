#include "receivers/Granit414Inlet/granit414decoder.h"

#include "receivers/Gtx0Inlet/gtx0commands.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace granit414 {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Granit", text);
}

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

} // namespace

// The first position from `from` on where a complete packet with a matching CRC starts, or -1.
static int nextValidPacket(const char* d, int n, int from)
{
    for (int q = from; q + Granit414Decoder::HeaderSize <= n; ++q) {
        if (d[q] != char(0x7E) || d[q + 1] != char(0x7E))
            continue;
        const int length = le16(d + q + 2);
        if (length > Granit414Decoder::MaxBody || q + Granit414Decoder::HeaderSize + length > n)
            continue;
        const uchar* body = reinterpret_cast<const uchar*>(d + q + Granit414Decoder::HeaderSize);
        if (le16(d + q + 6) == GetShortCrc(body, length))
            return q;
    }
    return -1;
}

quint16 GetShortCrc(const unsigned char* data, int length)
{
    if (!data || length <= 0)
        return 0;
    const quint16 crc = gtx0Crc16(reinterpret_cast<const char*>(data), length);
    return quint16((crc >> 8) | (crc << 8));
}

bool Granit414Decoder::ParseBlock(const QByteArray& body, QList<MobData>& records)
{
    if (body.size() < 10)
        return false;
    const char* d = body.constData();
    const int type = le16(d + 2);
    if (le16(d) != 1 || (type != BlockStored && type != BlockLive))
        return false;
    bool alarm = false;
    for (int at = 10; at < body.size(); at += RecordSize) {
        const uchar marker = uchar(d[at]);
        if (marker == 1)
            return false;
        if (marker == 2)
            continue;
        if (marker >= 3)
            return true;
        // A record cut before its last field is not one.
        if (body.size() - at < RecordSize)
            return true;
        const char* r = d + at;
        MobData m;
        m.time_unix = int(le32(r + 2));
        m.sens_1 = qFromLittleEndian<qint32>(r + 6);
        m.sens_2 = qFromLittleEndian<qint32>(r + 10);
        m.sens_3 = le16(r + 18);
        m.sens_4 = le16(r + 20);
        const uchar status = uchar(r[14]);
        const bool fix = (status & 0x80) != 0;
        const bool button = (status & 0x04) != 0;
        const bool low = uchar(r[15]) < 165;
        m.sensors.append(Sensor(255, 13, fix ? 1.0f : 0.0f, fix ? 0 : 15));
        m.sensors.append(Sensor(255, 76, button ? 1.0f : 0.0f, button ? 15 : 0));
        m.sensors.append(Sensor(255, 66, low ? 1.0f : 0.0f, low ? 15 : 0));
        m.sensors.append(Sensor(255, 20, float(le16(r + 22) / 1000), 0));
        m.sensors.append(Sensor(255, 5, float(le16(r + 24)), 0));
        m.sensors.append(Sensor(255, 22, float(uchar(r[27])), 0));
        alarm = alarm || button || low;
        m.sensors.append(Sensor(255, 15, alarm ? 1.0f : 0.0f, alarm ? 15 : 0));
        records.append(m);
    }
    return true;
}

QByteArray Granit414Decoder::answer(const QByteArray& packet)
{
    QByteArray body(14, '\0');
    body.replace(0, 2, packet.mid(HeaderSize, 2));
    body.replace(6, 4, packet.mid(HeaderSize + 6, 4));
    QByteArray head(HeaderSize, '\0');
    head[0] = head[1] = char(0x7E);
    head[2] = char(14);
    const quint16 crc = GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size());
    head[6] = char(crc & 0xFF);
    head[7] = char(crc >> 8);
    head[8] = char(2);
    head.replace(13, 2, packet.mid(13, 2));
    return head + body;
}

void Granit414Decoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    auto& c = static_cast<GranitConnection&>(conn);
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    bool shown = false;
    while (pos < n) {
        // Every packet starts with 0x7E 0x7E; anything else is skipped up to the next start.
        if (d[pos] != char(0x7E) || (pos + 1 < n && d[pos + 1] != char(0x7E))) {
            ++pos;
            continue;
        }
        if (n - pos < HeaderSize)
            break;
        const int length = le16(d + pos + 2);
        if (length > MaxBody) {
            ++pos;
            continue;
        }
        if (n - pos < HeaderSize + length) {
            // Still short; but when a whole packet that checks out starts later in the buffer,
            // this start was none (bytes out of step that happen to hold 0x7E 0x7E).
            const int later = nextValidPacket(d, n, pos + 1);
            if (later < 0)
                break;
            pos = later;
            continue;
        }
        const QByteArray packet = buf.mid(pos, HeaderSize + length);
        const QByteArray body = packet.mid(HeaderSize);
        if (le16(packet.constData() + 6) != GetShortCrc(reinterpret_cast<const uchar*>(body.constData()), body.size())) {
            if (env.logLevel > 1)
                out.detail(env, tr("CRC error from %1:%2").arg(c.peerAddress.toString()).arg(c.peerPort));
            ++pos; // a start that was none: a real packet may begin right after it
            continue;
        }
        if (!shown) {
            if (env.inputData || env.logLevel > 1)
                out.show(env, tr("Reseved data from %1:%2").arg(c.peerAddress.toString()).arg(c.peerPort), buf.mid(pos));
            shown = true;
        }
        handlePacket(c, packet, env, out);
        pos += packet.size();
    }
    buf.remove(0, pos);
}

void Granit414Decoder::handlePacket(GranitConnection& c, const QByteArray& packet, const DecodeEnv& env, DecodeOutput& out)
{
    const QByteArray body = packet.mid(HeaderSize);
    if (uchar(packet.at(8)) != 2 || body.size() < 10)
        return;
    const char* b = body.constData();
    const int word = le16(b);
    const int type = le16(b + 2);
    GranitObj* dev = nullptr;
    if (word != 0) {
        QList<MobData> records;
        if (!ParseBlock(body, records))
            return;
        dev = c.number != 0 ? devices.find(c.number) : nullptr;
        if (!dev)
            return;
        const float blockValue = float(le32(b + 6));
        const qint8 kind = type == BlockLive ? RecordMessage::KindLive : RecordMessage::KindStored;
        // One record message per position; a block without one is answered and forwards nothing.
        for (MobData& m : records) {
            m.id = dev->objectId;
            m.sensors.append(Sensor(255, 0, blockValue, 0));
            if (m.sens_1 == 0 && m.sens_2 == 0) {
                m.sens_1 = dev->lastState.sens_1;
                m.sens_2 = dev->lastState.sens_2;
            }
            m.sensors.append(Sensor(255, 49, 0.0f, 0));
            m.sensors.append(Sensor(255, 54, 1.0f, 0));
            out.addRecord(*dev, std::move(m), packet, kind, env, DecodeOutput::UpdateLastState);
        }
    } else if (type == BlockStored) {
        if (body.size() < 20)
            return;
        c.number = le32(b + 16);
        if (le16(b + 14) & 0x01)
            return; // bound to the number, but not to be answered
        dev = devices.find(c.number);
        if (!dev)
            return;
    } else {
        return;
    }
    out.bind(c, *dev);
    const QByteArray a = answer(packet);
    out.answer(a);
    if (env.inputData)
        out.show(env, QStringLiteral("send data"), a);
}

} // namespace granit414
