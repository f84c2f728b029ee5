// BlockCore: the gaps of a block's track and their reads from its black box: the requests,
// their repeats and retries, the answers and the read-back records.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/blockcore_p.h"
#include "inputs/blockcore/blocksettings.h"

#include "common/recordmessage.h"
#include "common/tlog.h"
#include "common/tutils.h"
#include "receivers/skeleton/decoder.h"
#include "receivers/skeleton/devicecommand.h"
#include "common/laststate.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace BlockCoreParts;

// ---------------------------------------------------------------------------------------------
// Black box

void BlockCore::flashReadRequest(quint32 block, const QDateTime& from, int count)
{
    // The packet and its start second are kept before sending: repeatFlashRequest resends the same
    // bytes, and readFlashData compares flashRequestStart with the next start to see whether the
    // read moves on.
    const QByteArray p = flashReadRequestPacket(block, from, count);
    if (ParvekObj* b = blocks.find(block)) {
        b->flashRequest = p;
        b->flashRequestStart = quint32(from.toSecsSinceEpoch());
    }
    SendToBlock(block, p, TR("read flash request"));
}

// Touches neither the gaps nor the state of a running read.
void BlockCore::flashErase(quint32 block)
{
    SendToBlock(block, flashErasePacket(block), TR("flash erase"));
}

// Sends the running read's last request again and restarts its wait. With no stored packet a new
// one is built from the last position reached, or from the start of the gap while the position is
// still 0.
void BlockCore::repeatFlashRequest(ParvekObj& b)
{
    b.flashWaitTicks = 0;
    if (b.flashRequest.isEmpty())
        flashReadRequest(b.blockNumber, fromUnix(b.flashPosition != 0 ? b.flashPosition : b.flashFrom), 20);
    else
        SendToBlock(b.blockNumber, b.flashRequest, TR("read flash request"));
}

// Ends the running read. With requeueRest, the part not yet read goes back into the gaps as a
// ready interval.
void BlockCore::endFlashRead(ParvekObj& b, bool requeueRest)
{
    if (requeueRest) {
        // flashPosition may lie before the gap, because records ahead of it are tracked too, so
        // the result is held at flashFrom or later. For a gap from 1000 with position 1200 the
        // rest starts at 1201; with position 800 it starts at 1000.
        const quint32 from = qMax(b.flashFrom, b.flashPosition != 0 ? b.flashPosition + 1 : b.flashFrom);
        // A read that is itself a re-queued rest is not queued again, so a silent block cannot
        // keep one gap going round for ever.
        if (!b.flashRequeued && from <= b.flashTo) {
            TimeInterval rest;
            rest.from = from;
            rest.to = b.flashTo;
            rest.ready = true;
            rest.data = b.flashData;
            // startFlashRead asks from data.time_unix, not from the start of the gap, so this
            // makes the rest resume at the last request rather than at the old state's time.
            rest.data.time_unix = int(qMax(b.flashRequestStart, quint32(b.flashData.time_unix)));
            rest.notify = b.flashNotify;
            rest.requeued = true;
            b.gaps.append(rest);
            mergeGaps(b.gaps);
            out.log(TR("Block %1: black box does not answer; the rest of the read is queued again").arg(b.blockNumber));
        } else {
            out.log(TR("Block %1: black box does not answer; read given up").arg(b.blockNumber));
        }
    }
    // The state is reset before the stop event because AppendSensor30 copies position and progress
    // into that event; 255 is the progress value while no read runs.
    b.flashIdle = true;
    b.flashPosition = 0;
    b.flashProgress = 255;
    b.flashRequest.clear();
    if (b.flashNotify)
        sendBBMessage(quint32(b.objectId), false);
}

// Takes no records from this answer: it only settles the operator's command and restarts the wait
// for data.
void BlockCore::readFlashAnswer(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* b = blockOf(d, 4);
    if (!b || !fromBlock(*b, sender, port, "Black-box answer"))
        return;
    b->pendingCommands.remove("read_flash");
    b->packetNumber = byteAt(d, 0);
    b->flashWaitTicks = 0;
}

