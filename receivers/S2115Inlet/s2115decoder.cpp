#include "receivers/S2115Inlet/s2115decoder.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cmath>
#include <cstring>

Q_LOGGING_CATEGORY(lcS2115, "tessil.s2115")

namespace {

// FLEX field widths in bytes, by field number (index 0 unused); -1: no known width.
constexpr int NoWidth = -1;
const int kFieldWidth[129] = {
    0,
    4, 2, 4, 1, 1, 1, 1, 1,                         // 1..8
    4, 4, 4, 4, 4, 2, 4, 4,                         // 9..16
    2, 2, 2, 2, 2, 2, 2, 2,                         // 17..24
    2, 2, 2, 2, 1, 1, 1, 1,                         // 25..32
    NoWidth, NoWidth, 2, 2, 4, 2, 2, 2,             // 33..40
    2, 2, 2, 2, 1, 1, 1, 1,                         // 41..48
    1, 1, 1, 1, 2, 4, 2, 1,                         // 49..56
    4, 2, 2, 2, 2, 2, 1, 1,                         // 57..64
    1, 2, 4, 2, 1, NoWidth, NoWidth, NoWidth,       // 65..72
    8, 2, 1, 16, 4, 2, 4, 37,                       // 73..80
    1, 1, 1, 1, 1, 1, 3, 3,                         // 81..88
    3, 3, 3, 3, 3, 3, 3, 3,                         // 89..96
    6, 12, 24, 48, 1, 1, 1, 1,                      // 97..104
    4, 4, 1, 4, 2, 6, 2, 6,                         // 105..112
    2, 2, 2, 2, 2, 2, 2, 2,                         // 113..120
    1, 2, 2, 2, 1, NoWidth, NoWidth, NoWidth,       // 121..128
};

bool fieldSet(const FlexMask& mask, int field)
{
    const int bit = field - 1;
    return (mask[size_t(bit / 8)] & (0x80 >> (bit % 8))) != 0;
}

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(p));
}

quint32 le32(const char* p)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(p));
}

float leFloat(const char* p)
{
    const quint32 bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Truncation toward zero that a value out of the int range (or not a number) cannot break.
int truncated(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 0;
    return int(v);
}

struct Crc8Table
{
    uchar t[256];
    Crc8Table()
    {
        for (int i = 0; i < 256; ++i) {
            uchar c = uchar(i);
            for (int b = 0; b < 8; ++b)
                c = (c & 0x80) ? uchar((c << 1) ^ 0x31) : uchar(c << 1);
            t[i] = c;
        }
    }
};

const Crc8Table kCrc8;

// Radians to 1e-7 degree, as the devices' float is scaled.
constexpr double RadiansToUnits = 572957824.0;

} // namespace

// ---------------------------------------------------------------------------------------------
// Byte helpers

quint32 S2115Decoder::HexToInt(const QByteArray& bytes)
{
    quint32 v = 0;
    const int n = qMin(bytes.size(), 4);
    for (int i = 0; i < n; ++i)
        v |= quint32(uchar(bytes.at(i))) << (8 * i);
    return v;
}

QByteArray S2115Decoder::IntToAscii(quint32 number)
{
    if (number == 0)
        return QByteArray();
    return QByteArray::number(number);
}

uchar S2115Decoder::CRC(const char* data, int size)
{
    uchar x = 0;
    for (int i = 0; i < size; ++i)
        x ^= uchar(data[i]);
    return x;
}

uchar S2115Decoder::CRC(const QByteArray& bytes)
{
    return CRC(bytes.constData(), bytes.size());
}

uchar S2115Decoder::crc8_flex(const char* data, int size)
{
    uchar crc = 0xFF;
    for (int i = 0; i < size; ++i)
        crc = kCrc8.t[crc ^ uchar(data[i])];
    return crc;
}

uchar S2115Decoder::crc8_flex(const QByteArray& bytes)
{
    return crc8_flex(bytes.constData(), bytes.size());
}

