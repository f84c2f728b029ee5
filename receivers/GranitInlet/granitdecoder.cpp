#include "receivers/GranitInlet/granitdecoder.h"

#include "common/tutils.h"
#include "receivers/skeleton/devicecommand.h"
#include "receivers/skeleton/textfields.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("GranitInlet", text);
}

const char Live[] = "+RRCB~";
const char Archive[] = "+DDAT~";
const char Config[] = "+PRIP:";

quint16 le16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

// The message as the log shows it: up to the first zero byte.
QString asText(const QByteArray& m)
{
    const int zero = m.indexOf('\0');
    return QString::fromLatin1(zero >= 0 ? m.left(zero) : m);
}

// Could the bytes at p (n of them, fewer than six) still become a message start?
bool startsMarker(const char* p, int n)
{
    return std::memcmp(p, Live, size_t(n)) == 0 || std::memcmp(p, Archive, size_t(n)) == 0
        || std::memcmp(p, Config, size_t(n)) == 0;
}

quint8 xorSum(const char* d, int n)
{
    quint8 x = 0;
    for (int i = 0; i < n; ++i)
        x ^= quint8(d[i]);
    return x;
}

float scaled(int v)
{
    return float(v) * 40.0f * (1.0f / 1024.0f);
}

} // namespace

float GranitDecoder::voltage(int a)
{
    // A x 40 / 1024 rounded to tenths, halves up: A x 25 / 64 tenths, exact in a double.
    const double tenths = std::floor(double(a) * 25.0 / 64.0 + 0.5);
    return float(tenths / 10.0);
}

const QByteArray GranitDecoder::ConfigRequest = QByteArrayLiteral("BB+PRIP?\r\n");

QByteArray GranitDecoder::checksumText(const char* d, int n)
{
    const quint8 x = xorSum(d, n);
    static const char digits[] = "0123456789ABCDEF";
    const char out[2] = {digits[x >> 4], digits[x & 15]};
    return QByteArray(out, 2);
}

int GranitDecoder::checksumField(const char* d)
{
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        const int h = TUtils::hexDigit(d[i]);
        if (h >= 0)
            v = v * 16 + h;
    }
    return v;
}

QByteArray GranitDecoder::configText(const QByteArray& host, quint16 port, quint16 timeout)
{
    return "BB+PRIP=" + host + ',' + QByteArray::number(port) + ',' + QByteArray::number(timeout) + "\r\n";
}

bool GranitDecoder::ParseBlock(const char* b, MobData& record)
{
    for (int i = 0; i + 2 < BlockSize; ++i) {
        if (uchar(b[i]) == 0xFE && uchar(b[i + 1]) == 0xFE && uchar(b[i + 2]) == 0xFE)
            return false;
    }
    const uchar flags = uchar(b[0]);
    const int sign = (flags & 0x01) ? -1 : 1;
    // Degrees x 10,000,000 plus minutes x 100,000; the byte of degrees can reach past the globe.
    const qint64 rawX = qint64(uchar(b[2])) * 10000000 + qint64(le16(b + 4)) * 100;
    const qint64 rawY = qint64(uchar(b[3])) * 10000000 + qint64(le16(b + 6)) * 100;
    const bool fits = rawX <= 1810000000 && rawY <= 910000000;
    const qint64 x = fits ? TUtils::ConvertCoordinates(sign * int(rawX)) : 0;
    const qint64 y = fits ? TUtils::ConvertCoordinates(sign * int(rawY)) : 0;
    // A position beyond the globe is none: the record keeps the last known one.
    const bool onGlobe = x >= -1800000000 && x <= 1800000000 && y >= -900000000 && y <= 900000000;
    record.sens_1 = onGlobe ? int(x) : 0;
    record.sens_2 = onGlobe ? int(y) : 0;
    record.sens_3 = int(double(uchar(b[8])) * 1.82);
    const int course = int(uchar(b[9])) + ((flags & 0x40) ? 256 : 0);
    record.sens_4 = course <= 360 ? course : 0;

    const uchar high = uchar(b[16]);
    const int a = int(uchar(b[12])) | ((high & 0x03) << 8);
    const int bv = int(uchar(b[14])) | (((high >> 4) & 0x03) << 8);
    const int c = int(uchar(b[15])) | (((high >> 6) & 0x03) << 8);
    const float v = voltage(a);
    const float button = scaled(bv);
    const bool fix = (flags & 0x80) != 0;
    const bool low = v < 8.0f;
    const bool empty = v < 3.7f;
    const bool pressed = button > 1.0f;
    record.sensors.append(Sensor(255, 13, fix ? 1.0f : 0.0f, fix ? 0 : 15));
    record.sensors.append(Sensor(255, 65, v, low ? 15 : 0));
    record.sensors.append(Sensor(255, 66, empty ? 1.0f : 0.0f, empty ? 15 : 0));
    record.sensors.append(Sensor(255, 76, button, pressed ? 15 : 0));
    record.sensors.append(Sensor(255, 145, scaled(c) > 8.0f ? 1.0f : 0.0f, 0));
    const bool alarm = low || pressed;
    record.sensors.append(Sensor(255, 15, alarm ? 1.0f : 0.0f, alarm ? 15 : 0));
    return true;
}

void GranitDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const int n = buf.size();
    const char* d = buf.constData();
    int pos = 0;
    while (pos < n) {
        if (d[pos] != '+') {
            const void* plus = std::memchr(d + pos, '+', size_t(n - pos));
            pos = plus ? int(static_cast<const char*>(plus) - d) : n;
            continue;
        }
        const int left = n - pos;
        if (left < 6) {
            if (startsMarker(d + pos, left))
                break;
            ++pos;
            continue;
        }
        if (std::memcmp(d + pos, Live, 6) == 0) {
            if (left < LiveSize)
                break;
            const QByteArray m = buf.mid(pos, LiveSize);
            if (le16(m.constData() + 6) != LiveLength) {
                if (env.logLevel > 1)
                    out.detail(env, QStringLiteral("Length not 26: ") + asText(m));
                ++pos; // not a message: look for the next start
                continue;
            }
            // A cut message runs into the next one: resynchronise at the next start inside it.
            pos += handleLive(conn, m, env, out) ? LiveSize : 1;
        } else if (std::memcmp(d + pos, Archive, 6) == 0) {
            if (left < ArchiveSize)
                break;
            const QByteArray m = buf.mid(pos, ArchiveSize);
            if (le16(m.constData() + 6) != ArchiveLength) {
                if (env.logLevel > 1)
                    out.detail(env, QStringLiteral("Length not 132: ") + asText(m));
                ++pos;
                continue;
            }
            pos += handleArchive(conn, m, env, out) ? ArchiveSize : 1;
        } else if (std::memcmp(d + pos, Config, 6) == 0) {
            // The answer is one line; a following message may start right after it.
            int end = pos + 6;
            while (end < n && d[end] != '\r' && d[end] != '\n' && d[end] != '+')
                ++end;
            if (end == n && end - pos < MaxAnswer)
                break;
            handleConfig(conn, buf.mid(pos, end - pos), env, out);
            pos = end;
        } else {
            ++pos;
        }
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void GranitDecoder::bindDevice(ConnectionState& conn, GranitObj& dev, DecodeOutput& out, bool& askConfig)
{
    askConfig = conn.device != &dev && (dev.pendingAddress || dev.pendingTimeout);
    out.bind(conn, dev);
}

bool GranitDecoder::checked(const QByteArray& m, int sumAt, const DecodeEnv& env, DecodeOutput& out)
{
    if (checksumField(m.constData() + sumAt + 1) == xorSum(m.constData(), sumAt))
        return true;
    if (env.logLevel > 0)
        out.log.append(QStringLiteral("CRC incorrect. Modem: %1").arg(le16(m.constData() + 8)));
    return false;
}

bool GranitDecoder::handleLive(ConnectionState& conn, const QByteArray& m, const DecodeEnv& env, DecodeOutput& out)
{
    const char* d = m.constData();
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), m);
    if (!checked(m, 34, env, out))
        return false;
    const quint16 modem = le16(d + 8);
    GranitObj* dev = devices.find(modem);
    if (!dev) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("Realtime message from device with modem %1 ignored").arg(modem));
        return true;
    }
    if (env.logLevel > 1)
        out.detail(env, QStringLiteral("Realtime message from device with modem %1. Key: %2").arg(modem).arg(dev->objectId));
    MobData record;
    record.id = dev->objectId;
    record.time_unix = qFromLittleEndian<qint32>(d + 10);
    const quint32 count = dev->liveCount++;
    if (ParseBlock(d + 14, record)) {
        record.sensors.append(Sensor(255, 0, float(count), 0));
        record.sensors.append(Sensor(255, 54, 1.0f, 0));
        record.sensors.append(Sensor(255, 49, 0.0f, 0));
        if (record.sens_1 == 0 && record.sens_2 == 0) {
            record.sens_1 = dev->lastState.sens_1;
            record.sens_2 = dev->lastState.sens_2;
        }
        // Only a record built from a position becomes the last state.
        out.addRecord(*dev, std::move(record), m, RecordMessage::KindLive, env, DecodeOutput::UpdateLastState);
    }
    bool askConfig = false;
    bindDevice(conn, *dev, out, askConfig);
    const QByteArray ack = QByteArrayLiteral("BB+UGRC~") + QByteArray("\x06\x00", 2) + m.mid(10, 4) + m.mid(8, 2) + '*';
    out.answer(ack + checksumText(ack.constData(), 16) + "\r\n");
    if (askConfig)
        out.answer(ConfigRequest);
    return true;
}

