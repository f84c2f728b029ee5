#include "receivers/Gos7707Inlet/gos7707decoder.h"

#include "common/tutils.h"
#include "receivers/skeleton/bytehelpers.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstring>

namespace {

constexpr uchar Marker = 0xF8;

bool lineEnd(uchar c)
{
    return c == Marker || c == '\r' || c == '\n';
}

// Seconds the record may lie behind the server clock and still count as live.
constexpr quint32 LiveWindow = 61;

} // namespace

void Gos7707Decoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const int n = buf.size();
    if (n == 0)
        return;
    if (env.inputData || env.logLevel > 1) {
        out.show(env,
                 QCoreApplication::translate("Gos7707Inlet", "Received data from %1:%2")
                     .arg(conn.peerAddress.toString())
                     .arg(conn.peerPort),
                 buf);
    }

    const char* d = buf.constData();
    int pos = 0;
    int keep = -1; // where the undecoded tail starts, when something waits for more bytes
    while (pos < n) {
        if (uchar(d[pos]) == Marker) {
            ++pos;
            continue;
        }
        // A piece: the bytes up to the next marker.
        if (d[pos] == '*') {
            const int avail = n - pos;
            if (avail < 3 && std::memcmp(d + pos, "*GS", size_t(avail)) == 0) {
                keep = pos; // may still become a "*GS" line
                break;
            }
            if (avail >= 3 && d[pos + 1] == 'G' && d[pos + 2] == 'S') {
                int end = pos + 3;
                while (end < n && !lineEnd(uchar(d[end])))
                    ++end;
                // The line counts with the byte that ends it, as a device's read held it.
                const int lineSize = end - pos + (end < n ? 1 : 0);
                if (end == n && lineSize < MinTextSize) {
                    keep = pos; // the line goes on in the next read
                    break;
                }
                handleText(d + pos, lineSize, conn, env, out);
                pos = end;
                continue;
            }
        }
        const bool framed = pos > 0 && uchar(d[pos - 1]) == Marker;
        if (!framed) {
            // Bytes outside any frame (line ends, noise): on to the next marker or text line.
            ++pos;
            while (pos < n && uchar(d[pos]) != Marker && d[pos] != '*')
                ++pos;
            continue;
        }
        const void* next = std::memchr(d + pos, Marker, size_t(n - pos));
        if (!next) {
            keep = pos - 1; // the frame is still open: keep it with its opening marker
            break;
        }
        const int end = int(static_cast<const char*>(next) - d);
        const QByteArray body = QByteArray::fromRawData(d + pos, end - pos);
        // Most messages hold no escape: read them where they lie.
        handleMessage(std::memchr(d + pos, 0x1B, size_t(end - pos)) ? From_F8F8(body) : body, conn, env, out);
        pos = end; // the closing marker may also open the next frame
    }
    if (keep < 0) {
        // A final marker may open a frame whose body is still on its way.
        keep = n > 0 && uchar(d[n - 1]) == Marker ? n - 1 : n;
    }
    if (keep > 0)
        buf.remove(0, keep);
}

void Gos7707Decoder::handleText(const char* text, int size, ConnectionState& conn, const DecodeEnv& env,
                                DecodeOutput& out)
{
    if (size < MinTextSize) {
        out.detail(env, QStringLiteral("GOS7707 text line of %1 bytes names no device: ignored").arg(size));
        return;
    }
    GOS7707Obj* dev = devices.find(QByteArray(text + 6, 10));
    if (!dev) {
        out.detail(env, QStringLiteral("GOS7707 text line of unknown device %1: ignored")
                            .arg(QString::fromLatin1(text + 6, 10)));
        return;
    }
    out.bind(conn, *dev);
}