quint64 S2115Decoder::getLitlIndian(const QByteArray& data, int& pos, int n)
{
    if (n <= 0)
        return 0;
    const int at = pos;
    pos += n;
    if (at < 0 || qint64(at) + n >= data.size())
        return 0;
    quint64 v = 0;
    const int significant = qMin(n, 4);
    for (int i = 0; i < significant; ++i)
        v |= quint64(uchar(data.at(at + i))) << (8 * i);
    return v;
}

QByteArray S2115Decoder::ntcbAnswer(const QByteArray& packet, const QByteArray& body)
{
    QByteArray a(HeaderSize + body.size(), '\0');
    char* p = a.data();
    std::memcpy(p, "@NTC", 4);
    // The device's sender id becomes the receiver id and the other way round.
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = 8 + i < packet.size() ? packet.at(8 + i) : '\0';
        p[8 + i] = 4 + i < packet.size() ? packet.at(4 + i) : '\0';
    }
    qToLittleEndian<quint16>(quint16(body.size()), p + 12);
    p[14] = char(CRC(body));
    p[15] = char(CRC(p, 15));
    std::memcpy(p + HeaderSize, body.constData(), size_t(body.size()));
    return a;
}

// ---------------------------------------------------------------------------------------------
// FLEX layout

int FlexLayout::fieldWidth(int field)
{
    return field >= 1 && field <= 128 ? kFieldWidth[field] : NoWidth;
}

FlexLayout FlexLayout::fromMask(const FlexMask& mask)
{
    FlexLayout l;
    l.known = true;
    l.mask = mask;
    for (int f = 1; f <= 128; ++f) {
        if (!fieldSet(mask, f))
            continue;
        const int w = kFieldWidth[f];
        if (w == NoWidth) {
            l.gapField = f;
            break;
        }
        l.fields.append(quint8(f));
        l.recordSize += w;
    }
    return l;
}

const FlexLayout& S2115Decoder::layoutFor(S2115Connection& conn) const
{
    if (!conn.negotiated && !conn.layout.known && conn.device) {
        // Negotiated on an earlier connection: the device keeps its field set.
        const FlexMask& mask = static_cast<S2115Obj*>(conn.device)->flexMask;
        bool any = false;
        for (uchar b : mask)
            any = any || b != 0;
        if (any)
            conn.layout = FlexLayout::fromMask(mask);
    }
    return conn.layout;
}

// ---------------------------------------------------------------------------------------------
// Records

int S2115Decoder::CalibrFuel(int objectId, quint32 raw, quint8 sensor) const
{
    const QHash<int, QByteArray>* tables = sensor == 150 ? &fuel.fuel150 : sensor == 151 ? &fuel.fuel151 : nullptr;
    if (!tables)
        return -1;
    const auto it = tables->constFind(objectId);
    if (it == tables->constEnd())
        return -1;
    const QByteArray& rate = it.value();
    const int points = rate.size() / 4; // every whole point
    if (points == 0)
        return -1;
    const uchar* p = reinterpret_cast<const uchar*>(rate.constData());
    quint32 x0 = 0;
    quint32 y0 = 0;
    int i = 0;
    while (i < points && qFromLittleEndian<quint16>(p + i * 4) < raw) {
        x0 = qFromLittleEndian<quint16>(p + i * 4);
        y0 = qFromLittleEndian<quint16>(p + i * 4 + 2);
        ++i;
    }
    if (i == points)
        return -1;
    const quint32 x1 = qFromLittleEndian<quint16>(p + i * 4);
    const quint32 y1 = qFromLittleEndian<quint16>(p + i * 4 + 2);
    if (x1 == x0)
        return int(y1); // two points at one input: nothing to interpolate
    const double v = double(y1) - (double(y1) - double(y0)) / (double(x1) - double(x0)) * (double(x1) - double(raw));
    return truncated(v);
}

