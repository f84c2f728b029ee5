/*
 * Turns datagrams and cards into bytes and back, and packs payloads with zlib. Byte arrays are
 * read through Bounded, so a length field cannot ask for more memory than the datagram has bytes
 * left, and a failed read shows in the stream's status. A card has two byte forms: the streamed
 * one with lengths for the wire, and the plain joining done by data(), which only feeds the hash
 * that peers compare.
 */
#include "servers/Retranslator/packet.h"

#include <QCryptographicHash>

#include <zlib.h>

namespace {

void le16(QByteArray& out, qint16 v)
{
    // Low byte first whatever the host's byte order: 0x0102 gives 02 01, and -2, which is 0xFFFE,
    // gives FE FF.
    out.append(char(quint16(v) & 0xFF)).append(char(quint16(v) >> 8));
}

QString utf8UpToZero(const QByteArray& b)
{
    const int z = b.indexOf('\0');
    return QString::fromUtf8(z >= 0 ? b.left(z) : b);
}

} // namespace

QDataStream& operator>>(QDataStream& s, Bounded b)
{
    b.bytes.clear();
    quint32 len = 0;
    s >> len;
    // QDataStream writes a null array as the length 0xFFFFFFFF; it is read as empty and the status
    // stays Ok.
    if (s.status() != QDataStream::Ok || len == 0xFFFFFFFFu)
        return s;
    QIODevice* d = s.device();
    // Asked before the resize: a length of 1000 with 10 bytes left fails without allocating. A
    // sequential device cannot tell what is left, so there the short read below finds it.
    if (d && !d->isSequential() && qint64(len) > d->bytesAvailable()) {
        s.setStatus(QDataStream::ReadPastEnd);
        return s;
    }
    b.bytes.resize(int(len));
    if (s.readRawData(b.bytes.data(), int(len)) != int(len)) {
        b.bytes.clear();
        s.setStatus(QDataStream::ReadPastEnd);
    }
    return s;
}

QByteArray Packet::getData() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // setData reads the fields in this same order and widths; a change here has to be made there
    // and at the peers as well.
    v11(s) << serverId << serverName.toUtf8() << targetId << type << ttl << compressed << payload;
    return out;
}

void Packet::setData(const QByteArray& datagram)
{
    QDataStream s(datagram);
    v11(s);
    *this = Packet();
    QByteArray name;
    s >> serverId >> bounded(name) >> targetId >> type >> ttl >> compressed >> bounded(payload);
    serverName = utf8UpToZero(name);
}

QByteArray compressPayload(const QByteArray& bytes)
{
    // compressBound gives the worst case, so the buffer cannot be too small. compress2 then puts
    // the real length into size, to which the result is cut.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(int(size), '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
                  uLong(bytes.size()), 7) != Z_OK)
        return QByteArray();
    out.resize(int(size));
    return out;
}

QByteArray decompressPayload(const QByteArray& bytes, int limit, bool* ok)
{
    z_stream z{};
    QByteArray out;
    if (ok)
        *ok = false;
    if (inflateInit(&z) != Z_OK)
        return out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const int got = int(sizeof chunk - z.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        // Tested before the append, so out never grows past the limit. With limit 16384 a stream
        // of 20000 bytes passes the first chunk, then 16384 + 3616 is over and nothing is
        // returned.
        if (out.size() + got > limit) {
            // A bomb: nothing of it is used.
            inflateEnd(&z);
            return QByteArray();
        }
        out.append(chunk, got);
        // Input used up with no more output means the stream was cut short: rc is not
        // Z_STREAM_END, so ok stays false.
        if (got == 0 && z.avail_in == 0 && rc == Z_OK)
            break;
    }
    if (ok)
        *ok = rc == Z_STREAM_END;
    inflateEnd(&z);
    return out;
}

QByteArray CardRecord::data() const
{
    QByteArray b = name;
    le16(b, type);
    b += value + description + visible;
    return b;
}

QByteArray SensorRecord::data() const
{
    QByteArray b = name + measure;
    le16(b, quality);
    le16(b, type);
    b += vid + enumText + calculate + rate;
    return b;
}

QByteArray Card::data() const
{
    QByteArray b;
    for (const CardRecord& r : records)
        b += r.data();
    for (const SensorRecord& s : sensors)
        b += s.data();
    return b;
}

QByteArray Card::hash() const
{
    // Id, guid and offered take no part, so two sites with different local ids get one hash for
    // the same card. The order of the rows does count, which LoadCard fixes by sorting on the
    // name.
    return QCryptographicHash::hash(data(), QCryptographicHash::Md5);
}

QDataStream& operator<<(QDataStream& s, const CardRecord& r)
{
    return s << r.name << r.type << r.value << r.description << r.visible;
}

QDataStream& operator>>(QDataStream& s, CardRecord& r)
{
    return s >> bounded(r.name) >> r.type >> bounded(r.value) >> bounded(r.description) >> bounded(r.visible);
}

QDataStream& operator<<(QDataStream& s, const SensorRecord& r)
{
    return s << r.name << r.measure << r.quality << r.type << r.vid << r.enumText << r.calculate << r.rate;
}

QDataStream& operator>>(QDataStream& s, SensorRecord& r)
{
    return s >> bounded(r.name) >> bounded(r.measure) >> r.quality >> r.type >> bounded(r.vid) >> bounded(r.enumText)
             >> bounded(r.calculate) >> bounded(r.rate);
}

QDataStream& operator<<(QDataStream& s, const Card& c)
{
    // The id written is the sender's own; the receiving SaveCard replaces it with the local one.
    // The offered flag is not sent.
    s << qint32(c.id) << c.guid << qint32(c.records.size());
    for (const CardRecord& r : c.records)
        s << r;
    s << qint32(c.sensors.size());
    for (const SensorRecord& r : c.sensors)
        s << r;
    return s;
}

QDataStream& operator>>(QDataStream& s, Card& c)
{
    qint32 id = 0;
    qint32 n = 0;
    s >> id >> bounded(c.guid) >> n;
    c.id = quint32(id);
    // A count the bytes cannot hold ends at the stream's end.
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok && !s.atEnd(); ++i) {
        CardRecord r;
        s >> r;
        c.records.append(r);
    }
    n = 0;
    s >> n;
    for (qint32 i = 0; i < n && s.status() == QDataStream::Ok && !s.atEnd(); ++i) {
        SensorRecord r;
        s >> r;
        c.sensors.append(r);
    }
    return s;
}