bool GranitDecoder::handleArchive(ConnectionState& conn, const QByteArray& m, const DecodeEnv& env, DecodeOutput& out)
{
    const char* d = m.constData();
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), m);
    if (!checked(m, 140, env, out))
        return false;
    const quint16 modem = le16(d + 8);
    GranitObj* dev = devices.find(modem);
    if (!dev) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("Archive message from device with modem %1 ignored").arg(modem));
        return true;
    }
    if (env.logLevel > 1)
        out.detail(env, QStringLiteral("Archive message from device with modem %1. Key: %2").arg(modem).arg(dev->objectId));
    const qint64 base = qFromLittleEndian<qint32>(d + 14);
    const quint16 interval = le16(d + 138);
    if (interval != NoInterval) {
        for (int k = 1; k <= 6; ++k) {
            MobData record;
            record.id = dev->objectId;
            if (!ParseBlock(d + 18 + (k - 1) * BlockSize, record) || (record.sens_1 == 0 && record.sens_2 == 0))
                continue;
            // Block k was taken k intervals after the base time, whether or not those before it are.
            const qint64 t = base + qint64(k) * interval;
            record.time_unix = t > 0 && t <= 0x7FFFFFFF ? int(t) : -1;
            record.sensors.append(Sensor(255, 54, 4.0f, 0));
            record.sensors.append(Sensor(255, 49, 3.0f, 0));
            // Stored positions leave the live last state alone.
            out.addRecord(*dev, std::move(record), m, RecordMessage::KindStored, env, 0);
        }
    }
    bool askConfig = false;
    bindDevice(conn, *dev, out, askConfig);
    const QByteArray ack = QByteArrayLiteral("BB+ARCF~") + QByteArray("\x04\x00", 2) + m.mid(12, 2) + m.mid(8, 2) + '*';
    out.answer(ack + checksumText(ack.constData(), 14) + "\r\n");
    if (askConfig)
        out.answer(ConfigRequest);
    return true;
}

void GranitDecoder::handleConfig(ConnectionState& conn, const QByteArray& text, const DecodeEnv& env, DecodeOutput& out)
{
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), text);
    GranitObj* dev = static_cast<GranitObj*>(conn.device);
    if (!dev || (!dev->pendingAddress && !dev->pendingTimeout))
        return;
    const QByteArray body = text.mid(7).trimmed();
    const TextFields f(body.constData(), body.size(), ',');
    QByteArray host = dev->newHost;
    quint16 port = dev->newPort;
    quint16 timeout = dev->newTimeout;
    qint64 v = 0;
    bool ok = f.count >= 4;
    if (ok && !dev->pendingAddress) {
        ok = hostParameter(f.raw(1), host) && textInteger(f.at(2), f.size(2), v) && v >= 0 && v <= 65535;
        port = quint16(v);
    }
    if (ok && !dev->pendingTimeout) {
        ok = textInteger(f.at(3), f.size(3), v) && v >= 0 && v <= 65535;
        timeout = quint16(v);
    }
    if (!ok) {
        // Sending a value the answer did not give would move the device somewhere unknown.
        out.warn(QStringLiteral("Configuration answer of object %1 not readable (\"%2\"): the change waits")
                     .arg(dev->objectId)
                     .arg(asText(text)));
        return;
    }
    const QByteArray config = configText(host, port, timeout);
    out.answer(config);
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Send data to %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), config);
    dev->pendingAddress = false;
    dev->pendingTimeout = false;
}
