#include "receivers/EgtsInlet/egtsdecoder.h"
#include "receivers/EgtsInlet/egtscrc.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstring>

// Protocol diagnostics (rejected headers, checksums, subrecord names). Off unless asked for with
// QT_LOGGING_RULES="tessil.egts.debug=true": at full rate they would cost more than the decoding.
Q_LOGGING_CATEGORY(lcEgts, "tessil.egts", QtInfoMsg)

namespace {

inline quint32 le16(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

inline quint32 le24(const char* p)
{
    return le16(p) | quint32(uchar(p[2])) << 16;
}

inline quint32 le32(const char* p)
{
    return le24(p) | quint32(uchar(p[3])) << 24;
}

inline void putLe16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

QString tr(const char* text)
{
    return QCoreApplication::translate("EgtsInlet", text);
}

} // namespace

quint8 EgtsDecoder::crc8(const char* data, int size)
{
    return egtscrc::crc8(data, size);
}

quint16 EgtsDecoder::crc16(const char* data, int size)
{
    return egtscrc::crc16(data, size);
}

QByteArray EgtsDecoder::Response(quint16 pid, const QVector<quint16>& recordNumbers)
{
    // A body holds at most 65535 / 7 records, so their responses (6 bytes each) always fit.
    const int n = recordNumbers.size();
    const int fdl = 3 + 7 + 6 * n;
    QByteArray r;
    r.reserve(11 + fdl + 2);
    r.append(char(0x01)); // PRV
    r.append(char(0x00)); // SKID
    r.append(char(0x02)); // flags: priority 2
    r.append(char(0x0B)); // HL
    r.append(char(0x00)); // HE
    putLe16(r, quint32(fdl));
    putLe16(r, pid);
    r.append(char(0x00)); // PT: response
    r.append(char(crc8(r.constData(), 10)));

    putLe16(r, pid);      // RPID
    r.append(char(0x00)); // PR: OK
    putLe16(r, quint32(6 * n)); // RL
    putLe16(r, pid);      // RN
    r.append(char(0x00)); // RFL
    r.append(char(0x01)); // SST: authentication service
    r.append(char(0x01)); // RST
    for (quint16 rn : recordNumbers) {
        r.append(char(0x00)); // EGTS_SR_RECORD_RESPONSE
        putLe16(r, 3);
        putLe16(r, rn);       // CRN
        r.append(char(0x00)); // RST: OK
    }
    putLe16(r, crc16(r.constData() + 11, fdl));
    return r;
}

bool EgtsDecoder::parseTermIdentity(const char* data, int size, EGTSSubRecord_TERM_IDENTITY& id)
{
    id = EGTSSubRecord_TERM_IDENTITY();
    if (size < 4)
        return false;
    id.TID = le32(data);
    if (size < 5)
        return true;
    id.flags = quint8(data[4]);
    int pos = 5;
    auto take = [&](int n, QByteArray& field) {
        if (size - pos < n)
            return false;
        field = QByteArray(data + pos, n);
        pos += n;
        return true;
    };
    QByteArray two;
    if ((id.flags & 0x01) && take(2, two))
        id.HDID = quint16(le16(two.constData()));
    if ((id.flags & 0x02) && !take(15, id.IMEI))
        return true;
    if ((id.flags & 0x04) && !take(16, id.IMSI))
        return true;
    if ((id.flags & 0x08) && !take(3, id.LNGC))
        return true;
    if ((id.flags & 0x20) && !take(3, id.NID))
        return true;
    if ((id.flags & 0x40) && take(2, two))
        id.BS = quint16(le16(two.constData()));
    if (id.flags & 0x80) {
        const int n = qMin(15, size - pos);
        if (n > 0) {
            const void* zero = std::memchr(data + pos, 0, size_t(n));
            id.MSISDN = QByteArray(data + pos, zero ? int(static_cast<const char*>(zero) - (data + pos)) : n);
        }
    }
    return true;
}

QString EgtsDecoder::peer(const ConnectionState& c) const
{
    return QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort);
}

void EgtsDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    auto* c = dynamic_cast<EgtsConnection*>(&conn);
    QByteArray& buf = conn.buffer;
    if (!c || buf.isEmpty())
        return;
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), buf);

    const int n = buf.size();
    const char* d = buf.constData();
    int pos = 0;
    // A header that cannot be one: look for the next byte that may start a packet.
    auto resync = [&](const char* why) {
        qCDebug(lcEgts, "%s", why);
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("EGTS packet from %1 rejected: %2").arg(peer(conn), QLatin1String(why)));
        const void* next = std::memchr(d + pos + 1, 0x01, size_t(n - pos - 1));
        pos = next ? int(static_cast<const char*>(next) - d) : n;
    };
    while (pos < n) {
        const char* p = d + pos;
        const int left = n - pos;
        if (uchar(p[0]) != 0x01) {
            resync("Error Version");
            continue;
        }
        if (left < 4)
            break; // the header length is still on its way
        const int hl = uchar(p[3]);
        const bool route = (uchar(p[2]) & 0x20) != 0;
        if ((hl != 11 && hl != 16) || (route && hl != 16)) {
            resync("Error HL");
            continue;
        }
        if (left < hl)
            break;
        // The route flag places the check byte; a 16-byte header without it checks byte 10.
        const int hcsAt = route ? 15 : 10;
        if (crc8(p, hl - 1) != uchar(p[hcsAt])) {
            resync("Error HCS");
            continue;
        }
        const int fdl = int(le16(p + 5));
        if (fdl == 0) {
            // A header without a body carries nothing to act on or to answer.
            if (env.logLevel > 1)
                out.detail(env, QStringLiteral("EGTS packet from %1 without a body skipped").arg(peer(conn)));
            pos += hl;
            continue;
        }
        const int total = hl + fdl + 2;
        if (left < total) {
            qCDebug(lcEgts, "Resive not full");
            break;
        }
        const quint16 computed = crc16(p + hl, fdl);
        const quint16 received = quint16(le16(p + hl + fdl));
        if (computed != received) {
            qCDebug(lcEgts, "CRC16 error");
            qCDebug(lcEgts) << "crc16" << computed << "realCrc" << received;
            if (env.logLevel > 1)
                out.detail(env, QStringLiteral("EGTS packet from %1 rejected: body check %2, expected %3")
                                    .arg(peer(conn))
                                    .arg(received)
                                    .arg(computed));
            pos += total;
            continue;
        }
        handlePacket(*c, p, hl, fdl, env, out);
        pos += total;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void EgtsDecoder::handlePacket(EgtsConnection& c, const char* p, int hl, int fdl, const DecodeEnv& env,
                               DecodeOutput& out)
{
    const quint16 pid = quint16(le16(p + 7));
    const int pt = uchar(p[9]);
    const char* b = p + hl;
    QVector<quint16> received;
    int off = 0;
    bool broken = false;
    while (off < fdl) {
        // RL, RN, RFL, the optional OID, EVID and TM, then SST and RST.
        if (fdl - off < 7) {
            broken = true;
            break;
        }
        const int rl = int(le16(b + off));
        const quint16 rn = quint16(le16(b + off + 2));
        const int rfl = uchar(b[off + 4]);
        int h = off + 5;
        quint32 oid = 0;
        if (rfl & 0x01) {
            if (fdl - h < 4) {
                broken = true;
                break;
            }
            oid = le32(b + h);
            h += 4;
        }
        if (rfl & 0x02)
            h += 4;
        if (rfl & 0x04)
            h += 4;
        if (fdl - h < 2 + rl) {
            broken = true;
            break;
        }
        const int sst = uchar(b[h]);
        h += 2;
        const int end = h + rl;
        for (int s = h; s < end;) {
            if (end - s < 3) {
                if (env.logLevel > 1)
                    out.detail(env, QStringLiteral("EGTS record %1 from %2: subrecord header cut").arg(rn).arg(peer(c)));
                break;
            }
            const int srt = uchar(b[s]);
            const int srl = int(le16(b + s + 1));
            if (end - s - 3 < srl) {
                if (env.logLevel > 1)
                    out.detail(env, QStringLiteral("EGTS record %1 from %2: subrecord %3 runs past the record")
                                        .arg(rn)
                                        .arg(peer(c))
                                        .arg(srt));
                break;
            }
            if (subrecord(c, pt, sst, srt, b + s + 3, srl, oid, env, out) == Outcome::Abandon)
                return; // consumed, not answered
            s += 3 + srl;
        }
        received.append(rn);
        off = end;
    }
    if (broken && env.logLevel > 1)
        out.detail(env, QStringLiteral("EGTS packet %1 from %2: record at body offset %3 runs past the body")
                            .arg(pid)
                            .arg(peer(c))
                            .arg(off));
    // Responses and signed data are not answered; application data is, on an identified
    // connection, for every record read (so that the sender never resends them).
    if (pt != 1 || received.isEmpty())
        return;
    if (c.terminal) {
        EGTSObj* dev = devices.find(c.term.tid);
        if (!dev)
            return;
        out.bind(c, *dev);
        const QByteArray answer = Response(pid, received);
        out.answer(answer);
        if (env.inputData)
            out.display.append(OutDisplay{tr("Send answer to %1").arg(dev->objectId), answer, QColor(Qt::red)});
    } else if (c.dispatcher) {
        c.server.lastActivity = env.now;
        out.identify();
        const QByteArray answer = Response(pid, received);
        out.answer(answer);
        if (env.inputData)
            out.display.append(OutDisplay{tr("Send answer to dispatcher %1").arg(c.server.did), answer, QColor(Qt::red)});
    }
}

EgtsDecoder::Outcome EgtsDecoder::subrecord(EgtsConnection& c, int pt, int sst, int srt, const char* data, int size,
                                            quint32 oid, const DecodeEnv& env, DecodeOutput& out)
{
    if (pt == 0) {
        qCDebug(lcEgts, "#EGTS_PT_RESPONSE->");
        return Outcome::Done;
    }
    if (pt == 2) {
        qCDebug(lcEgts, "#EGTS_PT_SIGNED_APPDATA");
        return Outcome::Done;
    }
    if (pt != 1)
        return Outcome::Done;
    qCDebug(lcEgts, "#EGTS_PT_APPDATA->");
    switch (sst) {
    case 1: {
        static const char* const names[] = {"EGTS_SR_RECORD_RESPONSE", "EGTS_SR_TERM_IDENTITY", "EGTS_SR_MODULE_DATA",
                                            "EGTS_SR_VEHICLE_DATA", nullptr, "EGTS_SR_DISPATCHER_IDENTITY",
                                            "EGTS_SR_AUTH_PARAMS", "EGTS_SR_AUTH_INFO", "EGTS_SR_SERVICE_INFO",
                                            "EGTS_SR_RESULT_CODE"};
        if (srt > 9 || !names[srt])
            return Outcome::Done;
        qCDebug(lcEgts, "EGTS_AUTH_SERVICE->");
        if (srt == 1)
            return termIdentity(c, data, size, env, out);
        if (srt == 5)
            return dispatcherIdentity(c, data, size, env, out);
        qCDebug(lcEgts, "%s", names[srt]);
        return Outcome::Done;
    }
    case 2: {
        const char* name = nullptr;
        switch (srt) {
        case 0: name = "EGTS_SR_RECORD_RESPONSE"; break;
        case 16:
        case 17: name = "EGTS_SR_POS_DATA"; break;
        case 18: name = "EGTS_SR_AD_SENSORS_DATA"; break;
        case 19: name = "EGTS_SR_COUNTERS_DATA"; break;
        case 20: name = "EGTS_SR_STATE_DATA"; break;
        case 22: name = "EGTS_SR_LOOPIN_DATA"; break;
        case 23: name = "EGTS_SR_ABS_DIG_SENS_DATA"; break;
        case 24: name = "EGTS_SR_ABS_AN_SENS_DATA"; break;
        case 25: name = "EGTS_SR_ABS_CNTR_DATA"; break;
        case 26: name = "EGTS_SR_ABS_LOOPIN_DATA"; break;
        case 27: name = "EGTS_SR_LIQUID_LEVEL_SENSOR"; break;
        case 28: name = "EGTS_SR_PASSENGERS_COUNTERS"; break;
        default: return Outcome::Done;
        }
        qCDebug(lcEgts, "EGTS_TELEDATA_SERVICE->");
        if (srt == 16)
            position(c, data, size, oid, env, out);
        else
            qCDebug(lcEgts, "%s", name);
        return Outcome::Done;
    }
    case 4:
        qCDebug(lcEgts, "EGTS_COMMANDS_SERVICE->");
        return Outcome::Done;
    case 9:
        qCDebug(lcEgts, "EGTS_FIRMWARE_SERVICE->");
        return Outcome::Done;
    case 10:
        qCDebug(lcEgts, "EGTS_ECALL_SERVICE->");
        return Outcome::Done;
    default:
        return Outcome::Done;
    }
}

EgtsDecoder::Outcome EgtsDecoder::termIdentity(EgtsConnection& c, const char* data, int size, const DecodeEnv& env,
                                               DecodeOutput& out)
{
    qCDebug(lcEgts, "EGTS_SR_TERM_IDENTITY");
    EGTSSubRecord_TERM_IDENTITY id;
    if (!parseTermIdentity(data, size, id)) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("EGTS terminal identity of %1 bytes from %2 is too short").arg(size).arg(peer(c)));
        return Outcome::Done;
    }
    EGTSObj* dev = devices.find(id.TID);
    if (!dev) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("EGTS terminal %1 from %2 is unknown").arg(id.TID).arg(peer(c)));
        return Outcome::Abandon;
    }
    c.terminal = true;
    c.term.objectId = quint32(dev->objectId);
    c.term.tid = id.TID;
    out.bind(c, *dev);
    return Outcome::Done;
}

