/*
 * Turns the byte stream of a tracker connection into records and answers. decode() cuts the buffer
 * into IMEI frames and data packets; identify() binds the connection to a device, and avlPacket()
 * checks the CRC, lets ParseBlock() read the records and completes them from the device's state.
 * Records are queued ahead of the acknowledgement, and a packet that fails a check gets none.
 * Since the last position and the running count carry over from record to record, packets have to
 * be handled in the order they arrive.
 */
#include "receivers/Fm4xxxInlet/fm4xxxdecoder.h"

#include "receivers/skeleton/bytehelpers.h"

#include <QCoreApplication>

#include <cstring>

namespace {

// The bytes go through uchar because a plain char may be signed, and a byte such as 0xFF would
// then fill the upper bits. The big-endian readers check no bounds; the caller makes sure the
// bytes are there.
inline quint32 be16(const char* p)
{
    return quint32(uchar(p[0])) << 8 | quint32(uchar(p[1]));
}

inline quint32 be32(const char* p)
{
    return be16(p) << 16 | be16(p + 2);
}

// The upper half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
inline quint64 be64(const char* p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}

// Translations are looked up under the context "Fm4xxxInlet", the name the receiver profile also
// gives, so the two have to stay equal.
QString tr(const char* text)
{
    return QCoreApplication::translate("Fm4xxxInlet", text);
}

} // namespace

quint16 Fm4xxxDecoder::crc16(const char* data, int size)
{
    return crc16A001(data, size, 0);
}

int Fm4xxxDecoder::ParseBlock(const char* data, int size, const MobData& templ, QVector<MobData>& records)
{
    // The codec is tested before the length: a single byte of another codec gives 0, while a lone
    // 08 gives -1.
    if (size < 1 || uchar(data[0]) != 8)
        return 0;
    if (size < 2)
        return -1;
    // Unsigned: a count of 128 and more is as real as any other.
    const int count = uchar(data[1]);
    if (count == 0)
        return 0;
    // Where this call's records begin. Each failure cuts the vector back to here, so the caller's
    // earlier entries stay and no half-read packet gets through.
    const int first = records.size();
    int pos = 2;
    for (int i = 0; i < count; ++i) {
        // Time stamp to the count of one-byte elements.
        if (size - pos < 27) {
            records.resize(first);
            return -1;
        }
        const char* p = data + pos;
        MobData r = templ;
        // Milliseconds become whole seconds: 1700000000999 gives 1700000000. avlPacket() turns the
        // value back into quint32 before it compares times.
        r.time_unix = int(quint32(be64(p) / 1000));
        r.sens_1 = int(be32(p + 9));
        r.sens_2 = int(be32(p + 13));
        r.sens_4 = int(be16(p + 19));
        r.sens_3 = int(be16(p + 22));
        r.sensors.reserve(r.sensors.size() + 8);
        // Metres above the sea, signed: a place below it is no 65 km up.
        r.sensors.append(Sensor(255, 5, float(qint16(be16(p + 17))), 0));
        r.sensors.append(Sensor(255, 21, float(qint8(p[21])), 0));
        // The last field read above, the speed, ends at offset 24; the two bytes after it, the
        // event element and the total element count, are passed over.
        pos += 26;
        // Element groups of 1, 2, 4 and 8 value bytes, each a count and (id, value) pairs.
        for (int width : {1, 2, 4, 8}) {
            if (size - pos < 1) {
                records.resize(first);
                return -1;
            }
            const int n = uchar(data[pos]);
            ++pos;
            // One check covers the whole group, so the loop below reads without further tests. At
            // most 255 * 9 = 2295 bytes are asked for, far from overflowing.
            if (size - pos < n * (1 + width)) {
                records.resize(first);
                return -1;
            }
            for (int k = 0; k < n; ++k) {
                const char* e = data + pos;
                const qint16 id = qint16(uchar(e[0]));
                float v = 0;
                // The width decides the sign: 1- and 4-byte values are signed, 2- and 8-byte
                // values are not. FF gives -1 but FF FF gives 65535. A float keeps about 24 bits,
                // so 123456789 becomes 123456792.
                switch (width) {
                case 1: v = float(qint8(e[1])); break;
                case 2: v = float(be16(e + 1)); break;
                case 4: v = float(qint32(be32(e + 1))); break;
                default: v = float(be64(e + 1)); break;
                }
                r.sensors.append(Sensor(255, id, v, 0));
                pos += 1 + width;
            }
        }
        records.append(std::move(r));
    }
    return count;
}

