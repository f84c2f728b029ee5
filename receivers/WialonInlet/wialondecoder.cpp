/*
 * Cuts the byte stream of a connection into whole units and turns them into position records and
 * answers. decode() walks the connection's buffer and passes text lines to handleIps and
 * length-prefixed binary packets to handleRetranslator; an incomplete unit stays in the buffer for
 * the next read. Each handler parses a unit into a MobData, completes it from the device's last
 * state and hands it to out.addRecord. A text login stores the device number on the connection,
 * and later text messages find their device by it, while a binary packet names its own unit. The
 * viaFeed and socket of a device tell whether a feed or the device's own connection carries it, so
 * releaseFeed has to run before either handler binds the device anew.
 */
#include "receivers/WialonInlet/wialondecoder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("WialonInlet", text);
}

// One ';'-separated field of a body, in place.
struct Field
{
    // Points into the body and is not NUL-terminated, so the body must outlive the field and each
    // read must stay within n.
    const char* p = nullptr;
    int n = 0;

    // The length is compared first, so "N" does not match a field "NA".
    bool is(const char* text) const
    {
        const int len = int(std::strlen(text));
        return n == len && std::memcmp(p, text, size_t(len)) == 0;
    }
    bool na() const { return is("NA"); }
};

// The first fields of a body; a body with fewer reads the missing ones as "NA".
struct Fields
{
    // The parser reads indexes 0 to 9; whatever follows the tenth field is ignored.
    static constexpr int Count = 10;
    Field f[Count];

    explicit Fields(const QByteArray& body)
    {
        const char* d = body.constData();
        const int n = body.size();
        int k = 0;
        int start = 0;
        // Running to i == n closes the last field, which has no ';' after it; the test for i == n
        // comes first, so d[n] is never taken for a separator. "A;B" gives the fields "A" and "B"
        // and eight times "NA"; an empty field between two separators stays empty.
        for (int i = 0; i <= n && k < Count; ++i) {
            if (i == n || d[i] == ';') {
                f[k].p = d + start;
                f[k].n = i - start;
                ++k;
                start = i + 1;
            }
        }
        for (; k < Count; ++k) {
            f[k].p = "NA";
            f[k].n = 2;
        }
    }
};

// True only for exactly n digits. The date parser relies on this before it calls two(), which
// checks nothing itself.
bool allDigits(const Field& s, int n)
{
    if (s.n != n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (s.p[i] < '0' || s.p[i] > '9')
            return false;
    }
    return true;
}

int two(const char* p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// An optionally signed decimal integer (blanks around it allowed), or 0 when the text is no
// such number or does not fit.
int integerOr0(const char* p, int n)
{
    while (n > 0 && (*p == ' ' || *p == '\t')) {
        ++p;
        --n;
    }
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\t'))
        --n;
    bool negative = false;
    if (n > 0 && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        --n;
    }
    // Ten digits are enough for any int and keep the qint64 sum from overflowing. Longer texts
    // give 0, even when the extra digits are leading zeros.
    if (n <= 0 || n > 10)
        return 0;
    qint64 v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return 0;
        v = v * 10 + (p[i] - '0');
    }
    if (negative)
        v = -v;
    // The range is tested after the sign is applied, so -2147483648 is accepted while 2147483648
    // gives 0.
    return v < INT_MIN || v > INT_MAX ? 0 : int(v);
}

int integerOr0(const Field& f)
{
    return integerOr0(f.p, f.n);
}

