#include "receivers/Gos9601Inlet/gos9601decoder.h"

#include "receivers/skeleton/bytehelpers.h"

#include <QCoreApplication>
#include <cstring>

namespace {

constexpr int MaxFields = 24;

struct Fields
{
    int count = 0; // all fields, even beyond MaxFields
    int off[MaxFields];
    int len[MaxFields];

    const char* data = nullptr;

    bool is(int f, const char* text) const
    {
        const int n = int(std::strlen(text));
        return f < count && f < MaxFields && len[f] == n && std::memcmp(data + off[f], text, size_t(n)) == 0;
    }
    char first(int f) const { return f < count && f < MaxFields && len[f] > 0 ? data[off[f]] : '\0'; }
    // D(f, p, n): the digit group rule on n characters of field f from position p.
    int D(int f, int p, int n) const
    {
        if (f >= count || f >= MaxFields)
            return 0;
        return digitGroup(data + off[f], len[f], p, n);
    }
    // Byte k of AsciiToHex(field f), or -1 when the field has no such byte.
    int hexByte(int f, int k) const
    {
        if (f >= count || f >= MaxFields)
            return -1;
        const int p = k * 2;
        if (p >= len[f])
            return -1;
        int b = uchar(data[off[f] + p]) - 0x30;
        if (p + 1 < len[f])
            b = b * 16 + uchar(data[off[f] + p + 1]) - 0x30;
        return b & 0xFF;
    }
    int hexBytes(int f) const { return f < count && f < MaxFields ? (len[f] + 1) / 2 : 0; }
    QByteArray raw(int f) const
    {
        if (f >= count || f >= MaxFields)
            return QByteArray();
        return QByteArray::fromRawData(data + off[f], len[f]);
    }
};

void splitFields(const char* d, int n, Fields& f)
{
    f.data = d;
    f.count = 0;
    int start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || d[i] == ',') {
            if (f.count < MaxFields) {
                f.off[f.count] = start;
                f.len[f.count] = i - start;
            }
            ++f.count;
            start = i + 1;
        }
    }
}

// Time of day as "HHmmss".
QByteArray hhmmss(const QTime& t)
{
    char s[7];
    const int h = t.isValid() ? t.hour() : 0;
    const int m = t.isValid() ? t.minute() : 0;
    const int sec = t.isValid() ? t.second() : 0;
    s[0] = char('0' + h / 10);
    s[1] = char('0' + h % 10);
    s[2] = char('0' + m / 10);
    s[3] = char('0' + m % 10);
    s[4] = char('0' + sec / 10);
    s[5] = char('0' + sec % 10);
    s[6] = 0;
    return QByteArray(s, 6);
}

// The six fields TUtils::getDateTime reads (day, month, year - 2000, hour, minute, second),
// taken as UTC. -1 when they make no valid date and time.
int timeFromFields(const int v[6])
{
    return int(utcSeconds(2000 + v[2], v[1], v[0], v[3], v[4], v[5]));
}

// Minutes x 10,000 to 1e-7 degree, in unsigned 64-bit arithmetic as the devices' numbers are.
qint64 minutesToUnits(quint64 m)
{
    return qint64(m * 100000000ull / 6000000ull);
}

float counterSensor(int d0, int d1, int d2, int d3)
{
    const float sum = float(d0) * 1000000.0f + float(d1) * 10000.0f + float(d2) * 100.0f + float(d3);
    const float scaled = float(double(sum) * 0.51444);
    return scaled / 1000.0f;
}

int nib(const uchar* p, int k, int base)
{
    const uchar b = p[base + k / 2];
    return nibbleDec(k % 2 == 0 ? b >> 4 : b & 0x0F);
}

// Position, speed and course of the binary shapes; lon is the byte of the first longitude nibble.
void binaryPosition(const uchar* p, int lon, MobData& rec)
{
    const int deg = HexToDec(p[12]);
    const quint64 m = quint64(HexToDec(p[13])) * 10000 + quint64(HexToDec(p[14])) * 100 + quint64(HexToDec(p[15]));
    rec.sens_2 = int(qint64(deg) * 10000000 + minutesToUnits(m));

    const int ldeg = nib(p, 0, lon) * 100 + nib(p, 1, lon) * 10 + nib(p, 2, lon);
    const quint64 lm = quint64(nib(p, 3, lon) * 10 + nib(p, 4, lon)) * 10000
        + quint64(nib(p, 5, lon) * 1000 + nib(p, 6, lon) * 100 + nib(p, 7, lon) * 10 + nib(p, 8, lon));
    rec.sens_1 = int(qint64(ldeg) * 10000000 + minutesToUnits(lm));

    // Speed: the three nibbles after the longitude and its flags nibble; course the next three.
    const int s = lon + 5; // byte of the first speed nibble
    const int knots = nib(p, 0, s) * 100 + nib(p, 1, s) * 10 + nib(p, 2, s);
    rec.sens_3 = int(double(knots) * 1.85325);
    rec.sens_4 = nib(p, 3, s) * 100 + nib(p, 4, s) * 10 + nib(p, 5, s);
}