EgtsDecoder::Outcome EgtsDecoder::dispatcherIdentity(EgtsConnection& c, const char* data, int size,
                                                     const DecodeEnv& env, DecodeOutput& out)
{
    qCDebug(lcEgts, "EGTS_SR_DISPATCHER_IDENTITY");
    if (size < 5) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("EGTS dispatcher identity of %1 bytes from %2 is too short").arg(size).arg(peer(c)));
        return Outcome::Done;
    }
    const quint32 did = le32(data + 1);
    if (!allowedDispatchers.contains(did)) {
        // Any client could post positions for every device: only listed platforms may.
        out.warn(QStringLiteral("EGTS dispatcher %1 from %2 is not allowed (setting \"AllowedDispatchers\")")
                     .arg(did)
                     .arg(peer(c)));
        return Outcome::Abandon;
    }
    c.dispatcher = true;
    c.server.did = did;
    c.server.lastActivity = env.now;
    out.identify();
    return Outcome::Done;
}

void EgtsDecoder::position(EgtsConnection& c, const char* data, int size, quint32 oid, const DecodeEnv& env,
                           DecodeOutput& out)
{
    qCDebug(lcEgts, "EGTS_SR_POS_DATA");
    EGTSObj* dev = nullptr;
    if (c.terminal)
        dev = devices.find(c.term.tid);
    else if (c.dispatcher)
        dev = oid != 0 ? devices.find(oid) : nullptr;
    if (!dev || dev->objectId == 0) {
        if (!c.terminal && !c.dispatcher && env.logLevel > 1)
            out.detail(env, QStringLiteral("EGTS position from %1 before any identification skipped").arg(peer(c)));
        return;
    }
    if (size < PosDataSize) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("EGTS position of object %1: %2 bytes, %3 needed; no record")
                                .arg(dev->objectId)
                                .arg(size)
                                .arg(PosDataSize));
        return;
    }
    const quint32 ntm = le32(data);
    const quint32 lat = le32(data + 4);
    const quint32 lon = le32(data + 8);
    const int flg = uchar(data[12]);
    const quint32 spd = le16(data + 13);
    const int dir = uchar(data[15]);
    const quint32 odm = le24(data + 16);

    MobData rec;
    rec.id = dev->objectId;
    // 80-bit arithmetic as the platforms compute it, truncated toward zero.
    const long double x = static_cast<long double>(lon) * 180 / 4294967295.0L * 10000000;
    const long double y = static_cast<long double>(lat) * 90 / 4294967295.0L * 10000000;
    rec.sens_1 = int(x);
    rec.sens_2 = int(y);
    if (flg & 0x20)
        rec.sens_2 = -rec.sens_2; // LAHS: southern latitude
    if (flg & 0x40)
        rec.sens_1 = -rec.sens_1; // LOHS: western longitude
    rec.sens_3 = int((spd & 0x3FFF) / 10);
    int course = dir + ((spd & 0x8000) ? 256 : 0);
    if (course >= 360)
        course -= 360;
    rec.sens_4 = course;

    const qint64 t = qint64(TimeBase) + ntm;
    qint8 kind = RecordMessage::KindLive;
    if (flg & 0x08) {
        // A time ahead of ours counts as old.
        kind = setTypeRecordFromTime && t <= qint64(env.now) && qint64(env.now) - t <= 120 ? RecordMessage::KindLive
                                                                                          : RecordMessage::KindStored;
    }
    rec.time_unix = int(qMin<qint64>(t, env.now));

    const bool valid = (flg & 0x01) != 0;
    rec.sensors.reserve(5);
    rec.sensors.append(Sensor(255, 0, float(dev->recordCount), 0));
    rec.sensors.append(Sensor(255, 20, float(odm), 0));
    rec.sensors.append(Sensor(255, 49, 0, 0));
    rec.sensors.append(Sensor(255, 54, 1, 0));
    rec.sensors.append(Sensor(255, 13, valid ? 1 : 0, valid ? 0 : 1));
    out.addRecord(*dev, std::move(rec), QByteArray(data, size), kind, env, DecodeOutput::UpdateLastState);
}
