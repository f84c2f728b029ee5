#include "receivers/CuberInlet/cuberdecoder.h"

#include "receivers/skeleton/bytehelpers.h"

#include <QCoreApplication>

#include <cstring>

namespace {

constexpr uchar Marker0 = 0xAF;
constexpr uchar Marker1 = 0xFF;

uchar rotl8(uchar v, int k)
{
    return uchar((v << k) | (v >> (8 - k)));
}

// A date or time byte: two decimal digits; a byte with a digit above 9 reads as 0.
int dateByte(uchar b)
{
    const int high = b >> 4;
    const int low = b & 0x0F;
    return high <= 9 && low <= 9 ? high * 10 + low : 0;
}

// Minutes x 10,000 (three packed bytes) to 1e-7 degree.
quint64 minuteUnits(const uchar* p)
{
    const quint64 m = quint64(HexToDec(p[0])) * 10000 + quint64(HexToDec(p[1])) * 100 + quint64(HexToDec(p[2]));
    return m * 100000000ull / 6000000ull;
}

} // namespace

uchar CuberDecoder::calc_crc(const uchar* h)
{
    const int b3 = h[3];
    const int b4 = h[4];
    const int b5 = h[5];
    const int b6 = h[6];
    const int e = rotl8(h[2], 4) + rotl8(uchar(b3), 3) + rotl8(uchar(b4), 2);
    const bool odd4 = (b4 & 1) != 0;
    if (e == 259 && odd4 && b5 == 0)
        return uchar(b6);
    int s = e + rotl8(uchar(b5), 1);
    if (e == 259 && odd4)
        s -= 4;
    s = (s % 256) + (s / 256);
    s = s + (s / 256);
    if (s == 2 && (b5 & 1)) {
        if (b5 != 1 || (b4 & 1) != (b3 >> 7))
            s -= 2;
    }
    return uchar((s + b6) % 256);
}

uchar CuberDecoder::calc_crc(const QByteArray& head)
{
    if (head.size() < 7)
        return 0;
    return calc_crc(reinterpret_cast<const uchar*>(head.constData()));
}

quint64 CuberDecoder::DecToInt(const QByteArray& bytes)
{
    quint64 n = 0;
    for (const char c : bytes) {
        const uchar b = uchar(c);
        n = n * 100 + 10 * (b >> 4) + (b & 0x0F);
    }
    return n;
}

QByteArray CuberDecoder::acknowledgement(const char* m)
{
    uchar a[9] = {Marker0, Marker1, 0x09, uchar(m[3]), uchar(m[4]), uchar(m[5]), 0x00, 0, 0xFA};
    a[7] = calc_crc(a);
    return QByteArray(reinterpret_cast<const char*>(a), 9);
}

QByteArray CuberDecoder::registrationReply()
{
    static const char reply[9] = {char(0xAF), char(0xFF), 0x09, 0x05, 0x00, 0x00, 0x00, char(0xB8), char(0xFA)};
    return QByteArray(reply, 9);
}

void CuberDecoder::ParseM2M(MobData* rec, const char* bytes, quint32 packetCount)
{
    const uchar* b = reinterpret_cast<const uchar*>(bytes);
    rec->sensors.clear();
    rec->time_unix = int(utcSeconds(2000 + dateByte(b[8]), dateByte(b[7]), dateByte(b[6]), dateByte(b[9]),
                                    dateByte(b[10]), dateByte(b[11])));
    const qint64 y = qint64(HexToDec(b[13])) * 10000000 + qint64(minuteUnits(b + 14));
    // Three digits of longitude degrees: byte 17 holds the hundreds, byte 18 tens and units.
    const qint64 x = qint64(HexToDec(b[17]) * 100 + HexToDec(b[18])) * 10000000 + qint64(minuteUnits(b + 19));
    bool valid = b[12] != 0;
    if (y > 900000000 || x > 1800000000) {
        // No place on earth: the digits are damaged.
        valid = false;
        rec->sens_1 = 0;
        rec->sens_2 = 0;
    } else {
        rec->sens_1 = int(x);
        rec->sens_2 = int(y);
    }
    rec->sensors.append(Sensor(255, -1, float(packetCount), 0));
    rec->sensors.append(Sensor(255, 54, 1.0f, 0));
    if (valid)
        rec->sensors.append(Sensor(255, 13, 1.0f, 0));
    else
        rec->sensors.append(Sensor(255, 13, 0, 15));
    rec->sens_3 = (HexToDec(b[23]) * 100 + HexToDec(b[24])) / 10;
    rec->sens_4 = (HexToDec(b[25]) * 100 + HexToDec(b[26])) / 10;
}

void CuberDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const int n = buf.size();
    const char* d = buf.constData();
    handled.clear();
    bool shown = false;
    int pos = 0;
    while (pos < n) {
        if (uchar(d[pos]) != Marker0) {
            const void* next = std::memchr(d + pos, Marker0, size_t(n - pos));
            const int to = next ? int(static_cast<const char*>(next) - d) : n;
            out.detail(env, QStringLiteral("Cuber: %1 bytes outside any message skipped").arg(to - pos));
            pos = to;
            continue;
        }
        const int avail = n - pos;
        if (avail < 2)
            break;
        if (uchar(d[pos + 1]) != Marker1) {
            ++pos;
            continue;
        }
        if (avail < 3)
            break;
        const int size = uchar(d[pos + 2]);
        if (size < MinMessageSize) {
            out.detail(env, QStringLiteral("Cuber message of type %1 is shorter than any message: skipped").arg(size));
            pos += 2;
            continue;
        }
        if (avail < size)
            break; // the rest of the message is on its way
        handleMessage(d + pos, size, conn, env, out, shown);
        pos += size;
    }
    if (pos > 0)
        buf.remove(0, pos);
    // After the read's records: every record of one read carries the same count.
    for (CuberObj* dev : qAsConst(handled)) {
        out.bind(conn, *dev);
        ++dev->packetCount;
    }
}

void CuberDecoder::handleMessage(const char* m, int size, ConnectionState& conn, const DecodeEnv& env,
                                 DecodeOutput& out, bool& shown)
{
    Q_UNUSED(size); // the type byte is the size: every layout below fits it
    const uchar type = uchar(m[2]);
    CuberObj* dev = nullptr;
    if (type == TypeRegistration) {
        const quint64 number = DecToInt(QByteArray::fromRawData(m + 12, 8));
        dev = number != 0 ? devices.find(number) : nullptr;
        if (!dev) {
            out.detail(env, QStringLiteral("Cuber registration of unknown device %1: ignored").arg(number));
            return;
        }
        out.bind(conn, *dev);
        out.answer(registrationReply());
    } else {
        dev = static_cast<CuberObj*>(conn.device);
        if (!dev) {
            out.detail(env, QStringLiteral("Cuber message of type %1 on a connection without registration: ignored").arg(type));
            return;
        }
        if (type == TypeData && (m[3] == 0x00 || uchar(m[3]) == 0x80)) {
            const bool live = m[3] == 0x00;
            if (!shown && (env.inputData || env.logLevel > 1)) {
                shown = true;
                out.show(env,
                         QCoreApplication::translate("CuberInlet", "Received data from %1:%2")
                             .arg(conn.peerAddress.toString())
                             .arg(conn.peerPort),
                         conn.buffer);
            }
            MobData rec;
            rec.id = dev->objectId;
            ParseM2M(&rec, m, dev->packetCount);
            out.addRecord(*dev, std::move(rec), QByteArray(), live ? RecordMessage::KindLive : RecordMessage::KindStored,
                          env, 0);
        }
        out.answer(acknowledgement(m));
    }
    if (!handled.contains(dev))
        handled.append(dev);
}