// Degrees (the first `degreeDigits` characters) and decimal minutes (the rest), in 1e-7 degree,
// truncated toward zero. The minutes are read as an exact decimal so that 12.3456' never comes out
// one unit short. False when the value lies beyond `limitDegrees`.
bool coordinate(const Field& field, int degreeDigits, int limitDegrees, qint64& units)
{
    // A field shorter than its degree part is all degrees: "55" reads as 55 degrees and 0 minutes.
    const int dn = qMin(degreeDigits, field.n);
    const qint64 degrees = integerOr0(field.p, dn);
    const char* m = field.p + dn;
    const int mn = field.n - dn;
    // Minutes as a fixed-point number with 9 decimals: [+-]digits[.digits].
    qint64 scaled = 0;
    bool negative = false;
    int i = 0;
    if (i < mn && (m[i] == '+' || m[i] == '-'))
        negative = m[i++] == '-';
    const int start = i;
    int whole = 0;
    // At most 9 whole digits, which with 9 decimals stays below 1e18 and so fits a qint64. A tenth
    // digit stops the loop short of the end, and the minutes then count as no number.
    while (i < mn && m[i] >= '0' && m[i] <= '9' && whole < 9) {
        scaled = scaled * 10 + (m[i++] - '0');
        ++whole;
    }
    int decimals = 0;
    bool number = i > start;
    if (i < mn && m[i] == '.') {
        ++i;
        while (i < mn && m[i] >= '0' && m[i] <= '9') {
            // Decimals past the ninth are consumed but dropped, so that a long fraction is cut off
            // rather than rejected as no number.
            if (decimals < 9) {
                scaled = scaled * 10 + (m[i] - '0');
                ++decimals;
            }
            ++i;
            number = true;
        }
    }
    if (!number || i != mn)
        scaled = 0; // not a number: 0 minutes
    // Pads to 9 decimals whatever the text had. For "5530.0000" the minutes become 30,000,000,000,
    // which divided by 6000 is 5,000,000; with 55 degrees the result is 555,000,000, that is 55.5
    // degrees.
    for (; decimals < 9; ++decimals)
        scaled *= 10;
    if (negative)
        scaled = -scaled;
    // minutes x 1e9 -> 1e-7 degree: x 1e7 / 60 / 1e9
    units = degrees * 10000000 + scaled / 6000;
    // With a limit of 180 degrees an accepted value is at most 1,800,000,000, so the callers can
    // cast it to int without loss.
    return units >= -qint64(limitDegrees) * 10000000 && units <= qint64(limitDegrees) * 10000000;
}

// Converting a double beyond the float range is undefined, so such values, infinities included,
// are clamped to the largest float, and NaN becomes 0.
float asFloat(double v)
{
    if (std::isnan(v))
        return 0;
    if (v > double(FLT_MAX))
        return FLT_MAX;
    if (v < -double(FLT_MAX))
        return -FLT_MAX;
    return float(v);
}

// Goes through an integer and memcpy because the value may lie at any offset in the packet, where
// a direct double read could be misaligned.
double littleDouble(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool named(const char* name, int len, const char* text)
{
    const int n = int(std::strlen(text));
    return len == n && std::memcmp(name, text, size_t(n)) == 0;
}

} // namespace

// The match is exact and case-sensitive. Image is recognised here, but handleIps has no case for
// it and closes the connection just as for Unknown.
int WialonDecoder::ipsType(const QByteArray& text)
{
    if (text == "L")
        return Login;
    if (text == "D")
        return Data;
    if (text == "P")
        return Ping;
    if (text == "SD")
        return ShortData;
    if (text == "B")
        return Batch;
    if (text == "M")
        return Message;
    if (text == "I")
        return Image;
    return Unknown;
}

// Checks no bounds: the caller makes sure that 4 bytes follow pos, and 8 for the 64-bit form
// below.
quint32 WialonDecoder::convertToUint32R(const char* buffer, int pos)
{
    return qFromBigEndian<quint32>(buffer + pos);
}

quint64 WialonDecoder::convertToUint64R(const char* buffer, int pos)
{
    return qFromBigEndian<quint64>(buffer + pos);
}

void WialonDecoder::reverse(QByteArray& bytes)
{
    std::reverse(bytes.begin(), bytes.end());
}

// For one whole unit without its line end: "#L#123;abc" becomes "#L#123;***". The fixed three
// stars do not show the length of the password, unlike maskForLog, which keeps the length.
QByteArray WialonDecoder::masked(const QByteArray& unit)
{
    if (!unit.startsWith("#L#"))
        return unit;
    const int semi = unit.indexOf(';', 3);
    if (semi < 0)
        return unit;
    return unit.left(semi + 1) + QByteArrayLiteral("***");
}