// One step of a read: decodes the datagram's records into points keyed by second, sends those
// inside the gap that are not yet on the bus, then asks for the next portion or ends the read.
// State carried from record to record lives in flashData.
void BlockCore::readFlashData(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* bp = blockOf(d, 4);
    if (!bp || !fromBlock(*bp, sender, port, "Black-box data"))
        return;
    ParvekObj& b = *bp;
    b.pendingCommands.remove("read_flash");
    b.packetNumber = byteAt(d, 0);
    // Data arriving after the read has ended still settles the command, but its records are
    // dropped.
    if (b.flashIdle)
        return;
    b.flashWaitTicks = 0;
    b.flashRetries = 0;
    // The start event waits for the first answer, so a block that stays silent never announces a
    // start.
    if (b.flashStarting) {
        b.flashProgress = 0;
        b.flashPosition = 0;
        if (b.flashNotify)
            sendBBMessage(quint32(b.objectId), true);
        b.flashStarting = false;
    }
    // An answer of exactly 11 bytes carries no records and ends the read normally, with nothing
    // queued again.
    if (d.size() == 11) {
        b.flashIdle = true;
        b.flashProgress = 255;
        b.flashPosition = 0;
        b.flashRequest.clear();
        if (b.flashNotify)
            sendBBMessage(quint32(b.objectId), false);
        return;
    }
    if (d.size() < 22) {
        // A damaged answer: the same request again, a few times at most.
        if (++b.flashRepeats > MaxFlashRepeats)
            endFlashRead(b, true);
        else
            repeatFlashRequest(b);
        return;
    }
    // Only short answers in a row count towards MaxFlashRepeats: three are answered by a repeat,
    // the fourth ends the read.
    b.flashRepeats = 0;

    const quint32 F = b.flashFrom;
    const quint32 E = b.flashTo;
    // N becomes the start of the next request, L the time of the last record decoded. Records
    // older than 901 seconds before the gap do not raise N, so the next request jumps ahead: with
    // F = 10000 and a record at 5000, it starts at 9099.
    quint32 N = F - 901;
    quint32 L = 0;
    const quint8 packetNo = byteAt(d, 0);
    struct Point
    {
        MobData data;
        QByteArray raw;
    };
    // Sent in ascending time.
    QMap<quint32, Point> points;
    auto coords = [](const QByteArray& rec, int pos, int& x, int& y) {
        unsigned int yy = quint32(y), xx = quint32(x);
        TUtils::getCoords(rec.mid(pos, 8), yy, xx, true, true);
        x = int(xx);
        y = int(yy);
    };

    QByteArray rest = d;
    // Each pass cuts one 22-byte record out from behind the 9-byte header, which stays in place. A
    // 53-byte datagram shrinks to 31 and then to 9, giving two records. A tail of five bytes or
    // fewer is ignored.
    while (rest.size() > 14) {
        QByteArray rec = rest.mid(9, 22);
        rest.remove(9, 22);
        const qint64 time = utcTime(rec, 3);
        if (time <= 0) {
            out.log(TR("Block %1: black-box record with an impossible time skipped").arg(b.blockNumber));
            continue;
        }
        quint32 T = quint32(time);
        quint32 t = T;
        L = T;
        if (N < T)
            N = T + 1;
        if (rec.size() < 10)
            rec.append(QByteArray(10 - rec.size(), '\0'));
        // Both tests need byte 9 as received, so they must come before its top bit is cleared for
        // the coordinate decoding.
        const bool bit7 = quint8(rec.at(9)) & 0x80;
        const bool noPosition = rec.mid(9, 8) == QByteArray(8, char(0xFF));
        rec[9] = char(quint8(rec.at(9)) & 0x7F);
        int A = 0;
        const int type = quint8(rec.at(2));
        MobData& fd = b.flashData;
        switch (type) {
        case 4: {
            Point& P = points[t];
            P.data.time_unix = int(t);
            P.data.id = b.objectId;
            P.raw += rec;
            int x = fd.sens_1, y = fd.sens_2;
            coords(rec, 14, x, y);
            P.data.sens_1 = x;
            P.data.sens_2 = y;
            P.data.sens_3 = fd.sens_3;
            P.data.sens_4 = fd.sens_4;
            updateSensor(fd, makeSensor(20, double(le(rec, 9, 4)) / 100000.0));
            updateSensor(fd, makeSensor(13, 1));
            P.data.sensors = fd.sensors;
            break;
        }
        // A type 8 record covers a span: one point goes to the second before the record and, when
        // a duration is given, another with the same position to the start of the span. With T =
        // 10000 and 5 minutes these are 9999 and 9700.
        case 8: {
            t = T - 1;
            Point& P = points[t];
            P.data.time_unix = int(t);
            P.raw += rec;
            int x = fd.sens_1, y = fd.sens_2;
            coords(rec, 9, x, y);
            P.data.sens_1 = x;
            P.data.sens_2 = y;
            P.data.id = b.objectId;
            // The duration is first taken from the upper 15 bits of bytes 17 and 18. If that is
            // zero, a 10-bit field is used instead, running from the lowest bit of byte 18 through
            // byte 19 to the top bit of byte 20.
            quint32 minutes = ((quint32(byteAt(rec, 17)) << 8) | byteAt(rec, 18)) >> 1;
            if (minutes == 0)
                minutes = (((quint32(byteAt(rec, 18)) << 16) | (quint32(byteAt(rec, 19)) << 8) | byteAt(rec, 20)) >> 7) & 0x3FF;
            const quint32 D = minutes * 60;
            if (D != 0) {
                Point& Q = points[T - D];
                Q.data.time_unix = int(T - D);
                Q.data.sens_1 = x;
                Q.data.sens_2 = y;
                Q.data.id = b.objectId;
                Q.data.sensors = fd.sensors;
                points[t].data.sensors = fd.sensors;
            }
            break;
        }
        case 13: {
            Point& P = points[t];
            P.data.time_unix = int(t);
            P.raw += rec;
            int x = fd.sens_1, y = fd.sens_2;
            coords(rec, 9, x, y);
            // Writing the position back to flashData lets later records that bring none of their
            // own inherit it.
            P.data.sens_1 = fd.sens_1 = x;
            P.data.sens_2 = fd.sens_2 = y;
            P.data.id = b.objectId;
            P.data.sens_3 = fd.sens_3;
            P.data.sens_4 = fd.sens_4;
            P.data.sensors = fd.sensors;
            break;
        }
        case 16: {
            Point& P = points[t];
            P.data.time_unix = int(t);
            P.data.id = b.objectId;
            P.raw += rec;
            if (noPosition) {
                P.data.sens_1 = fd.sens_1;
                P.data.sens_2 = fd.sens_2;
                P.data.sens_3 = fd.sens_3;
                P.data.sens_4 = fd.sens_4;
                updateSensor(fd, makeSensor(13, 0));
            } else {
                int x = fd.sens_1, y = fd.sens_2;
                coords(rec, 9, x, y);
                P.data.sens_1 = fd.sens_1 = x;
                P.data.sens_2 = fd.sens_2 = y;
                // The factor is applied before the cut to an integer: a field of 550 gives 55 *
                // 1.82 = 100.1, stored as 100.
                const int speed = int((bcd(rec, 17, 2) / 10) * 1.82);
                const int course = int(bcd(rec, 19, 2) / 10);
                P.data.sens_3 = fd.sens_3 = speed;
                P.data.sens_4 = fd.sens_4 = course;
                updateSensor(fd, makeSensor(13, 1));
            }
            P.data.sensors = fd.sensors;
            break;
        }
        case 31: case 32: case 33: {
            Point& P = points[t];
            P.data.time_unix = int(t);
            P.raw += rec;
            int x = fd.sens_1, y = fd.sens_2;
            coords(rec, 9, x, y);
            P.data.id = b.objectId;
            int V = 1;
            // The block's power state itself: a supply record here restores or drops it for
            // the records that follow.
            const QList<Sensor> decoded = sensorParsing(rec.mid(17, 4), A, b.sensor65High, V);
            if (V == 1) {
                P.data.sens_1 = fd.sens_1 = x;
                P.data.sens_2 = fd.sens_2 = y;
            } else {
                P.data.sens_1 = fd.sens_1;
                P.data.sens_2 = fd.sens_2;
            }
            P.data.sens_3 = fd.sens_3;
            P.data.sens_4 = fd.sens_4;
            updateSensor(fd, decoded);
            // A copy is walked because updateSensor changes fd.sensors inside the loop. It holds
            // the carried sensors as well as those just decoded, so a status set by an earlier
            // record still raises A here.
            const QList<Sensor> copy = fd.sensors;
            for (Sensor s : copy) {
                if (s.type == 65) {
                    // While sensor65High is 0, sensor 65 goes out as 0 with status 1 and its last
                    // non-zero reading is kept in the block. A reading of 12.5 is thus remembered,
                    // and reported again once sensor65High is set.
                    if (b.sensor65High != 0) {
                        updateSensor(fd, makeSensor(66, 0));
                        s.value = b.sensor65Value;
                        s.status = 0;
                    } else {
                        if (s.value != 0)
                            b.sensor65Value = s.value;
                        s.value = 0;
                        s.status = 1;
                        A = 1;
                    }
                    updateSensor(fd, s);
                } else if ((s.type == 106 || s.type == 76 || (s.type >= 97 && s.type <= 101)) && s.status != 0) {
                    A = 1;
                }
            }
            updateSensor(fd, makeSensor(15, A, A));
            P.data.sensors = fd.sensors;
            break;
        }
        case 35: {
            // Starts from the point already built for this second, if there is one, so its
            // position is kept; otherwise from the carried state. The result becomes the carried
            // state, including its time.
            MobData M = points.contains(t) ? points.value(t).data : fd;
            M.time_unix = int(t);
            M.id = b.objectId;
            points[t].raw += rec;
            const quint8 bb = byteAt(rec, 9) | (bit7 ? 0x80 : 0);
            const quint8 c = byteAt(rec, 10), dd = byteAt(rec, 11), e = byteAt(rec, 12), f = byteAt(rec, 13);
            const quint32 s = le(rec, 14, 4);
            updateSensor(M, makeSensor(13, bit7 ? 1 : 0, bit7 ? 0 : 1));
            const int pw = (bb >> 5) & 3;
            // Values 0 and 3 leave sensor65High as earlier records set it, so A can be raised
            // below by a state that began before this record.
            if (pw == 1 || pw == 2)
                b.sensor65High = 0;
            if (pw == 2)
                A = 1;
            updateSensor(M, makeSensor(66, pw == 2 ? 1 : 0, pw == 2 ? 1 : 0));
            if (b.sensor65High == 0)
                A = 1;
            const QList<Sensor> codes = stateCodeSensors((bb >> 2) & 7);
            int s14 = 0;
            for (const Sensor& cs : qAsConst(codes)) {
                updateSensor(M, cs);
                if (cs.type == 14)
                    s14 = cs.status;
            }
            const int low = bb & 3;
            // Values 1 to 3 become 0 to 2, and 0 becomes 3.
            updateSensor(M, makeSensor(50, low != 0 ? low - 1 : 3));
            // Five 3-bit fields lie end to end across c and dd, the third one straddling both
            // bytes; the lowest bit of dd is separate. For example, c = 0x29 and dd = 0xCA give 1,
            // 2, 3, 4, 5.
            const int g[5] = {c >> 5, (c >> 2) & 7, ((c & 3) << 1) | (dd >> 7), (dd >> 4) & 7, (dd >> 1) & 7};
            for (int i = 0; i < 5; ++i) {
                // A non-zero field counts as an alarm only when the state code set sensor 14's
                // status to 1; the value is stored either way.
                const int st = g[i] != 0 && s14 == 1 ? 1 : 0;
                if (st)
                    A = 1;
                updateSensor(M, makeSensor(97 + i, g[i], st));
            }
            updateSensor(M, makeSensor(76, dd & 1, dd & 1));
            if (dd & 1)
                A = 1;
            updateSensor(M, makeSensor(106, (f >> 5) & 1, (f >> 5) & 1));
            if ((f >> 5) & 1)
                A = 1;
            // Must follow every step that can set A, since sensor 15 stores the combined result.
            updateSensor(M, makeSensor(15, A, A));
            for (int i = 0; i < 4; ++i)
                updateSensor(M, makeSensor(57 + i, (e >> i) & 1));
            updateSensor(M, makeSensor(145, (e >> 7) & 1));
            updateSensor(M, makeSensor(20, double(s) / 100000.0));
            points[t].data = M;
            fd = M;
            break;
        }
        // Other record types yield no point, but their time still moves N, L and the position on.
        default:
            break;
        }
        // Up to 899 seconds before the gap only the position advances; progress counts inside the
        // gap.
        if (t + 899 >= F && t < F) {
            b.flashPosition = t;
        } else if (t >= F && t <= E) {
            b.flashPosition = t;
            // A gap of one second would divide by zero, so it reports 100. The product is 64-bit
            // because a long gap times 100 can overflow 32 bits. For F = 1000, E = 1600 and t =
            // 1150 the progress is 25.
            b.flashProgress = E == F ? 100 : quint8(quint32(quint64(t - F) * 100 / (E - F)));
        }
    }

    for (auto it = points.constBegin(); it != points.constEnd(); ++it) {
        const Point& P = it.value();
        const quint32 t = it.key();
        // Points ahead of the gap have served to build up the carried state and are not sent
        // themselves. A zero coordinate also drops the point.
        if (P.data.sens_1 == 0 || P.data.sens_2 == 0 || t < F || t > E)
            continue;
        // Already on the bus: a live packet of that second, or an earlier read.
        if (sentBefore(b, t))
            continue;
        markSent(b, t);
        MobData R = P.data;
        updateSensor(R, makeSensor(0, packetNo));
        sendRecord(R, P.raw, RecordMessage::KindStored);
    }

    // The last record has not passed the end of the gap, so more may follow; a later record ends
    // the read.
    if (E >= L) {
        // A next start that does not move on would ask for the same records for ever.
        if (N <= b.flashRequestStart) {
            out.log(TR("Block %1: black box gives nothing newer; read ended").arg(b.blockNumber));
            endFlashRead(b, false);
            return;
        }
        b.flashWaitTicks = 0;
        flashReadRequest(b.blockNumber, fromUnix(N), 20);
    } else {
        b.flashIdle = true;
        b.flashPosition = 0;
        b.flashProgress = 255;
        b.flashRequest.clear();
        if (b.flashNotify)
            sendBBMessage(quint32(b.objectId), false);
    }
}

