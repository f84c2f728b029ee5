/*
 * Cuts a byte stream into delimited frames, checks and unescapes them, and turns them into records
 * for the registered modems. decode() works on the source's buffer and hands each good frame to
 * dispatch(), which picks a reader by length and type byte. The readers share the RadioDevice:
 * readStatData() sends nothing and only stores its readings there, readNavData() adds them to its
 * record if they are fresh, and the last known position fills in when a frame has none.
 */
#include "inputs/Radioinlet/radiodecoder.h"

#include "common/tutils.h"

#include <QDateTime>

#include <cstring>
#include <limits>

namespace radio {

// The reflected CRC-16 with polynomial 0xA001 and a start value of 0, so an empty input gives 0
// and the ASCII digits 1 to 9 give 0xBB3D.
quint16 crc16(const QByteArray& bytes)
{
    quint16 crc = 0;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

bool frameCrcOk(const QByteArray& frame)
{
    const int n = frame.size();
    if (n < 3)
        return false;
    // The CRC covers what lies between the opening delimiter and the two CRC bytes, low byte
    // first. With n = 23 that is bytes 1 to 19, and the CRC stands in bytes 20 and 21. A frame of
    // four bytes has no payload and must carry 0.
    const quint16 crc = n > 4 ? crc16(frame.mid(1, n - 4)) : 0;
    const quint16 sent = quint16(quint8(frame.at(n - 3)) | (quint8(frame.at(n - 2)) << 8));
    return crc == sent;
}

// One pass over the whole frame, so a restored byte is never read as the start of another escape.
// An Esc followed by something else, or standing last, is kept as it is.
QByteArray unescape(const QByteArray& frame)
{
    QByteArray out;
    out.reserve(frame.size());
    for (int i = 0; i < frame.size(); ++i) {
        const char c = frame.at(i);
        if (c == Esc && i + 1 < frame.size()) {
            const char next = frame.at(i + 1);
            if (next == EscEnd || next == EscEsc) {
                out.append(next == EscEnd ? End : Esc);
                ++i;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

QByteArray buildFrame(const QByteArray& payload)
{
    QByteArray body;
    for (const char c : payload) {
        if (c == End)
            body.append(Esc).append(EscEnd);
        else if (c == Esc)
            body.append(Esc).append(EscEsc);
        else
            body.append(c);
    }
    // The CRC follows as it is (the stations send it unescaped).
    const quint16 crc = crc16(body);
    // Computed over the escaped body, which is the form frameCrcOk() checks; low byte first.
    body.append(char(crc & 0xFF)).append(char(crc >> 8));
    return End + body + End;
}

} // namespace radio

namespace {

quint8 u8(const QByteArray& f, int i)
{
    return quint8(f.at(i));
}

quint16 be16(const QByteArray& f, int i)
{
    return quint16((u8(f, i) << 8) | u8(f, i + 1));
}

// Four BCD digits of two bytes; a nibble above 9 makes the group 0.
int bcd4(const QByteArray& f, int i)
{
    int v = 0;
    for (int k = i; k < i + 2; ++k) {
        const int hi = u8(f, k) >> 4;
        const int lo = u8(f, k) & 0x0F;
        if (hi > 9 || lo > 9)
            return 0;
        // Two digits per byte: 0x12 0x34 gives 12 and then 1234.
        v = v * 100 + hi * 10 + lo;
    }
    return v;
}

bool bcdBytes(const QByteArray& f, int from, int count)
{
    for (int k = from; k < from + count; ++k) {
        if ((u8(f, k) >> 4) > 9 || (u8(f, k) & 0x0F) > 9)
            return false;
    }
    return true;
}

// Six BCD bytes (day, month, year - 2000, hour, minute, second) as UTC Unix seconds, or the
// receipt time when they make no instant a record can hold. A byte with a nibble above 9 reads
// as 0. Computed directly: a local date and time would look the zone up for every frame.
int frameTime(const QByteArray& f, int from, const DecodeEnv& env)
{
    auto field = [&](int i) {
        const quint8 b = u8(f, from + i);
        return ((b >> 4) > 9 || (b & 0x0F) > 9) ? 0 : (b >> 4) * 10 + (b & 0x0F);
    };
    const qint64 t = utcSeconds(2000 + field(2), field(1), field(0), field(3), field(4), field(5));
    // The upper bound is there because the record's time is a signed 32-bit number.
    return t > 0 && t <= std::numeric_limits<qint32>::max() ? int(t) : int(env.now);
}

bool isNoCoordinate(quint32 raw)
{
    return raw == 2550000000u || raw == 1270000000u || raw == 0xFFFFFFFFu;
}

Sensor sensor(qint16 type, float value, qint8 status = 0)
{
    return Sensor(255, type, value, status);
}

} // namespace

void RadioDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& b = conn.buffer;
    // The cast requires that the connection state was created as a RadioSource.
    const QString title = static_cast<RadioSource&>(conn).title;
    // Each turn either returns or removes at least one byte from the buffer, so the loop ends for
    // any input. An unfinished frame stays in the buffer for the next chunk.
    for (;;) {
        const int start = b.indexOf(radio::End);
        if (start < 0) {
            b.clear(); // noise before any delimiter
            return;
        }
        if (start > 0)
            b.remove(0, start);
        const int end = b.indexOf(radio::End, 1);
        if (end < 0) {
            if (b.size() > radio::MaxFrame) {
                out.warn(QStringLiteral("%1: %2 bytes without a frame end dropped").arg(title).arg(b.size()));
                b.clear();
            }
            return;
        }
        if (end == 1) { // two delimiters in a row: an empty frame
            b.remove(0, 1);
            continue;
        }
        const QByteArray frame = b.left(end + 1);
        b.remove(0, end); // the closing delimiter opens the next frame
        // An overlong frame is skipped without a warning, and reading goes on from its closing
        // delimiter.
        if (frame.size() > radio::MaxFrame)
            continue;
        if (env.inputData)
            out.display.append(OutDisplay{title, frame, QColor(Qt::blue)});
        // Checked before unescaping, since the CRC was computed over the escaped bytes.
        if (checkCrc && !radio::frameCrcOk(frame)) {
            const QString text = QStringLiteral("CRC is incorrect! Skip.");
            if (env.logLevel > 0)
                out.warn(text);
            // The live view gets the rejected frame at any log level; only the warning depends on
            // it.
            out.action(QByteArrayLiteral("InData"), text.toUtf8(), frame, QColor(Qt::blue), -1);
            continue;
        }
        dispatch(radio::unescape(frame), env, out);
    }
}

// The lengths are those after unescaping. A result of false means only that the delimiters are
// missing: a frame of unknown type or length is counted, ignored and still returns true.
bool RadioDecoder::dispatch(const QByteArray& f, const DecodeEnv& env, DecodeOutput& out)
{
    const int n = f.size();
    if (n < 2 || f.at(0) != radio::End || f.at(n - 1) != radio::End)
        return false;
    ++delimitedFrames;
    if (n == 23 && u8(f, 4) == 3)
        readNewData(f, env, out);
    else if (n == 32 && u8(f, 4) == 0)
        readNavData(f, env, out);
    else if (n == 36 && u8(f, 4) == 1)
        readStatData(f, env, out);
    return true;
}

// Returns null for a modem that is not registered, and the readers then drop the frame.
RadioDevice* RadioDecoder::device(quint16 modem, const DecodeEnv& env, DecodeOutput& out)
{
    out.detail(env, QStringLiteral("New data from object with modem %1").arg(modem));
    RadioDevice* dev = devices.find(modem);
    if (!dev && env.logLevel > 0)
        out.warn(QStringLiteral("Object with modem %1 not registered. Skip.").arg(modem));
    return dev;
}

void RadioDecoder::readNewData(const QByteArray& f, const DecodeEnv& env, DecodeOutput& out)
{
    RadioDevice* dev = device(be16(f, 5), env, out);
    if (!dev)
        return;
    bool fix = u8(f, 8) == 0x41;
    // Whole degrees plus thousandths of a minute, in units of 1e-7 degree: 37 and 30000 give
    // 370000000 + 5000000 = 375000000, or 37.5 degrees. It is done in 64 bits because a degree
    // byte of 255 would overflow a 32-bit int before the range check below.
    const qint64 lon = qint64(u8(f, 9)) * 10000000 + qint64(be16(f, 10)) * 10000 / 60;
    const qint64 lat = qint64(u8(f, 12) & 0x7F) * 10000000 + qint64(be16(f, 13)) * 10000 / 60;
    if (fix && (lon > 1800000000 || lat > 900000000)) {
        // A garbled position is no position: keep the last one rather than put the car off the globe.
        out.warn(QStringLiteral("Modem %1: position off the globe, taken as no fix").arg(be16(f, 5)));
        fix = false;
    }
    MobData r;
    r.id = dev->objectId;
    if (fix) {
        r.sens_1 = int(lon);
        r.sens_2 = int(lat);
    } else {
        // Without a fix the modem sends whatever it last had: the object stays where it was.
        r.sens_1 = dev->lastState.sens_1;
        r.sens_2 = dev->lastState.sens_2;
    }
    // The time of receipt is used; no time is read from this kind of frame.
    r.time_unix = int(env.now);
    const qint8 status = fix ? 0 : 1;
    // The byte is signed: 0xF6 reads as -10.
    r.sensors.append(sensor(0, float(qint8(f.at(19)))));
    r.sensors.append(sensor(13, fix ? 1.0f : 0.0f, status));
    r.sensors.append(sensor(54, 3.0f, status));
    out.addRecord(*dev, r, f, RecordMessage::KindLive, env, DecodeOutput::UpdateLastState);
}

void RadioDecoder::readNavData(const QByteArray& f, const DecodeEnv& env, DecodeOutput& out)
{
    RadioDevice* dev = device(be16(f, 2), env, out);
    if (!dev)
        return;
    MobData r;
    r.id = dev->objectId;
    r.time_unix = frameTime(f, 5, env);

    // One byte holds four values. For example 0xC5 is 1 10 001 01 in binary: the position is
    // valid, k is 2 (backup), m is 1 (guard on) and n is 1 (crew 0).
    const quint8 state = u8(f, 23);
    const bool navValid = (state & 0x80) != 0;
    const int k = (state >> 5) & 3;
    const int m = (state >> 2) & 7;
    const int n = state & 3;

    unsigned int lat = 0, lon = 0, rawLat = 0, rawLon = 0;
    const QByteArray coords = f.mid(11, 8);
    TUtils::getCoords(coords, lat, lon, true, false);
    TUtils::getCoords(coords, rawLat, rawLon, false, false);
    // Besides the valid bit, the last three bytes of each coordinate must be proper BCD, the raw
    // values must not be one of the "no coordinate" patterns, and neither result may be zero. If
    // one test fails, the last known position is used for both coordinates.
    const bool position = navValid && bcdBytes(f, 12, 3) && bcdBytes(f, 16, 3) && !isNoCoordinate(rawLat)
        && !isNoCoordinate(rawLon) && lat != 0 && lon != 0 && lat <= 0xFF000000u && lon <= 0xFF000000u;
    if (position) {
        r.sens_2 = int(lat);
        r.sens_1 = int(lon);
    } else {
        r.sens_1 = dev->lastState.sens_1;
        r.sens_2 = dev->lastState.sens_2;
    }
    // Digits 0550 give 550 * 1.82 / 10 = 100.1, stored as 100.
    r.sens_3 = int(double(bcd4(f, 19)) * 1.82 / 10.0);
    r.sens_4 = bcd4(f, 21) / 10;

    const bool backup = k == 2;
    const qint8 backupStatus = backup ? 1 : 0;
    r.sensors.append(sensor(13, navValid ? 1 : 0, navValid ? 0 : 1));
    r.sensors.append(sensor(66, backup ? 1 : 0, backupStatus));
    dev->supply = k == 1 || k == 2;
    r.sensors.append(sensor(49, (m == 1 || m == 5) ? 3 : (m == 2 ? 2 : 0), backupStatus));
    const bool guard = m >= 1 && m <= 3;
    r.sensors.append(sensor(14, guard ? 1 : (m == 0 ? 2 : 0), guard ? 1 : 0));

    // Maps 0, 1, 2, 3 to 3, 0, 1, 2. The value goes out only when it differs from the last one
    // sent for this device, together with the time of the change.
    const int crew = n == 0 ? 3 : n - 1;
    if (float(crew) != float(dev->lastCrewStatus)) {
        r.sensors.append(sensor(50, float(crew), backupStatus));
        dev->lastCrewStatus = crew;
        // The crew message's time travels as the record time's bits in the value field.
        const qint32 t = r.time_unix;
        float bits;
        // The bits are copied instead of the number being converted, because a float near today's
        // Unix time can only step by 128 seconds. The receiver has to copy them back the same way.
        std::memcpy(&bits, &t, sizeof bits);
        r.sensors.append(sensor(56, bits, backupStatus));
    }

    const quint8 b24 = u8(f, 24);
    const quint8 b25 = u8(f, 25);
    // Five 3-bit fields run on across two bytes, and the third straddles them: 0x01 and 0x80 give
    // (1 << 1) | 1 = 3. The lowest bit of the second byte is left over and is read below as the
    // attack flag.
    const int fields[5] = {(b24 >> 5) & 7, (b24 >> 2) & 7, ((b24 & 3) << 1) | (b25 >> 7), (b25 >> 4) & 7,
                           (b25 >> 1) & 7};
    bool alarm = k == 1 || k == 2;
    for (int i = 0; i < 5; ++i) {
        // A field counts towards the alarm only while the guard is on, but its value is reported
        // either way.
        const bool raised = fields[i] != 0 && guard;
        alarm = alarm || raised;
        r.sensors.append(sensor(qint16(97 + i), float(fields[i]), raised ? 1 : 0));
    }
    const int attack = b25 & 1;
    const int opened = (u8(f, 27) >> 5) & 1;
    alarm = alarm || attack || opened;
    r.sensors.append(sensor(76, attack, qint8(attack)));
    r.sensors.append(sensor(57, (u8(f, 26) >> 3) & 1));
    r.sensors.append(sensor(58, (u8(f, 26) >> 2) & 1));
    r.sensors.append(sensor(106, opened, qint8(opened)));
    r.sensors.append(sensor(54, 3));
    r.sensors.append(sensor(15, alarm ? 1 : 0, alarm ? 1 : 0));

    // The object's state keeps neither the supply nor the status readings nor the count.
    MobData current = r;

    if (k == 1 || k == 2) {
        r.sensors.append(sensor(65, 0, 1));
    } else {
        // Unsigned subtraction makes one test cover both directions: an age of 19 seconds passes
        // and 20 does not, while a status 5 seconds newer than this record wraps to 4294967291 and
        // is left out.
        const quint32 age = quint32(r.time_unix) - quint32(dev->statusRecord.time_unix);
        if (dev->statusRecord.time_unix != 0 && age <= 19)
            r.sensors.append(dev->statusRecord.sensors);
    }
    r.sensors.append(sensor(0, float(qint8(f.at(28)))));

    // The last state changes only if the record was accepted, and it takes the time from the
    // record as it was queued. The flags are 0 because the state is stored here, without the
    // readings added after the copy.
    if (out.addRecord(*dev, r, f, RecordMessage::KindLive, env, 0)) {
        current.time_unix = out.records.last().message.record.time_unix;
        dev->lastState = current;
    }
}

void RadioDecoder::readStatData(const QByteArray& f, const DecodeEnv& env, DecodeOutput& out)
{
    RadioDevice* dev = device(be16(f, 2), env, out);
    if (!dev)
        return;
    quint64 counter = 0;
    // Five bytes with the lowest first, so the loop runs downwards from byte 15. Bytes 0x10 0x27
    // followed by zeros make 10000, reported as 0.1.
    for (int i = 15; i >= 11; --i)
        counter = (counter << 8) | u8(f, i);
    const quint16 raw = quint16(u8(f, 26) | (u8(f, 27) << 8));
    // Twentieths of a volt: 240 is 12.0 and 180 is exactly 9.0, which is kept. A raw value of 179
    // is 8.95, below the limit, and is reported as 0 with status 1.
    float volts = float(raw) / 20.0f;
    const bool low = volts < 9.0f;
    if (low)
        volts = 0;
    MobData s;
    s.id = dev->objectId;
    s.time_unix = frameTime(f, 5, env);
    s.sensors.append(sensor(20, float(counter) / 100000.0f));
    s.sensors.append(sensor(65, volts, low ? 1 : 0));
    // Replaces the previous status. Its time decides later whether readNavData() still attaches
    // these readings.
    dev->statusRecord = s;
}
