#include "receivers/MercurialInlet/mercurialdecoder.h"

#include <QCoreApplication>

#include <cstring>

namespace {

inline quint32 be16(const char* p)
{
    return quint32(uchar(p[0])) << 8 | quint32(uchar(p[1]));
}

inline quint32 be32(const char* p)
{
    return be16(p) << 16 | be16(p + 2);
}

inline quint64 be64(const char* p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}

// Where the next frame may start at or after from: a 0x10 0x02 pair, or the last byte when it
// is a 0x10 (its pair may come with the next read); n when there is none.
int nextStart(const char* d, int from, int n)
{
    for (int q = from; q < n;) {
        const void* hit = std::memchr(d + q, 0x10, size_t(n - q));
        if (!hit)
            return n;
        q = int(static_cast<const char*>(hit) - d);
        if (q + 1 >= n || d[q + 1] == 0x02)
            return q;
        ++q;
    }
    return n;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("MercurialInlet", text);
}

} // namespace

bool MercurialDecoder::coordinate(qint32 value, qint64 limit, int& out)
{
    if (value < -limit * 100000 || value > limit * 100000)
        return false;
    out = value * 100;
    return true;
}

int MercurialDecoder::cutAt(const char* d, int pos, int n) const
{
    for (int q = nextStart(d, pos + 2, n); q < pos + FrameSize && q < n; q = nextStart(d, q + 1, n)) {
        if (q + 4 < n && (uchar(d[q + 4]) & 0x7F) != 1)
            continue; // no frame type: data
        if (q + 15 > n)
            return WaitForMore;
        const quint64 number = be64(d + q + 7);
        if (number != 0 && devices.find(QByteArray::number(number)))
            return q;
    }
    return -1;
}

QString MercurialDecoder::peer(const ConnectionState& c) const
{
    return QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort);
}

void MercurialDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = nextStart(d, 0, n);
    if (pos > 0)
        out.detail(env, QStringLiteral("Mercurial connection %1: %2 bytes skipped").arg(peer(conn)).arg(pos));
    while (n - pos >= FrameSize) {
        const int cut = cutAt(d, pos, n);
        if (cut == WaitForMore)
            break;
        if (cut >= 0) {
            out.warn(QStringLiteral("Mercurial connection %1: a frame cut after %2 bytes dropped").arg(peer(conn)).arg(cut - pos));
            pos = cut;
            continue;
        }
        const char* p = d + pos;
        // The frame runs to the next start mark or to the end of what has come.
        const int end = nextStart(d, pos + FrameSize, n);
        const QByteArray frame(p, end - pos);
        pos = end;
        if (env.inputData || env.logLevel > 1) // the text would cost more than the decoding
            out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), frame);
        const uchar type = uchar(p[4]);
        if ((type & 0x7F) != 1) {
            out.detail(env, QStringLiteral("Mercurial frame of type %1 from %2 passed over").arg(type).arg(peer(conn)));
            continue;
        }
        const quint64 number = be64(p + 7);
        ascObj* dev = number != 0 ? devices.find(QByteArray::number(number)) : nullptr;
        if (!dev) {
            out.warn(QStringLiteral("error"));
            continue;
        }
        out.warn(QStringLiteral("ok"));

        MobData r;
        r.time_unix = int(be32(p + 16));
        int x = 0;
        int y = 0;
        // A value that is no coordinate leaves the last known position, and the fix counts as none.
        const bool position = coordinate(qint32(be32(p + 20)), 90, y) && coordinate(qint32(be32(p + 24)), 180, x);
        if (!position) {
            x = dev->lastState.sens_1;
            y = dev->lastState.sens_2;
            out.detail(env, QStringLiteral("Mercurial object %1: no usable coordinates, the last position kept").arg(dev->objectId));
        }
        r.sens_1 = x;
        r.sens_2 = y;
        r.sens_3 = int(be16(p + 30) / 10);
        r.sens_4 = int(be16(p + 40) / 10);
        const bool fix = position && (uchar(p[15]) & 0x80);
        r.sensors.reserve(6);
        r.sensors.append(Sensor(255, 13, fix ? 1 : 0, fix ? 0 : 1));
        r.sensors.append(Sensor(255, 21, float(qint8(p[38])), 0));
        r.sensors.append(Sensor(255, 145, (uchar(p[39]) & 0x02) ? 1 : 0, 0));
        const qint8 kind = type == 0x01 ? RecordMessage::KindLive : RecordMessage::KindStored;
        out.addRecord(*dev, std::move(r), frame, kind, env, DecodeOutput::UpdateLastState);
        out.bind(conn, *dev);
    }
    if (pos > 0)
        buf.remove(0, pos);
}