void BlockCore::sendBBMessage(quint32 objectId, bool start)
{
    MobData r = eventRecord(int(objectId), now());
    // Block 0 makes AppendSensor30 find the block by the record's object id. It reads the live
    // read state, so callers set position and progress before sending the event.
    AppendSensor30(r, 0);
    const QByteArray text = (start ? QString::fromUtf8("Начато считывание „черного ящика“. ")
                                   : QString::fromUtf8("Завершено считывание „черного ящика“. "))
                                .toUtf8()
        + (start ? "{101}" : "{102}");
    out.sendAction(QByteArrayLiteral("Information"), text, streamOf(r), QColor(Qt::blue), -1);
    InformationMessage m;
    m.record = r;
    m.text = text;
    m.level = 0;
    out.sendData(BusDataInformation, m.encode());
}

void BlockCore::AppendSensor30(MobData& data, quint32 block)
{
    ParvekObj* b = block != 0 ? blocks.find(block) : blockOfObject(data.id);
    if (!b)
        return;
    // The second is stored as raw bits in the float field, not converted: a float near 1.7 billion
    // has steps of 128 seconds. Readers must turn it back with bitsFromFloat. The idle progress
    // 255 becomes -1 in the signed status.
    const Sensor s(255, 30, floatFromBits(b->flashPosition), qint8(b->flashProgress));
    bool found = false;
    for (Sensor& e : data.sensors) {
        if (e.type == 30) {
            e = s;
            found = true;
        }
    }
    if (!found)
        data.sensors.append(s);
}