// Handles a raw read that may hold several messages or parts of them. Each password byte is
// replaced by one '*', so the result is as long as the input; maskReadForLog depends on that when
// it cuts its prefix off again.
QByteArray WialonDecoder::maskForLog(const QByteArray& chunk) const
{
    QByteArray out = chunk;
    int at = 0;
    while ((at = out.indexOf("#L#", at)) >= 0) {
        at += 3;
        const int lineEnd = out.indexOf("\r\n", at);
        const int semi = out.indexOf(';', at);
        // A ';' behind the line end belongs to a later message. Going on is sure to advance,
        // because at has already passed this "#L#".
        if (semi < 0 || (lineEnd >= 0 && semi > lineEnd))
            continue; // no password in this login (or not yet in this read)
        // The password runs to the end of the message (or of this read, where a last CR may be
        // the first half of the line end).
        const int end = lineEnd >= 0 ? lineEnd : out.endsWith('\r') ? out.size() - 1 : out.size();
        for (int i = semi + 1; i < end; ++i)
            out[i] = '*';
        at = end;
    }
    return out;
}

// Must be called while conn.buffer does not yet contain chunk, or the chunk would be judged as its
// own continuation.
QByteArray WialonDecoder::maskReadForLog(const ConnectionState& conn, const QByteArray& chunk) const
{
    // The undecoded tail starts with the message still being received. When that is a login,
    // this read continues it: mask it as the tail and the read together, then show the read.
    const QByteArray& tail = conn.buffer;
    QByteArray prefix;
    if (tail.startsWith("#L#")) {
        const int semi = tail.indexOf(';', 3);
        if (semi < 0)
            prefix = QByteArrayLiteral("#L#"); // still in the device number
        else
            prefix = tail.endsWith('\r') ? QByteArrayLiteral("#L#;\r") : QByteArrayLiteral("#L#;"); // in the password
    } else if (tail == "#" || tail == "#L") {
        prefix = tail;
    }
    if (prefix.isEmpty())
        return maskForLog(chunk);
    // Dropping as many bytes as were put in front leaves exactly the read, because masking does
    // not change the length.
    return maskForLog(prefix + chunk).mid(prefix.size());
}

// Hashing brings both sides to the same 32 bytes, so the loop needs no length check. The
// differences are gathered without an early exit, so the run time does not depend on where the
// passwords differ.
bool WialonDecoder::passwordMatches(const QByteArray& given, const QByteArray& stored)
{
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(stored, QCryptographicHash::Sha256);
    uchar diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= uchar(a.at(i) ^ b.at(i));
    return diff == 0;
}

bool WialonDecoder::feedAllowed(const QHostAddress& peer) const
{
    QHostAddress address = peer;
    bool v4 = false;
    const quint32 mapped = peer.toIPv4Address(&v4);
    if (v4)
        address = QHostAddress(mapped);
    for (const auto& net : allowedFeeds) {
        if (address.isInSubnet(net.first, net.second))
            return true;
    }
    return false;
}

