#include "receivers/IntelliInlet/intellidecoder.h"

#include <QCoreApplication>
#include <QLocale>
#include <QtEndian>

#include <climits>
#include <cstring>
#include <limits>

namespace {

const char BinaryStart[2] = {char(0xFA), char(0xF8)};

inline bool digit(char c)
{
    return c >= '0' && c <= '9';
}

// Where a binary message whose own bytes end at `from` stops: at the next binary message, or
// where a report begins (its device number, digits followed by ','). Digits that reach the end
// of what has arrived may be such a beginning: they are left for the next read.
int binaryEnd(const char* d, int from, int n)
{
    int i = from;
    while (i < n) {
        if (d[i] == BinaryStart[0] && i + 1 < n && d[i + 1] == BinaryStart[1])
            return i;
        if (digit(d[i])) {
            int k = i;
            while (k < n && digit(d[k]))
                ++k;
            if (k == n || d[k] == ',')
                return i;
            i = k;
            continue;
        }
        ++i;
    }
    return n;
}

// A report's fields as positions in the message (no copies).
struct ReportFields
{
    int count = 0; // counted up to Fields + 1
    int off[IntelliDecoder::Fields];
    int len[IntelliDecoder::Fields];
    const char* data = nullptr;

    ReportFields(const char* d, int n)
        : data(d)
    {
        int start = 0;
        for (int i = 0; i <= n; ++i) {
            if (i < n && d[i] != ',')
                continue;
            if (count < IntelliDecoder::Fields) {
                off[count] = start;
                len[count] = i - start;
            }
            if (++count > IntelliDecoder::Fields)
                return;
            start = i + 1;
        }
    }
    const char* at(int f) const { return data + off[f]; }
};

inline bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A decimal integer with an optional sign and blanks around it, as the devices' firmware
// writes them; false when the text is anything else or does not fit in 64 bits.
bool decimal(const char* p, int n, qint64& out)
{
    int i = 0;
    while (i < n && space(p[i]))
        ++i;
    while (n > i && space(p[n - 1]))
        --n;
    bool negative = false;
    if (i < n && (p[i] == '+' || p[i] == '-'))
        negative = p[i++] == '-';
    if (i >= n || n - i > 18)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    out = negative ? -v : v;
    return true;
}

// The field read as a 32-bit decimal integer, 0 when it is none.
int integerField(const char* p, int n)
{
    qint64 v = 0;
    if (!decimal(p, n, v) || v < INT_MIN || v > INT_MAX)
        return 0;
    return int(v);
}

// The field read as a single-precision number (C locale).
bool floatField(const char* p, int n, float& out)
{
    if (n <= 0 || n > 40)
        return false;
    char16_t wide[40];
    for (int i = 0; i < n; ++i)
        wide[i] = char16_t(uchar(p[i]));
    static const QLocale c = QLocale::c();
    bool ok = false;
    const double d = c.toDouble(QStringView(wide, n), &ok);
    if (!ok || !(qAbs(d) <= double(std::numeric_limits<float>::max())))
        return false;
    out = float(d);
    return true;
}

// Characters 0..13 of "yyyyMMddhhmmss" as Unix seconds (UTC), -1 when they are no date and time.
qint64 reportTime(const char* f, int n)
{
    if (n < 14)
        return -1;
    int v[14];
    for (int i = 0; i < 14; ++i) {
        const char c = f[i];
        if (c < '0' || c > '9')
            return -1;
        v[i] = c - '0';
    }
    const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    return utcSeconds(year, v[4] * 10 + v[5], v[6] * 10 + v[7], v[8] * 10 + v[9], v[10] * 10 + v[11],
                      v[12] * 10 + v[13]);
}

} // namespace

QByteArray IntelliDecoder::deviceKey(const QByteArray& field)
{
    qint64 v = 0;
    if (!decimal(field.constData(), field.size(), v) || v == 0)
        return QByteArray();
    return QByteArray::number(v);
}

void IntelliDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const int n = buf.size();
    int pos = 0;
    while (pos < n) {
        const char* d = buf.constData();
        if (d[pos] == BinaryStart[0] && (pos + 1 == n || d[pos + 1] == BinaryStart[1])) {
            if (n - pos < MinBinary)
                break; // its device number is still on its way
            // Its first six bytes are its own, whatever they hold.
            const int end = binaryEnd(d, pos + MinBinary, n);
            binary(buf.mid(pos, end - pos), conn, env, out);
            pos = end;
            continue;
        }
        // One pass to the line end or a binary message, counting the fields on the way.
        int commas = 0;
        int lineEnd = -1;
        int binaryAt = -1;
        for (int i = pos; i < n; ++i) {
            const char c = d[i];
            if (c == '\n') {
                lineEnd = i + 1;
                break;
            }
            if (c == ',') {
                ++commas;
            } else if (c == BinaryStart[0] && i + 1 < n && d[i + 1] == BinaryStart[1]) {
                binaryAt = i;
                break;
            }
        }
        if (lineEnd >= 0) {
            report(buf.mid(pos, lineEnd - pos), conn, env, out);
            pos = lineEnd;
            continue;
        }
        const int stop = binaryAt < 0 ? n : binaryAt;
        // No line end (yet): complete once the twentieth field has begun.
        if (commas == Fields - 1) {
            report(buf.mid(pos, stop - pos), conn, env, out);
            pos = stop;
            continue;
        }
        if (commas >= Fields || binaryAt >= 0) {
            // More fields than a report has, or a report cut short by a binary message: it can
            // never become a report.
            out.warn(QStringLiteral("Intelli text of %1 bytes from %2:%3 is no report: dropped")
                         .arg(stop - pos)
                         .arg(conn.peerAddress.toString())
                         .arg(conn.peerPort));
            pos = stop;
            continue;
        }
        break; // the rest of the report is still on its way
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void IntelliDecoder::binary(const QByteArray& message, ConnectionState& conn, const DecodeEnv&, DecodeOutput& out)
{
    const quint16 number = qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(message.constData()) + 4);
    IntelliObj* device = devices.find(QByteArray::number(number));
    if (!device)
        return;
    out.bind(conn, *device);
    out.answer(message);
}

void IntelliDecoder::report(const QByteArray& message, ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    const ReportFields f(message.constData(), message.size());
    if (f.count != Fields)
        return;
    qint64 number = 0;
    if (!decimal(f.at(0), f.len[0], number) || number == 0)
        return;
    IntelliObj* device = devices.find(QByteArray::number(number));
    if (!device)
        return;

    MobData rec = device->lastState;
    rec.sensors.clear();
    rec.sensors.reserve(5);
    float x = 0;
    float y = 0;
    const bool okX = floatField(f.at(2), f.len[2], x);
    const bool okY = floatField(f.at(3), f.len[3], y);
    // Only a position with both values above 0 (and on the globe) is one.
    if (okX && okY && x > 0 && y > 0 && x <= 180 && y <= 90) {
        rec.sens_1 = int(double(x) * 10000000.0);
        rec.sens_2 = int(double(y) * 10000000.0);
        rec.sensors.append(Sensor(255, 13, 1.0f, 0));
    } else {
        rec.sensors.append(Sensor(255, 13, 0.0f, 1));
    }
    rec.time_unix = int(reportTime(f.at(13), f.len[13]));
    rec.sens_3 = integerField(f.at(4), f.len[4]);
    rec.sens_4 = integerField(f.at(5), f.len[5]);
    qint64 counter = 0;
    const bool okCounter = decimal(f.at(14), f.len[14], counter);
    rec.sensors.append(Sensor(255, 20, okCounter ? float(counter / 1000) : 0.0f, 0));
    rec.sensors.append(Sensor(255, 54, 1.0f, 0));
    rec.sensors.append(Sensor(255, 49, 0.0f, 0));

    out.addRecord(*device, std::move(rec), message, RecordMessage::KindLive, env);
    out.bind(conn, *device);
    if (env.inputData || env.logLevel > 1)
        out.show(env,
                 QCoreApplication::translate("IntelliInlet", "Received data from %1:%2")
                     .arg(conn.peerAddress.toString())
                     .arg(conn.peerPort),
                 message);
}