qint64 hexCount(const char* d, int n)
{
    bool ok = false;
    const qint64 v = QByteArray::fromRawData(d, n).toLongLong(&ok, 16);
    return ok ? v : 0;
}

} // namespace

QByteArray Gos9601Decoder::unescape(const QByteArray& frame)
{
    QByteArray out;
    out.reserve(frame.size());
    const int n = frame.size();
    const char* d = frame.constData();
    for (int i = 0; i < n; ++i) {
        const uchar b = uchar(d[i]);
        if (b == 0x1B && i + 1 < n) {
            const uchar c = uchar(d[i + 1]);
            switch (c) {
            case 0x65:
            case 0x00:
            case 0x3F:
            case 0x42:
            case 0x4B:
            case 0x31:
            case 0x43:
                out.append(char(c ^ 0x1B));
                ++i;
                continue;
            default:
                break;
            }
        }
        out.append(char(b));
    }
    return out;
}

void Gos9601Decoder::frequencySensor(int objectId, qint64 v, MobData& record) const
{
    if (v > 0) {
        qint8 status = 0;
        const auto it = calibration.constFind(objectId);
        const float value = it == calibration.constEnd() ? (status = 15, 0.0f)
                                                          : calibrate(it.value(), double(float(1000000.0 / double(v))), status);
        record.sensors.append(Sensor(255, 150, value, status));
    } else {
        record.sensors.append(Sensor(255, 150, 0, 15));
    }
}

void Gos9601Decoder::showReceived(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out, const QByteArray& bytes)
{
    if (!env.inputData && env.logLevel <= 1)
        return;
    const QString text = QCoreApplication::translate("Gos9601Inlet", "Received data from %1:%2")
                             .arg(conn.peerAddress.toString())
                             .arg(conn.peerPort);
    out.show(env, text, bytes);
}