void S2115Decoder::ParseF5(MobData& rec, const char* r, int size, int objectId) const
{
    // The callers hand whole records; the reads below still stop at size.
    auto byte = [r, size](int i) -> uchar { return i < size ? uchar(r[i]) : 0; };
    auto u16 = [r, size](int i) -> quint16 { return i + 2 <= size ? le16(r + i) : 0; };
    auto f32 = [r, size](int i) -> float { return i + 4 <= size ? leFloat(r + i) : 0.0f; };

    rec.sensors.append(Sensor(255, 49, 0, 0));
    rec.sensors.append(Sensor(255, 21, float(byte(16) >> 2), 0));
    const uchar in = byte(17);
    if (in & 0x02) {
        rec.sensors.append(Sensor(255, 76, 1.0f, 31));
        rec.sensors.append(Sensor(255, 15, 1.0f, 15));
    } else {
        rec.sensors.append(Sensor(255, 76, 0, 0));
        rec.sensors.append(Sensor(255, 15, 0, 0));
    }
    if (in & 0x01)
        rec.sensors.append(Sensor(255, 145, 1.0f, 31));
    const int volts = u16(20) / 1000;
    const bool powerGood = volts >= 8;
    rec.sensors.append(Sensor(255, 65, float(volts), powerGood ? 0 : 15));

    rec.time_unix = int(utcSeconds(2000 + qint8(byte(40)), qint8(byte(39)) + 1, qint8(byte(38)), qint8(byte(35)),
                                   qint8(byte(36)), qint8(byte(37))));

    if (byte(34) & 0x02) {
        rec.sensors.append(Sensor(255, 13, 1.0f, 0));
        rec.sens_1 = truncated(double(f32(45)) * RadiansToUnits);
        rec.sens_2 = truncated(double(f32(41)) * RadiansToUnits);
        rec.sens_3 = truncated(double(f32(49)));
        rec.sens_4 = u16(53);
    } else {
        rec.sensors.append(Sensor(255, 13, 0, 15));
    }
    const double odo = std::floor(double(f32(55)) + 0.5);
    rec.sensors.append(Sensor(255, 20, std::isfinite(odo) ? float(odo) : 0.0f, 0));
    rec.sensors.append(Sensor(255, 150, float(CalibrFuel(objectId, u16(22), 150)), powerGood ? 0 : 15));
    rec.sensors.append(Sensor(255, 151, float(CalibrFuel(objectId, u16(24), 151)), powerGood ? 0 : 15));
}

