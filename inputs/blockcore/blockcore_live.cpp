// BlockCore: the live packets of the block protocol (power state and last state included) and
// the text reports of the earlier build.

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

namespace {

// The field sizes of the live packet: presence byte p, bit b.
const int kFieldSize[3][7] = {{2, 1, 2, 2, 1, 1, 1}, {1, 1, 6, 3, 2, 1, 1}, {1, 5, 1, 1, 1, 1, 1}};

bool fixedField(int p, int b)
{
    return (p == 1 && (b == 2 || b == 3)) || (p == 2 && b == 1);
}

bool areaField(int p, int b)
{
    return (p == 1 && b == 6) || (p == 2 && b == 0);
}

// Where the field after the one at s ends (positions as plain ints, never wrapping).
int fieldEnd(const QByteArray& d, int s, int p, int b)
{
    const int e = kFieldSize[p][b];
    if (!fixedField(p, b)) {
        while (s + e - 1 < d.size() && (byteAt(d, s + e - 1) & 0x80))
            s += e;
    }
    int r = s + e;
    if (areaField(p, b))
        r += r < d.size() ? 1 + 4 * int(byteAt(d, r)) : 1;
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Live packets

void BlockCore::readData(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* bp = blockOf(d, 4);
    if (!bp)
        return;
    ParvekObj& b = *bp;
    const quint32 block = b.blockNumber;

    MobData r = b.lastState;
    for (int i = r.sensors.size() - 1; i >= 0; --i) {
        if (r.sensors.at(i).type == 50 || r.sensors.at(i).type == 56)
            r.sensors.removeAt(i);
    }
    r.id = b.objectId;
    if (r.sensors.isEmpty())
        appendNativeSensors(r);

    b.peerAddress = sender;
    b.peerPort = port;

    const quint32 t0 = quint32(r.time_unix);
    const qint64 time = utcTime(d, 10);
    const quint32 t = time > 0 ? quint32(time) : now();
    r.time_unix = int(t);

    unsigned int y = 0, x = 0;
    TUtils::getCoords(d.mid(16, 8), y, x, true, false);
    r.sens_3 = int(bcd(d, 24, 2) * 1.82 / 10);
    r.sens_4 = int(bcd(d, 26, 2) / 10);
    if (byteAt(d, 28) == 'A') {
        updateSensor(r, makeSensor(13, 1));
        r.sens_1 = int(x);
        r.sens_2 = int(y);
    } else {
        updateSensor(r, makeSensor(13, 0, 15));
    }
    updateSensor(r, makeSensor(145, (byteAt(d, 29) & 1) ? 1 : 0));
    updateSensor(r, makeSensor(54, 1));

    int alarm = 0;
    int power = 0;
    int navigation = 0;
    int state14Status = 0;
    bool sensor50Changed = false;
    Sensor changed50;
    // Acknowledgements of the sensor areas go out once the record is on its way; the relays of
    // sensor 51 only when the record is not a repeat.
    QList<QByteArray> acks;
    QList<QByteArray> relays;

    int pos = 33;
    for (int p = 0; p < 3; ++p) {
        const quint8 presence = byteAt(d, 30 + p);
        for (int bit = 0; bit < 7; ++bit) {
            if (!(presence & (1 << bit)))
                continue;
            if (pos >= d.size())
                break; // a field past the datagram: nothing more to read
            const int end = fieldEnd(d, pos, p, bit);
            if (p == 0 && bit == 0) {
                const double v = le(d, pos, 2) * 0.03125;
                b.powerOk = true;
                if (v < 9.0) {
                    updateSensor(r, makeSensor(65, 0, 1));
                    power = 0;
                    alarm = 1;
                } else {
                    updateSensor(r, makeSensor(66, 0));
                    power = 1;
                    updateSensor(r, makeSensor(65, v));
                }
                b.powerOk = power != 0;
            } else if (p == 0 && bit == 2) {
                updateSensor(r, makeSensor(150, CalibrFuel(b.fuelRate, 2 * le(d, pos, 2), 150)));
            } else if (p == 0 && bit == 5) {
                for (const Sensor& e : stateCodeSensors(byteAt(d, pos) & 7)) {
                    updateSensor(r, e);
                    if (e.type == 14)
                        state14Status = e.status;
                }
            } else if (p == 0 && bit == 6) {
                updateSensor(r, makeSensor(57, (byteAt(d, pos) & 1) ? 1 : 0));
                updateSensor(r, makeSensor(58, (byteAt(d, pos) & 2) ? 1 : 0));
            } else if (p == 1 && bit == 5) {
                // Only the field's own bytes: the bytes after it belong to other fields.
                for (int i = 0; i < 5; ++i) {
                    const bool inside = pos + i < end && pos + i < d.size();
                    const int v = inside ? (byteAt(d, pos + i) & 7) : 0;
                    const int status = v != 0 && state14Status != 0 ? 1 : 0;
                    if (status)
                        alarm = 1;
                    updateSensor(r, makeSensor(97 + i, v, status));
                }
            } else if (areaField(p, bit)) {
                const bool alarmArea = p == 1;
                power = 255;
                const QByteArray area = d.mid(pos, qMax(0, d.size() - 2 - pos));
                int h = 0;
                while (h < area.size() && (quint8(area.at(h)) & 0x80))
                    ++h;
                QByteArray header = area.left(h);
                bool whole = h < area.size();
                header.append(whole ? area.at(h) : char(0));
                const int countAt = h + 1;
                const int n = countAt < area.size() ? quint8(area.at(countAt)) : 0;
                whole = whole && countAt < area.size();
                for (int j = 0; j < n && whole; ++j) {
                    const int recordAt = countAt + 1 + 4 * j;
                    if (recordAt + 4 > area.size()) {
                        whole = false; // the count claims more than the area holds
                        break;
                    }
                    const QList<Sensor> given = sensorParsing(area.mid(recordAt, 4), alarm, power, navigation);
                    for (Sensor s : given) {
                        if (s.type == 51) {
                            QByteArray payload;
                            QDataStream ps(&payload, QIODevice::WriteOnly);
                            ps.setVersion(QDataStream::Qt_4_5);
                            ps << r << qint32(s.value);
                            relays.append(payload);
                            if (!alarmArea)
                                updateSensor(r, s);
                            continue;
                        }
                        if (alarmArea) {
                            if (s.type == 65 && power == 0) {
                                s.value = 0;
                                s.status = 1;
                                alarm = 1;
                            }
                            updateSensor(r, s);
                            continue;
                        }
                        if (s.type == 50) {
                            if (s.value != float(b.sensor50Value)) {
                                b.sensor50Value = int(s.value);
                                sensor50Changed = true;
                                changed50 = s;
                                updateSensor(r, s);
                            }
                            continue;
                        }
                        if (s.type == 66) {
                            if (b.powerOk) {
                                s.value = 0;
                                s.status = 0;
                            }
                            b.sensor66Value = int(s.value);
                        }
                        updateSensor(r, s);
                    }
                }
                if (whole) {
                    if (!alarmArea) {
                        acks.append(confirmMesPacket(block, header, 0));
                    } else if (b.alarmOffPending) {
                        acks.append(confirmMesPacket(block, header, 1));
                        b.alarmOffPending = 0;
                    }
                } else {
                    out.log(TR("Block %1: sensor area not whole, not acknowledged").arg(block));
                }
            } else if (p == 2 && bit == 1) {
                quint64 v = 0;
                for (int i = 4; i >= 0; --i)
                    v = (v << 8) | byteAt(d, pos + i);
                updateSensor(r, makeSensor(20, double(v) / 100000.0));
            }
            pos = end;
        }
    }

    if (alarm == 0) {
        for (const Sensor& s : qAsConst(r.sensors)) {
            switch (s.type) {
            case 65: case 66: case 76: case 97: case 98: case 99: case 100: case 101: case 106:
                if (s.status != 0)
                    alarm = 1;
                break;
            default:
                break;
            }
            if (alarm)
                break;
        }
    }
    updateSensor(r, makeSensor(15, alarm, alarm));

    // A packet older than the last state (a late datagram), or dated beyond the far-ahead
    // allowance of the archive, is passed on but neither becomes the last state nor moves the
    // packet count: one glitched clock would otherwise hold the last state for good. A last state
    // already that far ahead gives way to any packet within the allowance.
    const bool ahead = !LastState::mayBe(t, now());
    const bool newer = !ahead && (t >= t0 || !LastState::mayBe(t0, now()));
    if (ahead)
        out.log(TR("Block %1: packet dated %2, over a day ahead of our clock: not taken as the last state")
                    .arg(block)
                    .arg(fromUnix(t).toString(Qt::ISODate)));
    // A repeat of the newest datagram, or a late one whose second is already on the bus (live
    // or read back), is acknowledged but not sent again.
    const bool repeat = t == t0 ? d == b.lastLive : !newer && sentBefore(b, t);
    if (repeat) {
        out.log(TR("Block %1: datagram of %2 already sent: dropped").arg(block).arg(fromUnix(t).toString(Qt::ISODate)));
        for (const QByteArray& a : qAsConst(acks))
            SendToBlock(block, a, QString());
        return;
    }
    for (const QByteArray& payload : qAsConst(relays))
        out.sendDataTo(BusDataBlockRecord, QStringLiteral("DB_Server1"), payload);
    if (newer) {
        const quint8 number = byteAt(d, 0);
        if (enableAcknowledgment && !b.sequenceUnknown && t0 != 0 && number != quint8(b.packetNumber + 1)
            && t > t0 + 1) {
            TimeInterval gap;
            gap.from = t0 + 1;
            gap.to = t - 1;
            gap.ready = true;
            gap.data = b.lastState;
            gap.notify = !silentAcknowledgment;
            b.gaps.append(gap);
        }
        // The first live packet after a lost connection closes the open gap.
        for (int i = 0; i < b.gaps.size(); ++i) {
            TimeInterval& g = b.gaps[i];
            if (g.ready)
                continue;
            if (t >= 1 && t - 1 >= g.from) {
                g.to = t - 1;
                g.ready = true;
            } else {
                b.gaps.removeAt(i);
            }
            break;
        }
        mergeGaps(b.gaps);
        b.packetNumber = number;
        b.sequenceUnknown = false;
    }
    updateSensor(r, makeSensor(0, byteAt(d, 0)));
    if (newer) {
        b.lastState = r;
        b.lastLive = d;
    }
    markSent(b, t);

    if (sensor50Changed && changed50.value != b.lastChange.value) {
        updateSensor(r, changed50);
        updateSensor(r, Sensor(255, 56, floatFromBits(t), 0));
        b.lastChange = changed50;
    }

    AppendSensor30(r, block);
    sendRecord(r, d, RecordMessage::KindLive);
    for (const QByteArray& a : qAsConst(acks))
        SendToBlock(block, a, QString());

    if (t0 != 0 && b.flashIdle)
        startFlashRead(b);
}

// ---------------------------------------------------------------------------------------------
// Text reports

void BlockCore::readReport(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    const QList<QByteArray> f = d.split(',');
    if (f.size() < 2 || f.at(0) != "+RESP:GTTRI")
        return;
    bool ok = false;
    const quint32 device = f.at(1).toUInt(&ok);
    ParvekObj* bp = ok && device != 0 ? blocks.find(device) : nullptr;
    if (!bp)
        return;
    if (f.size() < 13) {
        out.log(TR("Report of device %1 with %2 fields (13 needed): ignored").arg(device).arg(f.size()));
        return;
    }
    ParvekObj& b = *bp;
    MobData r = b.lastState;
    r.id = b.objectId;
    if (r.sensors.isEmpty())
        appendNativeSensors(r);

    auto number = [](const QByteArray& text) {
        bool isNumber = false;
        const double v = text.toDouble(&isNumber);
        return isNumber && std::isfinite(v) ? v : 0.0;
    };
    const double x = number(f.at(10));
    const double y = number(f.at(11));
    // "yyyyMMddHHmmss", UTC.
    const QByteArray& stamp = f.at(12);
    qint64 secs = -1;
    bool digits = stamp.size() == 14;
    for (char c : stamp)
        digits = digits && c >= '0' && c <= '9';
    if (digits) {
        auto num = [&stamp](int pos, int n) { return stamp.mid(pos, n).toInt(); };
        secs = utcSeconds(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2));
    }
    // A time the block cannot mean (unreadable or before 1970) becomes the receipt time.
    r.time_unix = secs > 0 && secs <= std::numeric_limits<qint32>::max() ? int(secs) : int(now());

    b.peerAddress = sender;
    b.peerPort = port;

    const quint32 n = f.at(9).toUInt(&ok);
    const quint8 n8 = ok ? quint8(n & 0xFF) : 0;
    updateSensor(r, makeSensor(21, n8));
    // Degrees beyond the globe would overflow when scaled: no position then.
    const bool inRange = std::fabs(x) <= 180.0 && std::fabs(y) <= 90.0;
    if (n8 > 7 && inRange) {
        updateSensor(r, makeSensor(13, 1));
        r.sens_1 = int(std::trunc(x * 10000000.0));
        r.sens_2 = int(std::trunc(y * 10000000.0));
    } else {
        updateSensor(r, makeSensor(13, 0, 15));
    }
    const quint32 speed = f.at(6).toUInt(&ok);
    r.sens_3 = ok ? int(qMin(std::trunc(double(speed) * 1.60934), 2147483647.0)) : 0;
    const double course = number(f.at(7));
    r.sens_4 = std::fabs(course) < 2147483647.0 ? int(std::trunc(course)) : 0;
    updateSensor(r, makeSensor(54, 1));
    // Each report is the device's newest state: the next report without a fix keeps its position.
    b.lastState = r;
    AppendSensor30(r, b.blockNumber);
    sendRecord(r, d, RecordMessage::KindLive);
}