// Fills the record from a message body, or for a login only deviceNumber and password. For the
// types that carry data, false means an empty body, on which handleIps closes the connection; a
// field that cannot be read does not fail the message but is set to 0.
bool WialonDecoder::ParceBlockWialonIps(const QByteArray& body, MobData& record, int type, QByteArray& deviceNumber,
                                        QByteArray* password, quint32 now)
{
    // Comes before the test for an empty body, since a ping normally has none.
    if (type == Ping)
        return true;
    if (body.isEmpty())
        return false;
    record.sensors.clear();
    const Fields fields(body);
    const Field* f = fields.f;
    if (type == Login) {
        // The device number ends at a NUL byte if the field contains one.
        const void* nul = std::memchr(f[0].p, 0, size_t(f[0].n));
        deviceNumber = QByteArray(f[0].p, nul ? int(static_cast<const char*>(nul) - f[0].p) : f[0].n);
        if (password) {
            // Field 1, when the body has one.
            const int semi = body.indexOf(';');
            // Cut from the body and not taken from f[1], which would read "NA" when there is no
            // second field. "123;pw;x" gives "pw", and "123" gives an empty password.
            const int next = semi < 0 ? -1 : body.indexOf(';', semi + 1);
            *password = semi < 0 ? QByteArray() : body.mid(semi + 1, next < 0 ? -1 : next - semi - 1);
        }
        return true;
    }
    if (type != Data && type != ShortData && type != Batch)
        return false;

    bool valid = true;
    if (allDigits(f[0], 6) && allDigits(f[1], 6)) {
        const char* dt = f[0].p;
        const char* tm = f[1].p;
        // The date is day, month, year: "050324" is 5 March 2024.
        const qint64 t = utcSeconds(2000 + two(dt + 4), two(dt + 2), two(dt), two(tm), two(tm + 2), two(tm + 4));
        if (t == 0) {
            record.time_unix = int(now);
            valid = false;
        } else {
            // -1 (no valid date) becomes 0: the record's time policy decides what it gets.
            record.time_unix = t > 0 && t <= INT_MAX ? int(t) : 0;
        }
    } else {
        // A date or time that is not six digits leaves the time at 0 but does not clear valid, so
        // the record can still count as a fix.
        record.time_unix = 0;
    }

    qint64 units = 0;
    // "NA", an unusable or an out-of-range latitude gives 0 and rules out a fix. The longitude
    // below works the same way with three degree digits: "03730.0000" with "E" becomes
    // 375,000,000.
    if (f[2].na() || !coordinate(f[2], 2, 90, units)) {
        record.sens_2 = 0;
        valid = false;
    } else {
        record.sens_2 = int(f[3].is("N") ? units : -units);
    }
    if (f[4].na() || !coordinate(f[4], 3, 180, units)) {
        record.sens_1 = 0;
        valid = false;
    } else {
        record.sens_1 = int(f[5].is("E") ? units : -units);
    }
    if (f[6].na()) {
        record.sens_3 = 0;
        valid = false;
    } else {
        record.sens_3 = integerOr0(f[6]);
    }
    if (f[7].na()) {
        record.sens_4 = 0;
        valid = false;
    } else {
        record.sens_4 = integerOr0(f[7]);
    }
    const int satellites = f[9].na() ? 0 : integerOr0(f[9]);
    // Two sensors are appended here and three more by SaveDataWialonIps, so one allocation serves
    // the record.
    record.sensors.reserve(5);
    record.sensors.append(Sensor(255, 21, float(satellites), 0));
    // Four satellites are the fewest that make a fix here, whereas ParceBlock is content with
    // three. Any field that cleared valid above also rules the fix out.
    const bool fix = valid && satellites > 3;
    record.sensors.append(Sensor(255, 13, fix ? 1 : 0, fix ? 0 : 15));
    return true;
}