bool S2115Decoder::ParseFlex(MobData& rec, const QByteArray& m, int objectId, const FlexLayout& layout, int& pos) const
{
    bool powerGood = true; // without field 19 in the set
    for (const quint8 f : layout.fields) {
        const int w = kFieldWidth[f];
        switch (f) {
        case 1:
            rec.sensors.append(Sensor(255, -1, float(quint32(getLitlIndian(m, pos, w))), 0));
            break;
        case 3:
            rec.time_unix = int(quint32(getLitlIndian(m, pos, w)));
            break;
        case 8: {
            const quint64 v = getLitlIndian(m, pos, w);
            if (v & 0x02)
                rec.sensors.append(Sensor(255, 13, 1.0f, 0));
            else
                rec.sensors.append(Sensor(255, 13, 0, 15));
            rec.sensors.append(Sensor(255, 21, float((v >> 2) & 0x3F), 0));
            break;
        }
        case 10:
        case 11: {
            // 1/10000 minute, signed: x 1000 / 60 gives 1e-7 degree without losing the remainder.
            const qint64 v = qint32(quint32(getLitlIndian(m, pos, w)));
            const int units = int(v * 1000 / 60);
            if (f == 10)
                rec.sens_2 = units;
            else
                rec.sens_1 = units;
            break;
        }
        case 12: {
            const qint32 dm = qint32(quint32(getLitlIndian(m, pos, w)));
            rec.sensors.append(Sensor(255, 5, float(dm / 10), 0));
            break;
        }
        case 13: {
            const quint32 bits = quint32(getLitlIndian(m, pos, w));
            float speed;
            std::memcpy(&speed, &bits, sizeof speed);
            rec.sens_3 = truncated(double(speed));
            break;
        }
        case 14:
            rec.sens_4 = int(getLitlIndian(m, pos, w));
            break;
        case 19: {
            const double volts = double(getLitlIndian(m, pos, w)) / 1000.0;
            powerGood = volts >= 8.0;
            rec.sensors.append(Sensor(255, 65, float(volts), powerGood ? 0 : 15));
            break;
        }
        case 20: {
            const quint64 mv = getLitlIndian(m, pos, w);
            rec.sensors.append(Sensor(255, 64, float(double(mv) / 1000.0), 0));
            if (mv > 3499)
                rec.sensors.append(Sensor(255, 66, 0, 0));
            else
                rec.sensors.append(Sensor(255, 66, 1.0f, 15));
            break;
        }
        case 29: {
            const quint64 v = getLitlIndian(m, pos, w);
            rec.sensors.append(Sensor(255, 145, (v & 0x01) ? 1.0f : 0.0f, 0));
            if (v & 0x02) {
                rec.sensors.append(Sensor(255, 76, 1.0f, 31));
                rec.sensors.append(Sensor(255, 15, 1.0f, 15));
            } else {
                rec.sensors.append(Sensor(255, 76, 0, 0));
                rec.sensors.append(Sensor(255, 15, 0, 0));
            }
            break;
        }
        case 38:
        case 39: {
            const quint8 sensor = f == 38 ? 150 : 151;
            const int c = CalibrFuel(objectId, quint32(getLitlIndian(m, pos, w)), sensor);
            rec.sensors.append(Sensor(255, sensor, c > 0 ? float(c) : 0.0f, (c < 0 || !powerGood) ? 15 : 0));
            break;
        }
        case 42:
            rec.sensors.append(Sensor(255, 153, float(getLitlIndian(m, pos, w)), 0));
            break;
        case 43:
            rec.sensors.append(Sensor(255, 154, float(getLitlIndian(m, pos, w)), 0));
            break;
        case 82:
            rec.sensors.append(Sensor(255, 155, float(getLitlIndian(m, pos, w)), 0));
            break;
        case 83:
            rec.sensors.append(Sensor(255, 156, float(getLitlIndian(m, pos, w)), 0));
            break;
        default:
            pos += w; // fields the receiver does not use
            break;
        }
    }
    rec.sensors.append(Sensor(255, 15, 0, 0));
    rec.sensors.append(Sensor(255, 49, 0, 0));
    return layout.gapField == 0;
}

// ---------------------------------------------------------------------------------------------
// Stream

void S2115Decoder::panel(const DecodeEnv& env, DecodeOutput& out, const QString& text) const
{
    if (env.inputData)
        out.display.append(OutDisplay{text, QByteArray(), QColor(Qt::blue)});
}

QString S2115Decoder::receivedText(const ConnectionState& conn) const
{
    return QCoreApplication::translate("S2115Inlet", "Received data from %1:%2")
        .arg(conn.peerAddress.toString())
        .arg(conn.peerPort);
}