void Gos9601Decoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const int n = buf.size();
    const char* d = buf.constData();
    bool answered = false; // S53/S17: at most one answer per read
    int pos = 0;
    while (pos < n) {
        const char c = d[pos];
        if (c == '*') {
            if (n - pos < 3) {
                if (std::memcmp(d + pos, "*HQ", size_t(n - pos)) == 0)
                    break; // may still become a report
                ++pos;
                continue;
            }
            if (d[pos + 1] != 'H' || d[pos + 2] != 'Q') {
                ++pos;
                continue;
            }
            const void* hash = std::memchr(d + pos + 3, '#', size_t(n - pos - 3));
            if (!hash)
                break; // the rest of the report is still on its way
            const int end = int(static_cast<const char*>(hash) - d);
            handleText(buf.mid(pos, end - pos + 1), conn, env, out);
            pos = end + 1;
            continue;
        }
        if (c == '$' || c == 'Y') {
            if (n - pos < BinaryRecordSize)
                break;
            handleBinary(buf.mid(pos, BinaryRecordSize), conn, env, out, answered);
            pos += BinaryRecordSize;
            continue;
        }
        if (c == '~') {
            // Inside a frame '~' and the bytes that start the other messages are escaped: the
            // first of them after this '~' either closes the frame or shows that it opened none.
            int end = pos + 1;
            while (end < n && d[end] != '~' && d[end] != '*' && d[end] != '$' && d[end] != 'Y')
                ++end;
            if (end == n)
                break; // the frame may still be on its way
            if (d[end] != '~') {
                out.detail(env, QStringLiteral("GOS9601: '~' without its frame, %1 bytes skipped").arg(end - pos));
                pos = end;
                continue;
            }
            if (end - pos + 1 < MinFrameSize) {
                // Too short for a frame: this '~' closed an earlier one; the next may open one.
                pos = end;
                continue;
            }
            handleFrame(buf.mid(pos, end - pos + 1), conn, env, out);
            pos = end + 1;
            continue;
        }
        ++pos; // line ends and other bytes between messages
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void Gos9601Decoder::handleText(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env,
                                DecodeOutput& out)
{
    Fields f;
    splitFields(message.constData(), message.size(), f);
    if (f.count <= 2)
        return;
    GOS9601Obj* dev = devices.find(f.raw(1));
    if (!dev)
        return;
    out.bind(conn, *dev);
    showReceived(conn, env, out, message);

    if (f.count == 5) {
        out.answer(QByteArrayLiteral("*HQ,000,D1,") + hhmmss(env.localTime) + ',' + QByteArray::number(dev->period)
                   + QByteArrayLiteral(",1,1#"));
        return;
    }
    if (f.count == 8 && f.is(2, "I5")) {
        const QList<QByteArray> parts = message.split(';');
        if (parts.size() < 5) {
            out.detail(env, QStringLiteral("I5 report of object %1 without a count: ignored").arg(dev->objectId));
            return;
        }
        bool ok = false;
        const qint64 count = parts.at(4).toLongLong(&ok, 16);
        MobData rec = dev->lastState;
        rec.sensors.clear();
        frequencySensor(dev->objectId, ok ? count * 8 : 0, rec);
        out.sensorsUpdate(rec);
        return;
    }
    if (f.count != 16 || !f.is(2, "V1"))
        return;

    MobData rec = dev->lastState;
    rec.sensors.clear();
    rec.sensors.reserve(9);

    int t[6];
    int k = 0;
    for (int b = 0; b < f.hexBytes(11) && k < 6; ++b)
        t[k++] = HexToDec(uchar(f.hexByte(11, b)));
    for (int b = 0; b < f.hexBytes(3) && k < 6; ++b)
        t[k++] = HexToDec(uchar(f.hexByte(3, b)));
    while (k < 6)
        t[k++] = 0;
    rec.time_unix = timeFromFields(t);

    if (f.is(4, "A")) {
        rec.sensors.append(Sensor(255, 13, 1.0f, 0));
        qint64 y = qint64(f.D(5, 0, 2)) * 10000000
            + minutesToUnits(quint64(f.D(5, 2, 2)) * 10000 + quint64(f.D(5, 5, 2)) * 100 + quint64(f.D(5, 7, 2)));
        // Three digits of degrees: the first is the hundreds.
        qint64 x = qint64(f.D(7, 0, 1)) * 1000000000 + qint64(f.D(7, 1, 2)) * 10000000
            + minutesToUnits(quint64(f.D(7, 3, 2)) * 10000 + quint64(f.D(7, 6, 2)) * 100 + quint64(f.D(7, 8, 2)));
        if (f.first(6) == 'S')
            y = -y;
        if (f.first(8) == 'W')
            x = -x;
        rec.sens_2 = int(y);
        rec.sens_1 = int(x);
        const quint32 r = quint32(f.D(9, 0, 2) * 1000 + f.D(9, 2, 1) * 100 + f.D(9, 4, 2));
        rec.sens_3 = int(quint32(double(r) * 1.85325) / 100u);
        rec.sens_4 = f.D(10, 0, 2) * 10 + f.D(10, 2, 1);
    }
    rec.sensors.append(
        Sensor(255, 20, counterSensor(f.D(14, 2, 2), f.D(14, 4, 2), f.D(14, 6, 2), f.D(14, 8, 2)), 0));

    const int s1 = f.hexByte(12, 2); // characters 4 and 5
    if (((s1 < 0 ? 0 : s1) & 0x20) == 0)
        rec.sensors.append(Sensor(255, 145, 1.0f, 0));
    const int s2 = f.hexByte(12, 3); // characters 6 and 7
    if (((s2 < 0 ? 0 : s2) & 0x16) != 0) {
        rec.sensors.append(Sensor(255, 76, 0, 0));
        rec.sensors.append(Sensor(255, 15, 0, 0));
    } else {
        rec.sensors.append(Sensor(255, 76, 1.0f, 31));
        rec.sensors.append(Sensor(255, 15, 1.0f, 15));
    }
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    rec.sensors.append(Sensor(255, 49, 0, 0));

    out.addRecord(*dev, std::move(rec), message, RecordMessage::KindLive, env);
    out.bind(conn, *dev);
    showReceived(conn, env, out, message);
}

void Gos9601Decoder::handleBinary(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env,
                                  DecodeOutput& out, bool& answered)
{
    const uchar* p = reinterpret_cast<const uchar*>(message.constData());
    const QByteArray key = message.mid(1, 5).toHex();
    GOS9601Obj* dev = devices.find(key);
    if (!dev)
        return;
    out.bind(conn, *dev);

    const bool live = p[0] == '$';
    // The device waits for S53 and then S17 after its first live records.
    if (live && dev->ackCountdown != 0 && !answered) {
        answered = true;
        QByteArray answer;
        if (dev->ackCountdown == 2)
            answer = QByteArrayLiteral("*HQ,") + key + QByteArrayLiteral(",S53,") + hhmmss(env.localTime) + QByteArrayLiteral(",0F#");
        else if (dev->ackCountdown == 1)
            answer = QByteArrayLiteral("*HQ,000,S17,") + hhmmss(env.localTime) + QByteArrayLiteral(",0,1,1#");
        if (!answer.isEmpty()) {
            out.answer(answer);
            --dev->ackCountdown;
            if (env.inputData) {
                out.show(env,
                         QCoreApplication::translate("Gos9601Inlet", "Send data to %1:%2")
                             .arg(conn.peerAddress.toString())
                             .arg(conn.peerPort),
                         answer, QColor(Qt::red));
            }
        }
    }

    MobData rec = dev->lastState;
    rec.sensors.clear();
    rec.sensors.reserve(11);
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    const int t[6] = {HexToDec(p[9]), HexToDec(p[10]), HexToDec(p[11]), HexToDec(p[6]), HexToDec(p[7]), HexToDec(p[8])};
    rec.time_unix = timeFromFields(t);
    if (p[21] & 0x02) {
        rec.sensors.append(Sensor(255, 13, 1.0f, 0));
        binaryPosition(p, 17, rec);
    } else {
        rec.sensors.append(Sensor(255, 13, 0, 15));
    }
    if (p[26] & 0x10) {
        rec.sensors.append(Sensor(255, 65, 12.0f, 0));
        rec.sensors.append(Sensor(255, 66, 0, 0));
    } else {
        rec.sensors.append(Sensor(255, 65, 0, 15));
        rec.sensors.append(Sensor(255, 66, 1.0f, 15));
    }
    if ((p[27] & 0x20) == 0)
        rec.sensors.append(Sensor(255, 145, 1.0f, 0));
    if (p[28] & 0x02) {
        rec.sensors.append(Sensor(255, 76, 0, 0));
        rec.sensors.append(Sensor(255, 15, 0, 0));
    } else {
        rec.sensors.append(Sensor(255, 76, 1.0f, 31));
        rec.sensors.append(Sensor(255, 15, 1.0f, 15));
    }
    rec.sensors.append(Sensor(255, 20, counterSensor(HexToDec(p[32]), HexToDec(p[33]), HexToDec(p[34]), HexToDec(p[35])), 0));
    rec.sensors.append(Sensor(255, 49, live ? 0.0f : 3.0f, 0));

    out.addRecord(*dev, std::move(rec), message, live ? RecordMessage::KindLive : RecordMessage::KindStored, env);
    out.bind(conn, *dev);
    showReceived(conn, env, out, message);
}

void Gos9601Decoder::handleFrame(const QByteArray& frame, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    const QByteArray u = unescape(frame);
    if (u.size() < MinUnescapedSize) {
        // Escapes shrink a frame: what is left must still hold every field read below.
        out.detail(env, QStringLiteral("GOS9601 frame of %1 bytes (%2 unescaped) too short: skipped")
                            .arg(frame.size())
                            .arg(u.size()));
        return;
    }
    const uchar* p = reinterpret_cast<const uchar*>(u.constData());
    GOS9601Obj* dev = devices.find(u.mid(1, 5).toHex());
    if (!dev)
        return;
    out.bind(conn, *dev);

    MobData rec = dev->lastState;
    rec.sensors.clear();
    rec.sensors.reserve(5);
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    const int t[6] = {HexToDec(p[9]), HexToDec(p[10]), HexToDec(p[11]), HexToDec(p[6]), HexToDec(p[7]), HexToDec(p[8])};
    rec.time_unix = timeFromFields(t);
    if (p[20] & 0x02) {
        rec.sensors.append(Sensor(255, 13, 1.0f, 0));
        binaryPosition(p, 16, rec);
    } else {
        rec.sensors.append(Sensor(255, 13, 0, 15));
    }
    const bool live = (p[20] & 0x01) != 0;
    rec.sensors.append(Sensor(255, 49, live ? 0.0f : 3.0f, 0));
    frequencySensor(dev->objectId, hexCount(u.constData() + 57, 4) * 8, rec);

    if (live) {
        // A live frame only refreshes sensors; it is no record of its own.
        if (rec.time_unix <= 0 || quint32(rec.time_unix) > env.now)
            rec.time_unix = int(env.now);
        out.sensorsUpdate(rec);
    } else {
        out.addRecord(*dev, std::move(rec), u, RecordMessage::KindStored, env, DecodeOutput::AppendCount);
        out.bind(conn, *dev);
    }
    showReceived(conn, env, out, u);
}
