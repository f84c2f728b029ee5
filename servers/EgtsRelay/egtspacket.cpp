#include "servers/EgtsRelay/egtspacket.h"

#include "receivers/EgtsInlet/egtscrc.h"

#include <QtEndian>

#include <cmath>

namespace egtsrelay {
namespace {

void le16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

void le32(QByteArray& out, quint32 v)
{
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

quint32 rd16(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

QByteArray packet(quint16 pid, quint8 pt, const QByteArray& body)
{
    QByteArray p;
    p.reserve(11 + body.size() + 2);
    p.append(char(0x01)); // PRV
    p.append(char(0x00)); // SKID
    p.append(char(0x01)); // PRF 0, no route, no encryption or compression, PR 1
    p.append(char(11));   // HL
    p.append(char(0x00)); // HE
    le16(p, quint32(body.size()));
    le16(p, pid);
    p.append(char(pt));
    p.append(char(egtscrc::crc8(p.constData(), 10)));
    p.append(body);
    le16(p, egtscrc::crc16(body.constData(), body.size()));
    return p;
}

// One service data record with one subrecord.
QByteArray record(quint16 rn, quint8 rfl, const QByteArray& oid, quint8 service, quint8 srt, const QByteArray& sub)
{
    QByteArray r;
    le16(r, quint32(3 + sub.size()));
    le16(r, rn);
    r.append(char(rfl));
    r.append(oid);
    r.append(char(service)).append(char(service));
    r.append(char(srt));
    le16(r, quint32(sub.size()));
    r.append(sub);
    return r;
}

quint32 truncInt(float v)
{
    if (!std::isfinite(v) || std::fabs(v) > 2e9f)
        return 0;
    return quint32(qint32(v));
}

} // namespace

QByteArray positionPacket(const RecordMessage& m, quint32 oid, quint16 pid, quint16 rn)
{
    const MobData& r = m.record;
    bool valid = false;
    quint32 odometer = 0;
    for (const Sensor& s : r.sensors) {
        if (s.type == 13)
            valid = s.value != 0;
        else if (s.type == 20)
            odometer = truncInt(s.value);
    }
    // Western and southern positions: magnitudes with the hemisphere bits.
    const qint64 x = r.sens_1;
    const qint64 y = r.sens_2;
    const qint64 lat = (y < 0 ? -y : y) * Q_INT64_C(4294967295) / 900000000;
    const qint64 lon = (x < 0 ? -x : x) * Q_INT64_C(4294967295) / 1800000000;
    quint8 flg = valid ? 0x01 : 0x00;
    if (m.kind == RecordMessage::KindStored)
        flg |= 0x08;
    if (y < 0)
        flg |= 0x20; // LAHS
    if (x < 0)
        flg |= 0x40; // LOHS
    const quint32 spd = quint32(r.sens_3) * 10;
    const quint32 dir = quint32(r.sens_4);

    QByteArray sub;
    sub.reserve(21);
    le32(sub, quint32(r.time_unix) - TimeBase);
    le32(sub, quint32(lat));
    le32(sub, quint32(lon));
    sub.append(char(flg));
    sub.append(char(spd & 0xFF));
    sub.append(char(((spd >> 8) & 0x3F) | ((dir & 0x100) ? 0x80 : 0)));
    sub.append(char(dir & 0xFF));
    sub.append(char(odometer & 0xFF)).append(char((odometer >> 8) & 0xFF)).append(char((odometer >> 16) & 0xFF));
    sub.append(char(0));  // DIN
    sub.append(char(16)); // SRC
    le16(sub, 0);         // SRCD
    QByteArray oidBytes;
    le32(oidBytes, oid);
    return packet(pid, 1, record(rn, 0x01, oidBytes, 2, 16, sub));
}

QByteArray dispatcherPacket(quint32 did, quint16 pid, quint16 rn)
{
    QByteArray sub;
    sub.append(char(0)); // DT
    le32(sub, did);
    return packet(pid, 1, record(rn, 0x00, QByteArray(), 1, 5, sub));
}

QByteArray Protocol::handshake()
{
    ++packetId;
    ++recordNumber;
    openingKey = quint32(packetId) << 16 | recordNumber;
    openingWaits = true;
    return dispatcherPacket(dispatcherId, packetId, recordNumber);
}

QByteArray Protocol::encode(const RecordMessage& message, quint32& key)
{
    ++packetId;
    ++recordNumber;
    key = quint32(packetId) << 16 | recordNumber;
    const quint32 oid = message.packet.size() == 4 ? qFromLittleEndian<quint32>(message.packet.constData()) : 0;
    return positionPacket(message, oid, packetId, recordNumber);
}

void Protocol::parse(QByteArray& buffer, RelayAnswers& out)
{
    int pos = 0;
    while (buffer.size() - pos >= 11) {
        const char* p = buffer.constData() + pos;
        const int left = buffer.size() - pos;
        const int hl = uchar(p[3]);
        if (uchar(p[0]) != 0x01 || (hl != 11 && hl != 16)) {
            out.problem = QStringLiteral("no EGTS header");
            break;
        }
        if (left < hl)
            break;
        if (egtscrc::crc8(p, hl - 1) != uchar(p[hl - 1])) {
            out.problem = QStringLiteral("header check sum");
            break;
        }
        const int fdl = int(rd16(p + 5));
        const int total = hl + (fdl ? fdl + 2 : 0);
        if (left < total)
            break;
        const char* b = p + hl;
        if (fdl && egtscrc::crc16(b, fdl) != quint16(rd16(b + fdl))) {
            out.problem = QStringLiteral("body check sum");
            break;
        }
        const int pt = uchar(p[9]);
        if (pt == 0 && fdl >= 3) {
            const quint32 rpid = rd16(b);
            const int pr = uchar(b[2]);
            if (pr != 0)
                out.notes << QStringLiteral("EGTS platform answered packet %1 with result %2").arg(rpid).arg(pr);
            int off = 3;
            while (fdl - off >= 7) {
                const int rl = int(rd16(b + off));
                const int rfl = uchar(b[off + 4]);
                int h = off + 5 + ((rfl & 0x01) ? 4 : 0) + ((rfl & 0x02) ? 4 : 0) + ((rfl & 0x04) ? 4 : 0);
                h += 2; // SST, RST
                const int end = h + rl;
                if (end > fdl)
                    break;
                for (int s = h; s + 3 <= end;) {
                    const int srt = uchar(b[s]);
                    const int srl = int(rd16(b + s + 1));
                    if (s + 3 + srl > end)
                        break;
                    if (srt == 0 && srl >= 3) {
                        const quint32 crn = rd16(b + s + 3);
                        const int rst = uchar(b[s + 5]);
                        const quint32 key = rpid << 16 | crn;
                        if (openingWaits && key == openingKey) {
                            if (rst == 0 && pr == 0) {
                                out.handshakeDone = true;
                                openingWaits = false;
                            } else
                                out.problem = QStringLiteral("dispatcher %1 refused (result %2)").arg(dispatcherId).arg(rst ? rst : pr);
                        } else {
                            // A refused record is the platform's last word on it: it leaves the queue.
                            if (rst != 0)
                                out.notes << QStringLiteral("EGTS platform refused record %1 of packet %2 (result %3)")
                                                 .arg(crn)
                                                 .arg(rpid)
                                                 .arg(rst);
                            out.keys.append(key);
                        }
                    }
                    s += 3 + srl;
                }
                off = end;
            }
        }
        pos += total;
    }
    buffer.remove(0, pos);
}

} // namespace egtsrelay