// Reads a binary packet: 4 bytes of size, the unit identifier with its NUL, time, flags, then
// blocks. The identifier is appended to uid, so the caller passes an empty one. On false, record
// and uid may be partly filled and must be dropped; problem may be null.
bool WialonDecoder::ParceBlock(const QByteArray& packet, MobData& record, QByteArray& uid, QString* problem)
{
    auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    const int n = packet.size();
    const char* d = packet.constData();
    record.sensors.clear();
    if (n <= 4)
        return fail(QStringLiteral("empty packet"));
    const void* nul = std::memchr(d + 4, 0, size_t(n - 4));
    if (!nul)
        return fail(QStringLiteral("unit identifier without its end"));
    const int L = int(static_cast<const char*>(nul) - (d + 4));
    uid.append(d + 4, L);
    // Skips the size field, the identifier and its NUL. For the identifier "123" the time is at 8,
    // the flags, which are not used, at 12, and the first block at 16, which is 13 + L.
    const int at = 5 + L;
    if (n - at < 8)
        return fail(QStringLiteral("time and flags cut"));
    const quint32 t = convertToUint32R(d, at);
    // Later times than an int can hold are clamped; the caller then brings a time ahead of its own
    // clock back to now.
    record.time_unix = t > quint32(INT_MAX) ? INT_MAX : int(t);

    // 64-bit positions: a block size up to 2^31 must not wrap the walk.
    qint64 pos = 13 + L;
    // Up to 4 bytes left after the last block end the walk without an error; 5 are reported as a
    // cut header.
    while (pos < qint64(n) - 4) {
        if (qint64(n) - pos < 6)
            return fail(QStringLiteral("block header cut at %1").arg(pos));
        // A block has two type bytes, which are not checked, then its size. The size counts from
        // pos + 6: one attribute byte, the data type at pos + 7, and the name from pos + 8.
        const qint32 size = qint32(convertToUint32R(d, int(pos + 2)));
        if (size < 0)
            return fail(QStringLiteral("block size %1 at %2").arg(size).arg(pos));
        // Checked against the packet before the content is touched; the reads below rely on it.
        const qint64 end = pos + 6 + size;
        if (end > n)
            return fail(QStringLiteral("block at %1 runs past the packet").arg(pos));
        int dataType = 0;
        const char* name = d + pos + 8;
        int nameLen = 0;
        const char* value = nullptr;
        int valueLen = 0;
        if (size >= 2)
            dataType = uchar(d[pos + 7]);
        if (size > 2) {
            const int room = int(end - (pos + 8));
            const void* z = std::memchr(name, 0, size_t(room));
            // Without a NUL the whole rest is the name and the value stays empty, so a posinfo of
            // that kind fails the length check below.
            nameLen = z ? int(static_cast<const char*>(z) - name) : room;
            if (z) {
                value = name + nameLen + 1;
                valueLen = room - nameLen - 1;
            }
        }
        if (named(name, nameLen, "posinfo")) {
            // 28 bytes are three doubles and two 16-bit numbers; the third double is not used. A
            // 29th byte, when present, is the satellite count.
            if (valueLen < 28)
                return fail(QStringLiteral("posinfo of %1 bytes").arg(valueLen));
            const double lon = littleDouble(value);
            const double lat = littleDouble(value + 8);
            const int satellites = valueLen >= 29 ? uchar(value[28]) : 0;
            // Also keeps the casts below in range: 180 degrees times 1e7 is 1,800,000,000, which
            // fits an int. An unusable position leaves sens_1 and sens_2 as they were, while speed
            // and course are still taken.
            const bool position = std::isfinite(lon) && std::isfinite(lat) && std::fabs(lon) <= 180 && std::fabs(lat) <= 90;
            if (position) {
                record.sens_1 = int(lon * 10000000);
                record.sens_2 = int(lat * 10000000);
            }
            // These two are big-endian, although the doubles before them are little-endian.
            record.sens_3 = qFromBigEndian<quint16>(value + 24);
            record.sens_4 = qFromBigEndian<quint16>(value + 26);
            record.sensors.append(Sensor(255, 13, position && satellites >= 3 ? 1 : 0, 0));
        } else if (named(name, nameLen, "pwr_ext") || named(name, nameLen, "ign")) {
            float v = 0;
            // The reads below check no bounds, so the length is compared first. A data type other
            // than 3, 4 or 5 needs no bytes and yields a sensor with the value 0.
            const int need = dataType == 3 ? 4 : (dataType == 4 || dataType == 5) ? 8 : 0;
            if (valueLen < need)
                return fail(QStringLiteral("%1 of %2 bytes").arg(QString::fromLatin1(name, nameLen)).arg(valueLen));
            if (dataType == 3) {
                v = float(convertToUint32R(value, 0));
            } else if (dataType == 4) {
                const quint64 bits = convertToUint64R(value, 0);
                double dv = 0;
                std::memcpy(&dv, &bits, sizeof dv);
                v = asFloat(dv);
            } else if (dataType == 5) {
                v = float(convertToUint64R(value, 0));
            }
            // Only "ign" and "pwr_ext" get here, so a length of 3 identifies "ign".
            record.sensors.append(Sensor(255, nameLen == 3 ? 145 : 65, v, 0));
        }
        // Moves on by at least the 6 header bytes, so even blocks of size 0 cannot stall the walk.
        // Blocks with other names are skipped this way.
        pos = end;
    }
    return true;
}

void WialonDecoder::showUnit(const WialonConnection& c, const QByteArray& unit, const DecodeEnv& env,
                             DecodeOutput& out) const
{
    // Skips building the text for every unit when neither the live view nor the log level calls
    // for it.
    if (!env.inputData && env.logLevel <= 1)
        return;
    const QString text = tr("Reseved data from %1:%2").arg(c.addressText()).arg(c.peerPort);
    // The unit's bytes only for the admin panels' live view: the log line names the peer alone.
    if (env.inputData)
        out.show(env, text, masked(unit));
    else
        out.detail(env, text);
}

// Detaches a device from the feed on another connection that carried it until now. It judges by
// the old viaFeed, so callers set the new value only afterwards.
void WialonDecoder::releaseFeed(WialonConnection& c, WialonObj& dev)
{
    if (dev.viaFeed && dev.socket && dev.socket != c.socket)
        dev.socket = nullptr;
}