void S2115Decoder::decode(ConnectionState& base, const DecodeEnv& env, DecodeOutput& out)
{
    S2115Connection& conn = static_cast<S2115Connection&>(base);
    QByteArray& buf = conn.buffer;
    const int n = buf.size();
    if (n == 0)
        return;
    if (env.inputData)
        out.display.append(OutDisplay{receivedText(conn), buf, QColor(Qt::blue)});

    const char* d = buf.constData();
    int pos = 0;
    while (pos < n) {
        const int avail = n - pos;
        if (d[pos] == '@') {
            if (avail < 4) {
                if (std::memcmp(d + pos, "@NTC", size_t(avail)) == 0)
                    break; // may still become a header
                ++pos;
                continue;
            }
            if (std::memcmp(d + pos, "@NTC", 4) != 0) {
                ++pos;
                continue;
            }
            if (avail < HeaderSize)
                break;
            const int total = HeaderSize + le16(d + pos + 12);
            if (avail < total)
                break; // the body is on its way
            handlePacket(buf.mid(pos, total), conn, env, out);
            pos += total;
            continue;
        }
        if (d[pos] == '~') {
            if (avail < 2)
                break;
            const char letter = d[pos + 1];
            if (letter == 'A' || letter == 'T' || letter == 'C' || letter == 'E') {
                const int used = handleFlex(d + pos, avail, conn, env, out);
                if (used == 0)
                    break;
                pos += used;
                continue;
            }
            ++pos;
            continue;
        }
        // Noise between messages: on to the next byte that may start one.
        int next = pos + 1;
        while (next < n && d[next] != '@' && d[next] != '~')
            ++next;
        out.detail(env, QStringLiteral("NTCB: %1 bytes outside any packet skipped").arg(next - pos));
        pos = next;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void S2115Decoder::handlePacket(const QByteArray& packet, S2115Connection& conn, const DecodeEnv& env,
                                DecodeOutput& out)
{
    // First the sender id, then the device this connection already carries, then the number
    // after "*>S:".
    const QByteArray idKey = IntToAscii(le32(packet.constData() + 8));
    if (env.inputData)
        panel(env, out, QStringLiteral("Id from message:") + QString::fromLatin1(idKey.toHex()));
    S2115Obj* dev = idKey.isEmpty() ? nullptr : devices.find(idKey);
    if (!dev && conn.device) {
        dev = static_cast<S2115Obj*>(conn.device);
        if (env.inputData)
            panel(env, out, QStringLiteral("id in buffer:") + QString::fromLatin1(dev->modem.toHex()));
    }
    if (!dev) {
        const int at = packet.indexOf("*>S:");
        const QByteArray imei = at >= 0 ? packet.mid(at + 4, 15) : packet.mid(3, 15);
        if (env.inputData)
            panel(env, out, QStringLiteral("Id from imei:") + QString::fromLatin1(imei.toHex()));
        dev = devices.find(imei);
        if (!dev) {
            panel(env, out, QStringLiteral(":("));
            return;
        }
    }
    panel(env, out, QStringLiteral("Id id found!"));
    out.bind(conn, *dev);

    const char* body = packet.constData() + HeaderSize;
    const int bodySize = packet.size() - HeaderSize;
    auto tag = [body, bodySize](const char* t) {
        const int len = int(std::strlen(t));
        return bodySize >= len && std::memcmp(body, t, size_t(len)) == 0;
    };
    if (tag("*>S:")) {
        panel(env, out, QStringLiteral("HandShake/ Need to answer"));
        conn.handshake = true;
        out.answer(ntcbAnswer(packet, QByteArrayLiteral("*<S")));
    } else if (tag("*>FLEX")) {
        handleNegotiation(packet, *dev, conn, env, out);
    } else if (tag("*>T")) {
        handleF5One(packet, *dev, conn, env, out);
    } else if (tag("*>A")) {
        handleF5Array(packet, *dev, conn, env, out);
    }
    if (env.logLevel > 1)
        out.detail(env, receivedText(conn));
}

void S2115Decoder::handleF5One(const QByteArray& packet, S2115Obj& dev, S2115Connection& conn, const DecodeEnv& env,
                               DecodeOutput& out)
{
    constexpr int At = HeaderSize + 3; // after "*>T"
    if (packet.size() - At < F5MinSize) {
        out.warn(QStringLiteral("Object %1: NTCB record of %2 bytes too short: not decoded, not acknowledged")
                     .arg(dev.objectId)
                     .arg(packet.size() - At));
        return;
    }
    MobData rec = dev.lastState;
    rec.sensors.clear();
    ParseF5(rec, packet.constData() + At, packet.size() - At, dev.objectId);
    rec.sensors.append(Sensor(255, -1, float(dev.recordCount), 0));
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    if (out.addRecord(dev, std::move(rec), QByteArray(), RecordMessage::KindLive, env, DecodeOutput::UpdateLastState))
        dev.lastRecordTime = quint32(out.records.last().message.record.time_unix);
    out.bind(conn, dev);
    out.answer(ntcbAnswer(packet, QByteArrayLiteral("*<T") + packet.mid(20, 4)));
}

void S2115Decoder::handleF5Array(const QByteArray& packet, S2115Obj& dev, S2115Connection& conn,
                                 const DecodeEnv& env, DecodeOutput& out)
{
    constexpr int CountAt = HeaderSize + 3;
    constexpr int RecordsAt = CountAt + 1;
    if (packet.size() <= CountAt) {
        out.warn(QStringLiteral("Object %1: NTCB array without a count: not acknowledged").arg(dev.objectId));
        return;
    }
    const int count = uchar(packet.at(CountAt));
    if (packet.size() < RecordsAt + count * F5RecordSize) {
        // Acknowledging would make the device delete records nobody has seen.
        out.warn(QStringLiteral("Object %1: NTCB array of %2 records holds only %3 bytes: not decoded, not acknowledged")
                     .arg(dev.objectId)
                     .arg(count)
                     .arg(packet.size() - RecordsAt));
        return;
    }
    MobData rec = dev.lastState;
    for (int i = 0; i < count; ++i) {
        rec.sensors.clear();
        ParseF5(rec, packet.constData() + RecordsAt + i * F5RecordSize, F5RecordSize, dev.objectId);
        quint32 t = quint32(rec.time_unix);
        if (rec.time_unix > 0 && t > env.now)
            t = env.now; // sent as now, so judged as now
        const bool live = rec.time_unix > 0 && dev.lastRecordTime < t;
        if (live)
            dev.lastRecordTime = t;
        MobData one = rec;
        one.sensors.append(Sensor(255, -1, float(dev.recordCount), 0));
        one.sensors.append(Sensor(255, 54, live ? 1.0f : 4.0f, 0));
        out.addRecord(dev, std::move(one), QByteArray(), live ? RecordMessage::KindLive : RecordMessage::KindStored, env,
                      DecodeOutput::UpdateLastState);
        out.bind(conn, dev);
    }
    QByteArray body = QByteArrayLiteral("*<A");
    body.append(char(count));
    out.answer(ntcbAnswer(packet, body));
}

void S2115Decoder::handleNegotiation(const QByteArray& packet, S2115Obj& dev, S2115Connection& conn,
                                     const DecodeEnv& env, DecodeOutput& out)
{
    if (packet.size() < 35) {
        out.warn(QStringLiteral("Object %1: FLEX negotiation of %2 bytes too short: not answered")
                     .arg(dev.objectId)
                     .arg(packet.size()));
        return;
    }
    const uchar* p = reinterpret_cast<const uchar*>(packet.constData());
    const quint8 protocol = p[22];
    const quint8 version = p[23];
    const quint8 structure = p[24];
    if (structure == 20 && packet.size() < 42) {
        out.warn(QStringLiteral("Object %1: FLEX negotiation of %2 bytes without its whole field set: not answered")
                     .arg(dev.objectId)
                     .arg(packet.size()));
        return;
    }
    FlexMask mask{};
    for (int i = 0; i < 9; ++i)
        mask[size_t(i)] = p[26 + i];
    if (structure == 20) {
        for (int i = 9; i < 16; ++i)
            mask[size_t(i)] = p[26 + i];
    }
    dev.flexMask = mask;
    conn.negotiated = true;
    conn.protocol = protocol;
    conn.protocolVersion = version;
    conn.structureVersion = structure;
    conn.layout = FlexLayout::fromMask(mask);
    if (conn.layout.gapField != 0) {
        out.warn(QStringLiteral("Object %1: FLEX field %2 has no known width: its records are read only up to it")
                     .arg(dev.objectId)
                     .arg(conn.layout.gapField));
    }

    // Whatever the protocol byte, the record continues the device's own state.
    MobData rec = dev.lastState;
    rec.sensors.clear();
    rec.sensors.append(Sensor(255, -1, float(dev.recordCount), 0));
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    out.addRecord(dev, std::move(rec), QByteArray(), RecordMessage::KindLive, env, DecodeOutput::UpdateLastState);
    out.bind(conn, dev);

    QByteArray body = QByteArrayLiteral("*<FLEX");
    body.append(char(protocol));
    body.append(char(version));
    body.append(char(structure));
    out.answer(ntcbAnswer(packet, body));
}

int S2115Decoder::handleFlex(const char* d, int avail, S2115Connection& conn, const DecodeEnv& env, DecodeOutput& out)
{
    const char letter = d[1];
    S2115Obj* dev = static_cast<S2115Obj*>(conn.device);
    if (!dev) {
        // Nothing tells where a message of an unknown field set ends: the read goes.
        out.detail(env, QStringLiteral("FLEX message on a connection of no known device: %1 bytes dropped").arg(avail));
        return avail;
    }
    if (letter == 'E') {
        qCDebug(lcS2115, "E");
        return avail; // not decoded; its length is not known
    }
    const FlexLayout& layout = layoutFor(conn);
    if (!layout.known) {
        out.warn(QStringLiteral("Object %1: FLEX message before any field set was negotiated: %2 bytes dropped, not acknowledged")
                     .arg(dev->objectId)
                     .arg(avail));
        return avail;
    }
    const int head = letter == 'A' ? 3 : letter == 'T' ? 6 : 2;
    if (avail < head)
        return 0;
    const int count = letter == 'A' ? uchar(d[2]) : 1;
    int total = head + count * layout.recordSize + 1;
    const bool gap = layout.gapField != 0 && count > 0;
    if (gap) {
        // The records' length is not known: what is read is all there is.
        total = avail;
    } else if (avail < total) {
        return 0;
    }
    // A copy of its own: the live view keeps it after the receive buffer has moved on.
    const QByteArray message(d, total);
    qCDebug(lcS2115, "%c", letter);

    if (gap && count > 1) {
        out.warn(QStringLiteral("Object %1: FLEX array with field %2 of no known width: %3 records not decoded, not acknowledged")
                     .arg(dev->objectId)
                     .arg(layout.gapField)
                     .arg(count));
        return total;
    }
    if (gap) {
        out.warn(QStringLiteral("Object %1: FLEX field %2 has no known width: record decoded up to it")
                     .arg(dev->objectId)
                     .arg(layout.gapField));
    }

    const quint32 countBefore = dev->recordCount;
    MobData rec = dev->lastState;
    int pos = head;
    for (int i = 0; i < count; ++i) {
        rec.sensors.clear();
        rec.sensors.append(Sensor(255, 54, 1.0f, 0));
        ParseFlex(rec, message, dev->objectId, layout, pos);
        qint8 kind = RecordMessage::KindLive;
        if (letter == 'A') {
            const float second = rec.sensors.size() > 1 ? rec.sensors.at(1).value : 0.0f;
            kind = second != 0.0f || std::isnan(second) ? RecordMessage::KindStored : RecordMessage::KindLive;
        }
        out.addRecord(*dev, rec, QByteArray(), kind, env, DecodeOutput::UpdateLastState);
    }
    // One count per message, however many records it held.
    dev->recordCount = countBefore + 1;
    out.bind(conn, *dev);
    if (env.inputData || env.logLevel > 1)
        out.show(env, receivedText(conn), message);

    QByteArray answer(d, letter == 'C' ? 2 : head);
    answer.append(char(crc8_flex(answer)));
    out.answer(answer);
    return total;
}