// Takes the first ready gap in list order and sends its first request. Call it only while no read
// is running, because it overwrites the read state without checking flashIdle.
void BlockCore::startFlashRead(ParvekObj& b)
{
    int index = -1;
    for (int i = 0; i < b.gaps.size(); ++i) {
        if (b.gaps.at(i).ready) {
            index = i;
            break;
        }
    }
    if (index < 0)
        return;
    // The gap leaves the list here, so from now on its unread rest survives only if endFlashRead
    // queues it again.
    const TimeInterval g = b.gaps.takeAt(index);
    b.flashNotify = g.notify;
    b.flashData = g.data;
    // Seeds the block's power state from before the gap, so the first records are judged by that
    // and not by the live state: 12.5 sets sensor65High to 1, 8.0 to 0. Without a sensor 65 the
    // block's current values stay.
    for (const Sensor& s : g.data.sensors) {
        if (s.type == 65) {
            b.sensor65Value = s.value;
            b.sensor65High = s.value >= 9.0f ? 1 : 0;
            break;
        }
    }
    out.sendAction(QByteArrayLiteral("InData"),
                   QStringLiteral("Auto Read flash. Modem=%1. Interval=%2 sec. Start from %3 to %4")
                       .arg(b.blockNumber)
                       .arg(g.to - g.from)
                       .arg(fromUnix(g.from).toString(Qt::ISODate), fromUnix(g.to).toString(Qt::ISODate))
                       .toUtf8(),
                   QByteArray(), QColor(Qt::blue), -1);
    b.flashFrom = g.from;
    b.flashTo = g.to;
    b.flashIdle = false;
    b.flashProgress = 0;
    b.flashPosition = 0;
    b.flashStarting = true;
    b.flashWaitTicks = 0;
    b.flashRepeats = 0;
    b.flashRetries = 0;
    b.flashRequeued = g.requeued;
    b.flashCommand = g.command;
    // An operator's read waits for the block from here, not from the command.
    if (g.command)
        b.pendingCommands.insert(QByteArrayLiteral("read_flash"), now());
    // The request starts at the time of the last known state, not at the start of the gap, so
    // records in between can bring flashData up to date before the first point is sent.
    flashReadRequest(b.blockNumber, fromUnix(quint32(g.data.time_unix)), 20);
}