// Handles as many whole units as the buffer holds, in the order received. pos marks what is used
// up, and those bytes are removed together at the end instead of shifting the buffer for each
// unit.
void WialonDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    auto* c = dynamic_cast<WialonConnection*>(&conn);
    if (!c)
        return;
    QByteArray& buf = conn.buffer;
    int pos = 0;
    while (pos < buf.size()) {
        const int n = buf.size();
        const char* p = buf.constData() + pos;
        const int left = n - pos;
        qint32 size = -1;
        // With fewer than 4 bytes only a '#' can be judged yet. With 4 or more the size decides
        // first: a packet with 35 bytes after its size field starts with 23 00 00 00, and 0x23 is
        // '#'.
        if (left >= 4)
            size = qFromLittleEndian<qint32>(p);
        else if (p[0] != '#')
            break; // may be the start of a size field
        // The size field first: a packet whose size starts with '#' is no text.
        if (size >= 1 && size <= MaxPacket) {
            // The packet is not complete; it stays in the buffer until a later read brings the
            // rest.
            if (left - 4 < size)
                break;
            const QByteArray unit = buf.mid(pos, 4 + size);
            pos += 4 + size;
            handleRetranslator(*c, unit, env, out);
            continue;
        }
        if (p[0] == '#') {
            // Without a line end the message is still being received and stays in the buffer,
            // where maskReadForLog looks at it as the tail.
            const int end = buf.indexOf("\r\n", pos);
            if (end < 0)
                break;
            const QByteArray unit = buf.mid(pos, end - pos);
            pos = end + 2;
            handleIps(*c, unit, env, out);
            if (out.close) {
                buf.clear(); // the connection goes, and its bytes with it
                return;
            }
            continue;
        }
        // Bytes that start neither: skip to the next possible text message.
        const void* next = std::memchr(p + 1, '#', size_t(left - 1));
        const int skip = next ? int(static_cast<const char*>(next) - p) : left;
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("Wialon: %1 bytes from %2:%3 that start no message skipped")
                                .arg(skip)
                                .arg(c->peerAddress.toString())
                                .arg(c->peerPort));
        pos += skip;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

