/*
 * Turns a record into one packet: a little-endian body size, then the zero-closed identifier,
 * big-endian time and flags, a position block, a power block and further blocks for some sensor
 * types. packet puts it together from small writers that append to the byte array they are given.
 * Protocol feeds it the identifier from the queued record and, on the way back, counts the
 * confirmation bytes.
 */
#include "servers/WialonRelay/wialonpacket.h"

#include <QtEndian>

#include <cstring>

namespace wialonrelay {
namespace {

void be32(QByteArray& out, quint32 v)
{
    char b[4];
    qToBigEndian<quint32>(v, b);
    out.append(b, 4);
}

void be16(QByteArray& out, quint16 v)
{
    char b[2];
    qToBigEndian<quint16>(v, b);
    out.append(b, 2);
}

void leDouble(QByteArray& out, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToLittleEndian<quint64>(bits, b);
    out.append(b, 8);
}

// size counts what follows the size field: attribute, type, the name with its closing zero, and
// the data. For "pwr_ext" that is 2 + 8 + 8 = 18.
void blockHead(QByteArray& out, quint32 size, char attribute, char dataType, const char* name)
{
    out.append(char(0x0B)).append(char(0xBB));
    be32(out, size);
    out.append(attribute).append(dataType);
    out.append(name, int(std::strlen(name)) + 1);
}

// The float truncated toward zero, its low 32 bits.
quint32 asInt(float v)
{
    // NaN is unequal to itself, and casting it to an integer is undefined, so it becomes 0.
    if (!(v == v))
        return 0;
    const double d = double(v);
    // qint64 ends near 9.22e18 and a cast from beyond it is undefined, so such values give 0 as
    // well.
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    // Through qint64 a negative value keeps its two's complement bits: -1.5 becomes -1 and goes
    // out as ff ff ff ff.
    return quint32(qint64(d));
}

void doubleBlock(QByteArray& out, const char* name, float value)
{
    blockHead(out, quint32(2 + std::strlen(name) + 1 + 8), 0, 4, name);
    leDouble(out, double(value));
}

void intBlock(QByteArray& out, const char* name, float value)
{
    blockHead(out, quint32(2 + std::strlen(name) + 1 + 4), 0, 3, name);
    be32(out, asInt(value));
}

} // namespace

QByteArray packet(const MobData& r, const QByteArray& identifier)
{
    float altitude = 0;
    bool alarm = false;
    float satellites = 4;
    bool haveSatellites = false;
    float power = 0;
    QByteArray extra;
    // Where a type sets a variable, its last entry wins; types that write to extra add a block per
    // entry, in list order.
    for (const Sensor& s : r.sensors) {
        switch (s.type) {
        case 5: altitude = s.value; break;
        case 15: alarm = s.value != 0; break;
        case 21:
            satellites = s.value;
            haveSatellites = true;
            break;
        case 65: power = s.value; break;
        case 64: doubleBlock(extra, "pwr_int", s.value); break;
        case 66: intBlock(extra, "pwr_int_state", s.value); break;
        case 145: intBlock(extra, "in1", s.value); break;
        case 150:
            if (s.status == 0)
                intBlock(extra, "rs485fuel_level1", s.value);
            break;
        case 151:
            if (s.status == 0)
                intBlock(extra, "rs485fuel_level2", s.value);
            break;
        default: break;
        }
    }
    QByteArray body;
    body.reserve(identifier.size() + 1 + 8 + 45 + 24 + extra.size());
    body.append(identifier).append('\0');
    be32(body, quint32(r.time_unix));
    be32(body, alarm ? 0x13 : 3);
    // 39 is 2 for attribute and type, 8 for the name with its zero, 24 for three doubles, 2 each
    // for speed and course, and 1 for satellites.
    blockHead(body, 39, 1, 2, "posinfo");
    // Western and southern positions are negative degrees, as the protocol's doubles carry them.
    leDouble(body, double(r.sens_1) / 10000000.0);
    leDouble(body, double(r.sens_2) / 10000000.0);
    leDouble(body, double(altitude));
    be16(body, quint16(r.sens_3));
    be16(body, quint16(r.sens_4));
    body.append(char(haveSatellites ? quint8(asInt(satellites)) : 4));
    doubleBlock(body, "pwr_ext", power);
    body.append(extra);

    QByteArray out;
    out.reserve(4 + body.size());
    char size[4];
    qToLittleEndian<quint32>(quint32(body.size()), size);
    out.append(size, 4);
    out.append(body);
    return out;
}

QByteArray Protocol::encode(const RecordMessage& record, quint32& key)
{
    key = 0;
    return packet(record.record, record.packet);
}

void Protocol::parse(QByteArray& buffer, RelayAnswers& out)
{
    // A confirmation is a single byte, so none can be split between two reads and the buffer can
    // be emptied whole.
    for (char c : qAsConst(buffer)) {
        if (c == 0x11)
            ++out.inOrder;
    }
    buffer.clear();
}

} // namespace wialonrelay