QString Fm4xxxDecoder::peer(const ConnectionState& c) const
{
    return QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort);
}

// Takes whole frames from the front of the buffer and leaves an unfinished one for the next read.
// Pointers into the buffer are in use throughout the loop, so the used bytes are removed once, at
// the end.
void Fm4xxxDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    while (n - pos >= 2) {
        const char* p = d + pos;
        const int left = n - pos;
        // The second byte tells the two frames apart: 0F starts an IMEI, 00 the preamble of a data
        // packet. An IMEI is accepted on a bound connection too and binds it anew.
        const bool imei = p[0] == 0 && uchar(p[1]) == ImeiLength;
        if (!conn.device || imei) {
            if (!imei) {
                out.closeConnection(QStringLiteral("FM4XXX connection %1 sent data before its IMEI. Closing connection")
                                        .arg(peer(conn)));
                pos = n;
                break;
            }
            if (left < 2 + ImeiLength)
                break;
            pos += 2 + ImeiLength;
            if (!identify(conn, QByteArray(p + 2, ImeiLength), env, out)) {
                // Marks the rest of the buffer as used, so that packets behind an unknown IMEI are
                // not decoded.
                pos = n;
                break;
            }
            continue;
        }
        // Only a packet (or an IMEI) can start here; anything else is skipped up to the next zero
        // byte, so that the packets behind it are still read.
        const bool start = p[0] == 0 && p[1] == 0 && (left < 4 || (p[2] == 0 && p[3] == 0));
        quint32 length = 0;
        if (start && left >= Header) {
            length = be32(p + 4);
            // The bound also keeps the later cast to int and the sum with header and CRC field
            // from overflowing. A refused length becomes 0, which the next test takes as "not a
            // packet".
            if (length < 3 || length > quint32(MaxData)) {
                out.detail(env, QStringLiteral("FM4XXX data length %1 from %2 is no packet's").arg(length).arg(peer(conn)));
                length = 0;
            }
        }
        if (!start || (left >= Header && length == 0)) {
            // The search starts one byte further on, so at least one byte is dropped per turn and
            // the loop cannot stand still.
            const void* next = std::memchr(p + 1, 0, size_t(left - 1));
            const int skip = next ? int(static_cast<const char*>(next) - p) : left;
            out.detail(env, QStringLiteral("FM4XXX connection %1: %2 bytes skipped").arg(peer(conn)).arg(skip));
            pos += skip;
            continue;
        }
        if (left < Header || quint32(left) < Header + length + 4)
            break;
        avlPacket(conn, p, int(length), env, out);
        // The position moves on whether or not avlPacket() accepted the packet, so a damaged one
        // does not upset the framing of the next.
        pos += Header + int(length) + 4;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

bool Fm4xxxDecoder::identify(ConnectionState& conn, const QByteArray& imei, const DecodeEnv& env, DecodeOutput& out)
{
    if (env.inputData || env.logLevel > 1) // the text would cost more than the decoding
        out.show(env, tr("Received data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), imei);
    FM4XXXObject* dev = devices.find(imei);
    if (!dev) {
        // The 15 bytes have not been checked to be digits; percent encoding keeps other bytes
        // readable in the log.
        out.closeConnection(QStringLiteral("FM4XXX device %1 from %2 is not known. Closing connection")
                                .arg(QString::fromLatin1(imei.toPercentEncoding()), peer(conn)));
        return false;
    }
    out.bind(conn, *dev);
    out.answer(QByteArray(1, char(0x01)));
    return true;
}

// Expects a complete packet of Header + length + 4 bytes and a bound device; decode() ensures
// both.
void Fm4xxxDecoder::avlPacket(ConnectionState& conn, const char* packet, int length, const DecodeEnv& env,
                              DecodeOutput& out)
{
    const char* data = packet + Header;
    // The CRC field is four bytes wide, but the sum has 16 bits: only the low half is compared.
    const quint16 received = quint16(be32(data + length) & 0xFFFF);
    const quint16 computed = crc16(data, length);
    if (received != computed) {
        // Not acknowledged: the device keeps the packet and sends it again.
        out.warn(QStringLiteral("FM4XXX packet from %1 dropped: CRC %2, computed %3")
                     .arg(peer(conn))
                     .arg(received, 4, 16, QLatin1Char('0'))
                     .arg(computed, 4, 16, QLatin1Char('0')));
        return;
    }
    // A copy, because the records carry the field on after decode() has cut the buffer.
    const QByteArray field(data, length);
    if (env.inputData || env.logLevel > 1) // the text would cost more than the decoding
        out.show(env, tr("Received data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), field);

    auto* dev = static_cast<FM4XXXObject*>(conn.device);
    QVector<MobData> records;
    const int count = ParseBlock(data, length, MobData(), records);
    if (count <= 0) {
        out.warn(count == 0 ? QStringLiteral("FM4XXX packet from %1 (object %2) not acknowledged: codec %3, %4 records")
                                  .arg(peer(conn))
                                  .arg(dev->objectId)
                                  .arg(uchar(data[0]))
                                  .arg(length > 1 ? uchar(data[1]) : 0)
                            : QStringLiteral("FM4XXX packet from %1 (object %2) not acknowledged: its records run past its data")
                                  .arg(peer(conn))
                                  .arg(dev->objectId));
        return;
    }
    for (MobData& r : records) {
        // Read before addRecord(), so a device's first record carries 0.
        r.sensors.append(Sensor(255, 0, float(dev->recordCount), 0));
        // One zero coordinate is enough to replace both, so a new longitude is not paired with an
        // old latitude. The last state may come from the previous record of the same packet.
        const bool valid = r.sens_1 != 0 && r.sens_2 != 0;
        if (!valid) {
            r.sens_1 = dev->lastState.sens_1;
            r.sens_2 = dev->lastState.sens_2;
        }
        r.sensors.append(Sensor(255, 13, valid ? 1 : 0, valid ? 0 : 1));
        // Signed 64 bits, because a device clock that runs ahead gives a negative age. Both ends
        // of the window count as live: 150 s is live, 151 s is stored.
        const qint64 age = qint64(env.now) - qint64(quint32(r.time_unix));
        const bool live = age >= -qint64(LiveWindow) && age <= qint64(LiveWindow);
        if (live) {
            dev->lastLiveTime = env.now;
            dev->lastStoredTime = 0xFFFFFFFFu;
        } else {
            // Keeps the device's own time, even when it lies ahead of the receipt time.
            dev->lastStoredTime = quint32(r.time_unix);
        }
        r.sensors.append(Sensor(255, 49, 0, 0));
        r.sensors.append(Sensor(255, 54, 1, 0));
        out.addRecord(*dev, std::move(r), field, live ? RecordMessage::KindLive : RecordMessage::KindStored, env,
                      DecodeOutput::UpdateLastState);
    }
    // The records are on their way (the kernel sends them before any answer): acknowledge.
    out.bind(conn, *dev);
    // The count is at most 255 and fits the last byte of the big-endian number: 200 records give
    // 00 00 00 C8.
    QByteArray ack(4, '\0');
    ack[3] = char(count);
    out.answer(ack);
}