// Handles one text message, its line end already cut off. An answer goes out only after the
// records were passed on and the device was found and bound; the refusal of a password is the
// exception.
void WialonDecoder::handleIps(WialonConnection& c, const QByteArray& unit, const DecodeEnv& env, DecodeOutput& out)
{
    showUnit(c, unit, env, out);
    // "#", the type, "#", the body up to a further '#' (what follows is not used).
    const int second = unit.indexOf('#', 1);
    // In "#D#a;b#x" the body is "a;b". A message without a second '#' has no body and counts as
    // Unknown.
    const int third = second < 0 ? -1 : unit.indexOf('#', second + 1);
    const QByteArray typeText = second < 0 ? unit.mid(1) : unit.mid(1, second - 1);
    const int type = second < 0 ? Unknown : ipsType(typeText);
    const QByteArray body = second < 0 ? QByteArray() : unit.mid(second + 1, third < 0 ? -1 : third - second - 1);
    const auto from = [&c] { return QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort); };

    QByteArray answer; // whole, line end and all: a literal is sent without a copy
    // The device of a data message is looked up once, for its records and for the binding.
    WialonObj* dataDevice = nullptr;
    bool looked = false;
    // Runs on first use and not before the switch, because a login sets c.deviceNumber only in its
    // case. looked also remembers a failed search, so a batch from an unknown device costs one
    // lookup and not one per item.
    const auto device = [&] {
        if (!looked)
            dataDevice = c.deviceNumber.isEmpty() ? nullptr : devices.find(c.deviceNumber);
        looked = true;
        return dataDevice;
    };
    switch (type) {
    case Login: {
        QByteArray number;
        QByteArray password;
        MobData unused;
        if (!ParceBlockWialonIps(body, unused, Login, number, &password, env.now)) {
            out.closeConnection(QStringLiteral("Wialon login from %1 without a device number: closing").arg(from()));
            return;
        }
        const WialonObj* dev = devices.find(number);
        if (dev && dev->hasPassword && !passwordMatches(password, dev->password)) {
            // Forgets an earlier successful login on this connection too.
            c.deviceNumber.clear();
            const QByteArray refused = QByteArrayLiteral("#AL#01\r\n");
            out.answer(refused);
            if (env.inputData)
                out.display.append(OutDisplay{tr("Reseved data from %1:%2").arg(c.peerAddress.toString()).arg(c.peerPort),
                                              refused, QColor(Qt::blue)});
            // The device reads the refusal; nothing more is taken from this connection.
            out.closeAfterAnswers(QStringLiteral("Wialon login of device %1 from %2 with a wrong password refused: closing")
                                      .arg(QString::fromUtf8(number), from()));
            return;
        }
        c.deviceNumber = number;
        answer = QByteArrayLiteral("#AL#1\r\n");
        break;
    }
    case Data:
    case ShortData:
        if (!SaveDataWialonIps(body, type, device(), env, out)) {
            out.closeConnection(QStringLiteral("Wialon message from %1 with an empty body: closing").arg(from()));
            return;
        }
        answer = type == Data ? QByteArrayLiteral("#AD#1\r\n") : QByteArrayLiteral("#ASD#1\r\n");
        break;
    case Ping:
        answer = QByteArrayLiteral("#AP#\r\n");
        break;
    case Batch: {
        // "a|b" gives two items and the answer "#AB#2". An empty body or a '|' at the end gives an
        // empty item, on which the connection is closed without an answer, although the items
        // before it were already passed on.
        const QList<QByteArray> items = body.split('|');
        for (const QByteArray& item : items) {
            if (!SaveDataWialonIps(item, Batch, device(), env, out)) {
                out.closeConnection(QStringLiteral("Wialon batch from %1 with an empty item: closing").arg(from()));
                return;
            }
        }
        answer = QByteArrayLiteral("#AB#") + QByteArray::number(items.size()) + "\r\n";
        break;
    }
    case Message:
        // Not kept, but answered: a device that gets no answer sends the text again and again.
        answer = QByteArrayLiteral("#AM#1\r\n");
        break;
    default:
        out.closeConnection(QStringLiteral("Wialon message of type \"%1\" from %2 not accepted: closing")
                                .arg(QString::fromUtf8(typeText.left(16)), from()));
        return;
    }

    // Before a login, or when the device is not known, nothing is answered, not even a ping, but
    // the connection stays open.
    WialonObj* dev = device();
    if (!dev)
        return;
    releaseFeed(c, *dev);
    out.bind(c, *dev, true);
    // From here on the device counts as connected directly; it is set after releaseFeed, which
    // needs the old value.
    dev->viaFeed = false;
    out.answer(answer);
    if (env.inputData)
        out.display.append(OutDisplay{tr("Reseved data from %1:%2").arg(c.peerAddress.toString()).arg(c.peerPort),
                                      answer, QColor(Qt::blue)});
}

// Stores one data message or one batch item. False comes only from the parser; an unknown device
// gives true, so the connection is not closed for it.
bool WialonDecoder::SaveDataWialonIps(const QByteArray& body, int type, WialonObj* dev, const DecodeEnv& env,
                                      DecodeOutput& out)
{
    MobData rec;
    QByteArray unusedNumber;
    if (!ParceBlockWialonIps(body, rec, type, unusedNumber, nullptr, env.now))
        return false;
    if (type != Data && type != ShortData && type != Batch)
        return true;
    if (!dev)
        return true;
    rec.sensors.append(Sensor(255, 0, float(dev->recordCount), 0));
    // Both zero means no position was read, so the last known one is used. A single zero
    // coordinate is kept as it is.
    if (rec.sens_1 == 0 && rec.sens_2 == 0) {
        rec.sens_1 = dev->lastState.sens_1;
        rec.sens_2 = dev->lastState.sens_2;
    }
    // Has to come before the age below: env.now minus a later time would wrap round to a huge
    // unsigned number.
    if (rec.time_unix > 0 && quint32(rec.time_unix) > env.now)
        rec.time_unix = int(env.now); // a device clock ahead of ours
    qint8 kind = RecordMessage::KindLive;
    if (type == Batch) {
        // A batch item is live only if setTypeRecordFromTime is set and it is at most 120 seconds
        // old: 120 is live, 121 is stored. A time of 0 also means stored. Single messages are
        // always live.
        kind = setTypeRecordFromTime && rec.time_unix > 0 && env.now - quint32(rec.time_unix) <= 120
            ? RecordMessage::KindLive
            : RecordMessage::KindStored;
    }
    rec.sensors.append(Sensor(255, 49, 0, 0));
    rec.sensors.append(Sensor(255, 54, 1, 0));
    rec.id = dev->objectId;
    out.addRecord(*dev, std::move(rec), body, kind, env, DecodeOutput::UpdateLastState);
    return true;
}