void Gos7707Decoder::handleMessage(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env,
                                   DecodeOutput& out)
{
    const int n = message.size();
    if (n == 0)
        return;
    if (n < MinMessageSize) {
        // With a CRC starting at 0 short runs of zeros would pass the check.
        out.detail(env, QStringLiteral("GOS7707 message of %1 bytes too short: skipped").arg(n));
        return;
    }
    if (CRC_CCITT(message, true) != 0) {
        out.detail(env, QStringLiteral("GOS7707 message with a wrong CRC: skipped"));
        return;
    }
    const uchar* p = reinterpret_cast<const uchar*>(message.constData());
    if (p[0] != 1) {
        out.detail(env, QStringLiteral("GOS7707 message of type %1: skipped").arg(p[0]));
        return;
    }
    static const char digits[] = "0123456789abcdef";
    char text[10];
    for (int i = 0; i < 5; ++i) {
        text[2 * i] = digits[p[2 + i] >> 4];
        text[2 * i + 1] = digits[p[2 + i] & 0x0F];
    }
    const QByteArray key(text, 10);
    GOS7707Obj* dev = devices.find(key);
    if (!dev) {
        out.detail(env, QStringLiteral("GOS7707 message of unknown device %1: skipped").arg(QString::fromLatin1(key)));
        return;
    }

    MobData rec = dev->lastState;
    rec.sensors.clear();
    rec.sensors.reserve(8);
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    rec.sensors.append(Sensor(255, 49, 0, 0));

    float u = 0;
    float w = 0;
    bool power = false; // without tag 3 the power flag counts as clear
    const int end = n - 2; // the CRC
    int off = 7;
    while (off + 2 <= end) {
        const uchar tag = p[off];
        const int len = p[off + 1];
        if (off + 2 + len > end)
            break; // runs into the CRC: no more fields
        const uchar* v = p + off + 2;
        switch (tag) {
        case 1:
            if (len >= 14) {
                const quint32 word = qFromBigEndian<quint32>(v);
                rec.time_unix = word == 0 ? int(env.now) : int((quint64(word) + Epoch2000) % 0x80000000ull);
                const quint32 lat = qFromBigEndian<quint32>(v + 4);
                const quint32 lon = qFromBigEndian<quint32>(v + 8);
                rec.sens_2 = int(lat * 10u);
                rec.sens_1 = int(lon * 10u);
                const quint16 sc = qFromBigEndian<quint16>(v + 12);
                rec.sens_3 = sc & 0x1FFF;
                rec.sens_4 = (sc >> 13) * 45;
                rec.sensors.append(Sensor(255, 13, (word & 0x80000000u) ? 1.0f : 0.0f, 0));
            }
            break;
        case 2:
            if (len >= 4) {
                const quint32 word = qFromBigEndian<quint32>(v);
                rec.time_unix = word == 0 ? int(env.now) : int(word + Epoch2000);
                rec.sensors.append(Sensor(255, 13, 0, 1));
            }
            break;
        case 3:
            if (len >= 2)
                power = (v[1] & 0x01) != 0;
            break;
        case 4:
            if (len >= 4)
                rec.sensors.append(Sensor(255, 20, float(double(qFromBigEndian<quint32>(v)) / 1000.0), 0));
            break;
        case 5:
            if (len >= 4) {
                const int raw1 = qFromBigEndian<quint16>(v) & 0x0FFF;
                const int raw2 = qFromBigEndian<quint16>(v + 2) & 0x0FFF;
                u = float(raw1) * 110.0f / 4096.0f - 10.0f;
                w = float(raw2) * 180.0f / 4096.0f - 55.0f;
            }
            break;
        default:
            break;
        }
        off += len + 2;
    }

    if (!power) {
        rec.sensors.append(Sensor(255, 65, u + 0.6f, 0));
        rec.sensors.append(Sensor(255, 66, 0, 0));
    } else {
        rec.sensors.append(Sensor(255, 65, 0, 15));
        if (u > 6.2f)
            rec.sensors.append(Sensor(255, 66, 0, 0));
        else
            rec.sensors.append(Sensor(255, 66, 1.0f, 15));
    }
    if (w != 0)
        rec.sensors.append(Sensor(255, 67, w, 0));

    // A device clock ahead of ours is taken as now (the record is then live). A record without a
    // valid time is old by this measure and is dropped as stored data without a time.
    quint32 t = quint32(rec.time_unix);
    if (rec.time_unix > 0 && t > env.now)
        t = env.now;
    const qint8 kind = env.now - t < LiveWindow ? RecordMessage::KindLive : RecordMessage::KindStored;
    out.addRecord(*dev, std::move(rec), To_F8F8(message), kind, env);
    out.bind(conn, *dev);
}