// Handles one binary packet of a connection that may carry many units. An unreadable packet gets
// no acknowledgement but leaves the connection open; every readable one is acknowledged, whether
// or not it gave a record.
void WialonDecoder::handleRetranslator(WialonConnection& c, const QByteArray& unit, const DecodeEnv& env,
                                       DecodeOutput& out)
{
    showUnit(c, unit, env, out);
    MobData rec;
    QByteArray uid;
    QString problem;
    if (!ParceBlock(unit, rec, uid, &problem)) {
        out.warn(QStringLiteral("Wialon retranslator packet of %1 bytes from %2:%3 not readable (%4): not acknowledged")
                     .arg(unit.size())
                     .arg(c.peerAddress.toString())
                     .arg(c.peerPort)
                     .arg(problem));
        return;
    }
    // A feed of many units: it is watched for its own silence, not for that of one unit.
    c.feed = true;
    c.lastPacket = env.now;
    out.identify();
    // Walks the units only when env.now has changed since the last walk, so a burst of packets
    // does not repeat it. Any packet keeps all units still bound to this feed active; those taken
    // over by another connection stay in feedUnits but are passed over.
    if (c.lastRefresh != env.now) {
        c.lastRefresh = env.now;
        for (WialonObj* u : qAsConst(c.feedUnits)) {
            if (u->viaFeed && u->socket == c.socket)
                u->lastActivity = env.now;
        }
    }

    WialonObj* dev = uid.isEmpty() ? nullptr : devices.find(uid);
    if (dev && dev->hasPassword && !feedAllowed(c.peerAddress)) {
        // A unit that logs in with a password is not taken from any feed that asks: only from
        // the platforms named in "AllowedRetranslators". Its packets are still acknowledged, so
        // that the feed goes on with its other units.
        if (!c.refusedUnits.contains(uid) && c.refusedUnits.size() < 1024) {
            c.refusedUnits.insert(uid);
            out.warn(QStringLiteral("Wialon retranslator %1:%2 is not allowed to carry unit \"%3\", which has a password: "
                                    "its packets are not taken")
                         .arg(c.peerAddress.toString())
                         .arg(c.peerPort)
                         .arg(QString::fromLatin1(uid.left(64))));
        }
        dev = nullptr;
    } else if (dev) {
        rec.sensors.append(Sensor(255, 0, float(dev->recordCount), 0));
        if (rec.sens_1 == 0 && rec.sens_2 == 0) {
            rec.sens_1 = dev->lastState.sens_1;
            rec.sens_2 = dev->lastState.sens_2;
        }
        if (rec.time_unix > 0 && quint32(rec.time_unix) > env.now)
            rec.time_unix = int(env.now);
        // A unit from a feed is live up to an age of 150 seconds and stored from 151, a different
        // limit from that of batches. The clamp above keeps the unsigned difference from wrapping.
        const qint8 kind = rec.time_unix > 0 && env.now - quint32(rec.time_unix) < 151 ? RecordMessage::KindLive
                                                                                       : RecordMessage::KindStored;
        rec.sensors.append(Sensor(255, 49, 0, 0));
        rec.sensors.append(Sensor(255, 54, 1, 0));
        rec.id = dev->objectId;
        out.addRecord(*dev, std::move(rec), unit, kind, env, DecodeOutput::UpdateLastState);
        // Runs before viaFeed is set, so that a device connected directly until now is not
        // mistaken for one held by another feed.
        releaseFeed(c, *dev);
        out.bind(c, *dev, false);
        dev->viaFeed = true;
        c.feedUnits.insert(dev);
    } else if (!c.refusedUnits.contains(uid)) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("Wialon retranslator unit \"%1\" from %2:%3 is unknown: no record")
                                .arg(QString::fromLatin1(uid.left(64)))
                                .arg(c.peerAddress.toString())
                                .arg(c.peerPort));
    }
    // Every readable packet is acknowledged, or the feed stops at an unknown unit for good.
    out.answer(QByteArray(1, char(0x11)));
}
