// The block input point's intake, decoders, commands and housekeeping.

#include "inputs/blockcore/blockcore.h"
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

#define TR(text) QCoreApplication::translate("TKernelInputPoint", text)

namespace {

Sensor makeSensor(int type, double value, int status = 0)
{
    return Sensor(255, qint16(type), float(value), qint8(status));
}

bool sentBefore(const ParvekObj& b, quint32 t)
{
    return std::binary_search(b.sentSeconds.cbegin(), b.sentSeconds.cend(), t);
}

void markSent(ParvekObj& b, quint32 t)
{
    auto it = std::lower_bound(b.sentSeconds.begin(), b.sentSeconds.end(), t);
    if (it != b.sentSeconds.end() && *it == t)
        return;
    b.sentSeconds.insert(it, t);
    if (b.sentSeconds.size() > ParvekObj::MaxSentSeconds)
        b.sentSeconds.removeFirst();
}

// Ready gaps that overlap or touch become one, so that no second is read twice: the earliest
// start, the latest end, and the state before the earliest start (the block's own rather than a
// server notice's when both start together).
void mergeGaps(QList<TimeInterval>& gaps)
{
    for (int i = 0; i < gaps.size(); ++i) {
        if (!gaps.at(i).ready)
            continue;
        for (int j = i + 1; j < gaps.size();) {
            TimeInterval& a = gaps[i];
            const TimeInterval& c = gaps.at(j);
            if (!c.ready || qint64(c.from) > qint64(a.to) + 1 || qint64(a.from) > qint64(c.to) + 1) {
                ++j;
                continue;
            }
            if (c.from < a.from || (c.from == a.from && a.notice && !c.notice)) {
                a.data = c.data;
                a.notice = c.notice;
            }
            a.from = qMin(a.from, c.from);
            a.to = qMax(a.to, c.to);
            a.notify = a.notify || c.notify;
            a.command = a.command || c.command;
            a.requeued = a.requeued && c.requeued;
            gaps.removeAt(j);
            j = i + 1; // the wider gap may now meet one it passed
        }
    }
}

quint8 byteAt(const QByteArray& d, int i)
{
    return i >= 0 && i < d.size() ? quint8(d.at(i)) : 0;
}

quint32 le(const QByteArray& d, int pos, int n)
{
    quint32 v = 0;
    for (int i = n - 1; i >= 0; --i)
        v = (v << 8) | byteAt(d, pos + i);
    return v;
}

// Packed decimal digits of n bytes read as one decimal number; a nibble above 9 makes it 0.
quint32 bcd(const QByteArray& d, int pos, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i) {
        const quint8 b = byteAt(d, pos + i);
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return 0;
        v = v * 100 + (b >> 4) * 10 + (b & 0x0F);
    }
    return v;
}

// Six BCD bytes (day, month, year - 2000, hour, minute, second) as UTC Unix seconds; -1 when they
// make no date and time the archive can hold. Computed directly: going through the local zone costs a time-zone file
// look-up per call.
qint64 utcTime(const QByteArray& d, int pos)
{
    if (d.size() < pos + 6)
        return -1;
    auto field = [&](int i) {
        const quint8 b = byteAt(d, pos + i);
        return ((b >> 4) <= 9 ? (b >> 4) * 10 : 0) + ((b & 0x0F) <= 9 ? (b & 0x0F) : 0);
    };
    const qint64 t = utcSeconds(2000 + field(2), field(1), field(0), field(3), field(4), field(5));
    // Records carry 32-bit signed seconds: a date past 2038 is as impossible as day 0.
    return t <= std::numeric_limits<qint32>::max() ? t : -1;
}

QDateTime fromUnix(quint32 t)
{
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC);
}

bool hasSensor(const MobData& r, int type, double value)
{
    for (const Sensor& s : r.sensors) {
        if (s.type == type && s.value == float(value))
            return true;
    }
    return false;
}

QByteArray streamOf(const MobData& r)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << r;
    return bytes;
}

MobData eventRecord(int objectId, quint32 t)
{
    MobData r;
    r.id = objectId;
    r.time_unix = int(t);
    return r;
}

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

// A parsed "name" = integer value of a command; false when the text is no integer in range.
bool intParam(const QByteArray& value, qint64 min, qint64 max, qint64& out)
{
    bool ok = false;
    const qint64 v = value.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    out = v;
    return v >= min && v <= max;
}

// "a.b.c.d:port" with a port 1..65535.
bool serverTextOk(const QByteArray& value)
{
    const QList<QByteArray> parts = value.split(':');
    if (parts.size() != 2)
        return false;
    QHostAddress a;
    if (!a.setAddress(QString::fromLatin1(parts.at(0))) || a.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    if (parts.at(0).count('.') != 3)
        return false;
    bool ok = false;
    const int port = parts.at(1).toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

// An ISO 8601 date-time; one without a zone is UTC.
QDateTime isoUtc(const QByteArray& text)
{
    const QDateTime dt = QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate);
    if (!dt.isValid())
        return QDateTime();
    if (dt.timeSpec() == Qt::LocalTime)
        return QDateTime(dt.date(), dt.time(), Qt::UTC);
    return dt.toUTC();
}

} // namespace

BlockCore::BlockCore(Variant variant, BlockOutput& output)
    : clock([] { return quint32(QDateTime::currentSecsSinceEpoch()); })
    , kind(variant)
    , out(output)
{
}

bool BlockCore::addBlock(const ParvekObj& block)
{
    if (block.blockNumber == 0 || block.blockNumber > 0xFFFFFF)
        return false;
    blocks.insert(block.blockNumber, block);
    return true;
}

ParvekObj* BlockCore::blockOf(const QByteArray& datagram, int pos) const
{
    const quint32 n = blockNumberAt(datagram, pos);
    return n != 0 ? blocks.find(n) : nullptr;
}

ParvekObj* BlockCore::blockOfObject(int objectId) const
{
    return blocks.findObject(objectId);
}

bool BlockCore::fromBlock(const ParvekObj& b, const QHostAddress& sender, quint16 port, const char* what)
{
    if (b.peerPort != 0 && b.peerPort == port && b.peerAddress.isEqual(sender, QHostAddress::TolerantConversion))
        return true;
    out.log(TR("%1 for block %2 from %3:%4, which is not the block's address: dropped")
                .arg(QLatin1String(what))
                .arg(b.blockNumber)
                .arg(sender.toString())
                .arg(port));
    return false;
}

void BlockCore::showInData(const QString& text, const QByteArray& bytes, const QColor& colour)
{
    if (inputDataOn)
        out.sendAction(QByteArrayLiteral("InData"), text.toUtf8(), bytes, colour, -1);
}

void BlockCore::sendRecord(const MobData& record, const QByteArray& raw, qint8 recordKind)
{
    RecordMessage m;
    m.record = record;
    m.packet = raw;
    m.kind = recordKind;
    m.flag = 0;
    out.sendData(BusDataRecord, m.encode());
}

// ---------------------------------------------------------------------------------------------
// Intake

void BlockCore::datagram(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    if (inputDataOn)
        showInData(TR("Received data from %1:%2").arg(sender.toString()).arg(port), d, QColor(Qt::blue));
    silentMinutes = 0;
    if (kind == TextReports) {
        readReport(d, sender, port);
        return;
    }
    quint32 number = 0;
    const BlockDatagram k = classifyDatagram(d, &number);
    switch (k) {
    case BlockDatagram::None:
        return;
    case BlockDatagram::SignOn: {
        ParvekObj* b = number != 0 ? blocks.find(number) : nullptr;
        if (!b)
            return;
        b->peerAddress = sender;
        b->peerPort = port;
        b->packetNumber = byteAt(d, 0);
        SendToBlock(number, QByteArray::fromHex("010101000000"), QString());
        return;
    }
    case BlockDatagram::FlashAnswer:
        readFlashAnswer(d, sender, port);
        return;
    case BlockDatagram::FlashData:
        readFlashData(d, sender, port);
        return;
    case BlockDatagram::Live:
        readData(d, sender, port);
        return;
    case BlockDatagram::SettingsAnswer:
        readIPSettings(d, sender, port);
        return;
    default:
        acknowledge(k, d, sender, port);
        return;
    }
}

void BlockCore::acknowledge(BlockDatagram k, const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    const bool shortLayout = k == BlockDatagram::StatusAck || k == BlockDatagram::EraseAck;
    ParvekObj* b = blockOf(d, shortLayout ? 4 : 6);
    if (!b || !fromBlock(*b, sender, port, "Acknowledgement"))
        return;
    switch (k) {
    case BlockDatagram::OutputAck:
        if (byteAt(d, 12) == 0)
            closeOldest(*b, {"out1_on", "out1_off"});
        else
            closeOldest(*b, {"out2_on", "out2_off"});
        break;
    case BlockDatagram::StatusAck:
        closeOldest(*b, {"guard_on", "guard_off", "sleep", "active_duty", "bb_guard_on_kvb", "bb_guard_off_kvb"});
        break;
    case BlockDatagram::PowerSaveAck:
        closeOldest(*b, {"powersave_mode_on", "powersave_mode_off"});
        break;
    case BlockDatagram::MainServerAck:
        closeOldest(*b, {"active"});
        break;
    case BlockDatagram::AddServerAck:
        closeOldest(*b, {"setup_ip"});
        break;
    case BlockDatagram::LiveSignalAck:
        closeOldest(*b, {"gen_timeout"});
        break;
    case BlockDatagram::RadioAck:
        closeOldest(*b, {"ukv_config"});
        break;
    case BlockDatagram::EraseAck:
        b->packetNumber = quint8(b->packetNumber + 1);
        closeOldest(*b, {"erase_flash"});
        break;
    default:
        break;
    }
}

// One answer confirms one request: the oldest pending command of its list.
void BlockCore::closeOldest(ParvekObj& b, const QList<QByteArray>& words)
{
    QByteArray oldest;
    quint32 when = 0;
    for (const QByteArray& w : words) {
        auto it = b.pendingCommands.constFind(w);
        if (it == b.pendingCommands.constEnd())
            continue;
        if (oldest.isNull() || it.value() < when) {
            oldest = w;
            when = it.value();
        }
    }
    if (!oldest.isNull())
        SendCommandConfirm(b.blockNumber, oldest, true);
}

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
    const TimeInterval g = b.gaps.takeAt(index);
    b.flashNotify = g.notify;
    b.flashData = g.data;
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
    flashReadRequest(b.blockNumber, fromUnix(quint32(g.data.time_unix)), 20);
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

// ---------------------------------------------------------------------------------------------
// Black box

void BlockCore::flashReadRequest(quint32 block, const QDateTime& from, int count)
{
    const QByteArray p = flashReadRequestPacket(block, from, count);
    if (ParvekObj* b = blocks.find(block)) {
        b->flashRequest = p;
        b->flashRequestStart = quint32(from.toSecsSinceEpoch());
    }
    SendToBlock(block, p, TR("read flash request"));
}

void BlockCore::flashErase(quint32 block)
{
    SendToBlock(block, flashErasePacket(block), TR("flash erase"));
}

void BlockCore::repeatFlashRequest(ParvekObj& b)
{
    b.flashWaitTicks = 0;
    if (b.flashRequest.isEmpty())
        flashReadRequest(b.blockNumber, fromUnix(b.flashPosition != 0 ? b.flashPosition : b.flashFrom), 20);
    else
        SendToBlock(b.blockNumber, b.flashRequest, TR("read flash request"));
}

void BlockCore::endFlashRead(ParvekObj& b, bool requeueRest)
{
    if (requeueRest) {
        const quint32 from = qMax(b.flashFrom, b.flashPosition != 0 ? b.flashPosition + 1 : b.flashFrom);
        if (!b.flashRequeued && from <= b.flashTo) {
            TimeInterval rest;
            rest.from = from;
            rest.to = b.flashTo;
            rest.ready = true;
            rest.data = b.flashData;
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
    b.flashIdle = true;
    b.flashPosition = 0;
    b.flashProgress = 255;
    b.flashRequest.clear();
    if (b.flashNotify)
        sendBBMessage(quint32(b.objectId), false);
}

void BlockCore::readFlashAnswer(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* b = blockOf(d, 4);
    if (!b || !fromBlock(*b, sender, port, "Black-box answer"))
        return;
    b->pendingCommands.remove("read_flash");
    b->packetNumber = byteAt(d, 0);
    b->flashWaitTicks = 0;
}

void BlockCore::readFlashData(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* bp = blockOf(d, 4);
    if (!bp || !fromBlock(*bp, sender, port, "Black-box data"))
        return;
    ParvekObj& b = *bp;
    b.pendingCommands.remove("read_flash");
    b.packetNumber = byteAt(d, 0);
    if (b.flashIdle)
        return;
    b.flashWaitTicks = 0;
    b.flashRetries = 0;
    if (b.flashStarting) {
        b.flashProgress = 0;
        b.flashPosition = 0;
        if (b.flashNotify)
            sendBBMessage(quint32(b.objectId), true);
        b.flashStarting = false;
    }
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
    b.flashRepeats = 0;

    const quint32 F = b.flashFrom;
    const quint32 E = b.flashTo;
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
            const QList<Sensor> copy = fd.sensors;
            for (Sensor s : copy) {
                if (s.type == 65) {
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
            MobData M = points.contains(t) ? points.value(t).data : fd;
            M.time_unix = int(t);
            M.id = b.objectId;
            points[t].raw += rec;
            const quint8 bb = byteAt(rec, 9) | (bit7 ? 0x80 : 0);
            const quint8 c = byteAt(rec, 10), dd = byteAt(rec, 11), e = byteAt(rec, 12), f = byteAt(rec, 13);
            const quint32 s = le(rec, 14, 4);
            updateSensor(M, makeSensor(13, bit7 ? 1 : 0, bit7 ? 0 : 1));
            const int pw = (bb >> 5) & 3;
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
            updateSensor(M, makeSensor(50, low != 0 ? low - 1 : 3));
            const int g[5] = {c >> 5, (c >> 2) & 7, ((c & 3) << 1) | (dd >> 7), (dd >> 4) & 7, (dd >> 1) & 7};
            for (int i = 0; i < 5; ++i) {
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
            updateSensor(M, makeSensor(15, A, A));
            for (int i = 0; i < 4; ++i)
                updateSensor(M, makeSensor(57 + i, (e >> i) & 1));
            updateSensor(M, makeSensor(145, (e >> 7) & 1));
            updateSensor(M, makeSensor(20, double(s) / 100000.0));
            points[t].data = M;
            fd = M;
            break;
        }
        default:
            break;
        }
        if (t + 899 >= F && t < F) {
            b.flashPosition = t;
        } else if (t >= F && t <= E) {
            b.flashPosition = t;
            b.flashProgress = E == F ? 100 : quint8(quint32(quint64(t - F) * 100 / (E - F)));
        }
    }

    for (auto it = points.constBegin(); it != points.constEnd(); ++it) {
        const Point& P = it.value();
        const quint32 t = it.key();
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

// ---------------------------------------------------------------------------------------------
// Settings

Settings* BlockCore::loadSettings(const QString& text, quint32 block) const
{
    QString problem;
    Settings* s = Settings::LoadSettings(text, &problem);
    if (!problem.isEmpty())
        out.log(TR("Block %1: settings document refused (%2); defaults used").arg(block).arg(problem));
    return s;
}

bool BlockCore::settingsPending(const ParvekObj& b) const
{
    return b.pendingCommands.contains("active") || b.pendingCommands.contains("setup_ip");
}

void BlockCore::readIPSettings(const QByteArray& d, const QHostAddress& sender, quint16 port)
{
    ParvekObj* bp = blockOf(d, 6);
    if (!bp || !fromBlock(*bp, sender, port, "Settings answer"))
        return;
    ParvekObj& b = *bp;
    // Only an answer to our own request may change what we write back to the block.
    if (!settingsPending(b)) {
        out.log(TR("Block %1: settings answer while no settings command waits: dropped").arg(b.blockNumber));
        return;
    }
    std::unique_ptr<Settings> s(loadSettings(b.blockConfig, b.blockNumber));
    const quint32 ip = (quint32(byteAt(d, 12)) << 24) | (quint32(byteAt(d, 13)) << 16) | (quint32(byteAt(d, 14)) << 8) | byteAt(d, 15);
    const QString server = QStringLiteral("%1:%2").arg(QHostAddress(ip).toString()).arg(le(d, 16, 2));
    const bool on = byteAt(d, 18) != 0;
    const quint32 period = le(d, 26, 2);
    const quint32 distance = le(d, 32, 4);
    const bool angle = byteAt(d, 36) != 0;
    if (byteAt(d, 10) == 0x7E) {
        s->setMainServer(server);
        s->set("MainDist", int(distance));
        s->set("MainServerStatus", on);
        s->set("MainAngleMode", angle);
        s->set("MainTime", int(period));
        b.settingsReceived |= 1;
    } else {
        s->setAddServer(server);
        s->set("AddServerStatus", on);
        s->set("AddAngleMode", angle);
        b.settingsReceived |= 2;
    }
    b.blockConfig = s->SaveSettings();
    if (b.settingsReceived == 3) {
        b.settingsReceived = 0;
        updateIpSettings(b.blockNumber);
        writeIpSettings(b.blockNumber, 0);
        writeIpSettings(b.blockNumber, 1);
    }
}

void BlockCore::updateIpSettings(quint32 block)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> B(loadSettings(b->blockConfig, block));
    std::unique_ptr<Settings> C(loadSettings(b->commandConfig, block));
    if (C->boolValue("MainIpFlag")) {
        B->setMainServer(C->mainServer());
        B->set("MainServerStatus", true);
        B->set("MainIpFlag", false);
    }
    if (C->boolValue("AddIpFlag")) {
        B->setAddServer(C->additionalServer());
        B->set("AddServerStatus", true);
        B->set("AddIpFlag", false);
    }
    // The reporting criteria of "active" apply whether or not a server change is asked too.
    if (b->pendingCommands.contains("active")) {
        B->set("MainDist", C->intValue("MainDist"));
        B->set("MainTime", C->intValue("MainTime"));
        B->set("MainAngleMode", C->boolValue("MainAngleMode"));
        B->set("MainServerStatus", true);
        B->set("AddServerStatus", true);
    }
    b->blockConfig = B->SaveSettings();
}

void BlockCore::IPSettingsRequest(quint32 block, int which)
{
    SendToBlock(block, settingsRequestPacket(block, which == 0 ? 0x7E : which == 1 ? 0x7F : 0), QString());
}

void BlockCore::writeBbSettings(quint32 block)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> s(loadSettings(b->blockConfig, block));
    SendToBlock(block, bbSettingsPacket(block, *s), QString());
}

void BlockCore::writeIpSettings(quint32 block, int which)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> s(loadSettings(b->blockConfig, block));
    SendToBlock(block, ipSettingsPacket(block, *s, which), QString());
}

void BlockCore::writeLsSettings(quint32 block)
{
    ParvekObj* b = blocks.find(block);
    if (!b)
        return;
    std::unique_ptr<Settings> s(loadSettings(b->blockConfig, block));
    SendToBlock(block, lsSettingsPacket(block, *s), QString());
    b->settingsReceived = 0;
}

// ---------------------------------------------------------------------------------------------
// Sending and confirmations

void BlockCore::SendToBlock(quint32 block, const QByteArray& data, const QString& note)
{
    if (ParvekObj* b = blocks.find(block)) {
        SendToBlock(b->peerAddress, quint16(b->peerPort), data, note);
        return;
    }
    showInData(TR("Can't send data to block '%1'. Number modem not registered.").arg(block), data, QColor(Qt::red));
}

void BlockCore::SendToBlock(const QHostAddress& address, quint16 port, const QByteArray& data, const QString& note)
{
    if (address.isNull() || port == 0) {
        showInData(TR("Incorrect address to send data: %1:%2").arg(address.toString()).arg(port), data, QColor(Qt::red));
        return;
    }
    if (inputDataOn) {
        QString text = TR("Send data to %1:%2").arg(address.toString()).arg(port);
        if (!note.isEmpty())
            text += QStringLiteral(" (%1)").arg(note);
        showInData(text, data, QColor(Qt::red));
    }
    out.sendDatagram(address, port, data);
}

void BlockCore::setStatus(quint32 block, int status)
{
    SendToBlock(block, setStatusPacket(block, status), QString());
}

void BlockCore::setOutput(quint32 block, int output, int state)
{
    SendToBlock(block, setOutputPacket(block, output, state), QString());
}

void BlockCore::setPowerSaveMode(quint32 block, bool on)
{
    SendToBlock(block, setPowerSaveModePacket(block, on), QString());
}

void BlockCore::alarmOffSlot(quint32 block)
{
    // Only loaded blocks: an unknown number must not create a record.
    if (ParvekObj* b = blocks.find(block))
        b->alarmOffPending = 1;
}

void BlockCore::SendCommandConfirm(quint32 block, const QByteArray& word, bool confirmed)
{
    ParvekObj* b = blocks.find(block);
    if (!b || !b->pendingCommands.contains(word))
        return;
    const MobData record = eventRecord(b->objectId, now());
    const QString desc = out.commandDescription(b->objectId, word);
    const QString text = confirmed
        ? QString::fromUtf8("Команда '%1' выполнена").arg(desc) + QStringLiteral("{260}")
        : QString::fromUtf8("Подтверждение о выполнении команды '%1' не получено").arg(desc) + QStringLiteral("{261}");
    SendInformation(record, text.toUtf8());
    WriteToLog(record, text, confirmed ? 0 : 1);
    b->pendingCommands.remove(word);
}

void BlockCore::SendInformation(const MobData& record, const QByteArray& text)
{
    MobData copy = record;
    AppendSensor30(copy, 0);
    out.sendAction(QByteArrayLiteral("Information"), text, streamOf(copy), QColor(Qt::red), -1);
}

void BlockCore::WriteToLog(const MobData& record, const QString& text, uchar level)
{
    InformationMessage m;
    m.record = record;
    m.text = text.toUtf8();
    m.level = level;
    out.sendData(BusDataInformation, m.encode());
}

// ---------------------------------------------------------------------------------------------
// Housekeeping

void BlockCore::confirmTick()
{
    const quint32 t = now();
    for (ParvekObj* b : blocks.hash()) {
        const QHash<QByteArray, quint32> pending = b->pendingCommands;
        for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
            if (t - it.value() > ConfirmTimeout)
                SendCommandConfirm(b->blockNumber, it.key(), false);
        }
    }
}

bool BlockCore::watchdogTick()
{
    ++silentMinutes;
    if (silentMinutes <= 10)
        return false;
    const MobData r = eventRecord(0, now());
    const QByteArray text = QString::fromUtf8("Нет интернет соединения с блоками ВКБ-1. ").toUtf8() + "{103}";
    InformationMessage m;
    m.record = r;
    m.text = text;
    m.level = 1;
    const QByteArray payload = m.encode();
    out.sendAction(QByteArrayLiteral("Information"), text, payload, QColor(Qt::green), -1);
    silentMinutes = 0;
    out.sendData(BusDataInformation, payload);
    return true;
}

void BlockCore::flashRetryTick()
{
    for (ParvekObj* b : blocks.hash()) {
        if (b->flashIdle)
            continue;
        const int before = b->flashWaitTicks++;
        if (before <= flashRetryTimeout)
            continue;
        if (++b->flashRetries > MaxFlashRetries) {
            endFlashRead(*b, true);
            continue;
        }
        repeatFlashRequest(*b);
    }
}

// ---------------------------------------------------------------------------------------------
// Bus

void BlockCore::NewData(uchar type, const QByteArray& data, const QString& fromServer)
{
    // Relayed to the monitoring server and the position filter, never back to where it came from.
    for (const QString& target : {QStringLiteral("Watchserver1"), QStringLiteral("Fixsieve1")}) {
        if (target != fromServer)
            out.sendDataTo(type, target, data);
    }
    if (type != BusDataRecord)
        return;
    RecordMessage m;
    if (!RecordMessage::decode(data, m))
        return;
    for (ParvekObj* b : blocks.hash()) {
        if (b->objectId != m.record.id)
            continue;
        for (const Sensor& s : qAsConst(m.record.sensors)) {
            if (s.type == 66 || s.type == 106)
                updateSensor(b->busData, s);
        }
    }
}

QString BlockCore::aboutText() const
{
    const QString text = QString::fromUtf8("----\nИнформация о сборке.\nВерсия модуля: %1\nВерсия Tessil: %6\n\n----\n"
                                           "Информация о работе модуля.\nПодразделение: %2\nСлушается порт: %4\n"
                                           "Загружено объектов: %5");
    const QString revision = kind == TextReports ? QStringLiteral("7:9751a2f03dd2") : QStringLiteral("143:152405bdcb20");
    return text.arg(QStringLiteral("5.4.") + revision, subdivision, QString::number(udpPort),
                    QString::number(blocks.size()), getTessilVersion());
}

void BlockCore::AdminCommand(const QByteArray& command, const QByteArray& data, int id)
{
    if (command == "Connection_state_changed") {
        // A server notice, relayed by the supervisor: never from an operator.
        if (id != 0) {
            out.log(TR("Connection_state_changed from user %1 refused").arg(id));
            return;
        }
        QDataStream s(data);
        s.setVersion(QDataStream::Qt_4_5);
        MobData m;
        bool connected = false;
        s >> m >> connected;
        if (s.status() != QDataStream::Ok)
            return;
        ParvekObj* b = blockOfObject(m.id);
        if (!b)
            return;
        if (connected) {
            for (int i = 0; i < b->gaps.size(); ++i) {
                TimeInterval& g = b->gaps[i];
                if (g.ready)
                    continue;
                const quint32 to = quint32(m.time_unix) - 1;
                if (m.time_unix >= 1 && to >= g.from) {
                    g.to = to;
                    g.ready = true;
                } else {
                    b->gaps.removeAt(i);
                }
                break;
            }
            mergeGaps(b->gaps);
        } else {
            for (const TimeInterval& g : qAsConst(b->gaps)) {
                if (!g.ready)
                    return;
            }
            if (hasSensor(m, 49, 3.0))
                return;
            TimeInterval g;
            const qint64 from = qint64(quint32(m.time_unix)) + 1 - b->timeConnect;
            g.from = quint32(qMax<qint64>(1, from));
            g.data = m;
            // The notice comes a connection time after the last datagram: the read starts where
            // the gap does, not at the notice.
            g.data.time_unix = int(g.from - 1);
            g.notice = true;
            g.notify = true;
            b->gaps.append(g);
        }
        return;
    }
    if (command == "QuitSignal") {
        if (id == -1)
            out.quit(0);
        else
            out.log(TR("QuitSignal from user %1 refused").arg(id));
        return;
    }
    if (command == "Input_Data_On") {
        inputDataOn = true;
        return;
    }
    if (command == "Input_Data_Off") {
        inputDataOn = false;
        return;
    }
    if (command == "About") {
        out.sendAction(QByteArrayLiteral("About"), aboutText().toUtf8(), QByteArray(), QColor(Qt::red), id);
        return;
    }
    if (command == "Sensors_update")
        return;
    static const QSet<QByteArray> deviceWords = {
        "out1_on", "out1_off", "out2_on", "out2_off", "powersave_mode_on", "powersave_mode_off", "active_duty",
        "sleep", "guard_on", "guard_off", "erase_flash", "alarm_off", "stop_flash", "read_flash", "active",
        "bb_guard_on_kvb", "bb_guard_off_kvb", "setup_ip", "gen_timeout", "ukv_config"};
    if (!deviceWords.contains(command))
        return;
    const DeviceCommand cmd = DeviceCommand::parse(data);
    ParvekObj* b = blockOfObject(cmd.objectId);
    if (!b || b->blockNumber == 0)
        return;
    QString why;
    if (!out.userMayRun(id, cmd.objectId, command, &why)) {
        out.log(TR("Command %1 for object %2 refused: %3").arg(QString::fromUtf8(command)).arg(cmd.objectId).arg(why));
        return;
    }
    deviceCommand(*b, command, data, id);
}

void BlockCore::userEvent(int userId, int objectId, const QByteArray& command, quint32 t)
{
    const QString text = QString::fromUtf8("Пользователь '%1' отправил команду '%2'")
                             .arg(out.userName(userId), out.commandDescription(objectId, command))
        + QStringLiteral("{263}");
    WriteToLog(eventRecord(objectId, t), text, 0);
}

void BlockCore::recordCommand(ParvekObj& b, const QByteArray& command, quint32 t)
{
    b.pendingCommands.insert(command, t);
}

// Recorded, logged and closed at once with {261}: nothing goes to the block.
void BlockCore::refuseCommand(ParvekObj& b, const QByteArray& command, int userId, quint32 t, const QString& why)
{
    if (!why.isEmpty())
        out.log(TR("Command %1 for block %2 refused: %3").arg(QString::fromUtf8(command)).arg(b.blockNumber).arg(why));
    recordCommand(b, command, t);
    userEvent(userId, b.objectId, command, t);
    SendCommandConfirm(b.blockNumber, command, false);
}

void BlockCore::deviceCommand(ParvekObj& b, const QByteArray& command, const QByteArray& data, int userId)
{
    const quint32 block = b.blockNumber;
    const quint32 t = now();
    const DeviceCommand cmd = DeviceCommand::parse(data);
    auto plain = [&](const std::function<void()>& send) {
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        send();
    };
    if (command == "out1_on")
        return plain([&] { setOutput(block, 0, 1); });
    if (command == "out1_off")
        return plain([&] { setOutput(block, 0, 0); });
    if (command == "out2_on")
        return plain([&] { setOutput(block, 1, 1); });
    if (command == "out2_off")
        return plain([&] { setOutput(block, 1, 0); });
    if (command == "powersave_mode_on")
        return plain([&] { setPowerSaveMode(block, true); });
    if (command == "powersave_mode_off")
        return plain([&] { setPowerSaveMode(block, false); });
    if (command == "active_duty")
        return plain([&] { setStatus(block, 0); });
    if (command == "sleep")
        return plain([&] { setStatus(block, 2); });
    if (command == "guard_on")
        return plain([&] { setStatus(block, 3); });
    if (command == "guard_off")
        return plain([&] {
            setStatus(block, 4);
            b.alarmOffPending = 1;
        });
    if (command == "erase_flash")
        return plain([&] { flashErase(block); });
    if (command == "alarm_off") {
        b.alarmOffPending = 1;
        return;
    }
    if (command == "stop_flash") {
        b.flashProgress = 255;
        b.flashPosition = 0;
        if (!b.flashIdle)
            sendBBMessage(quint32(b.objectId), false);
        b.flashIdle = true;
        b.flashRequest.clear();
        b.gaps.clear();
        return;
    }
    if (command == "read_flash") {
        QDateTime from, to;
        if (cmd.params.size() > 0 && cmd.params.at(0).first == "datetime_from")
            from = isoUtc(cmd.params.at(0).second);
        if (cmd.params.size() > 1 && cmd.params.at(1).first == "datetime_to")
            to = isoUtc(cmd.params.at(1).second);
        if (!from.isValid() || !to.isValid() || from >= to || from.toSecsSinceEpoch() < 902
            || to.toSecsSinceEpoch() > 0xFFFFFFFFll) {
            refuseCommand(b, command, userId, t, QString());
            return;
        }
        userEvent(userId, b.objectId, command, t);
        // Text reports never start a read: the command waits from now and is reported unconfirmed.
        if (kind == TextReports)
            recordCommand(b, command, t);
        TimeInterval g;
        g.from = quint32(from.toSecsSinceEpoch());
        g.to = quint32(to.toSecsSinceEpoch());
        g.ready = true;
        g.notify = true;
        g.command = true;
        g.data.id = b.objectId;
        if (!out.previousRecord(g.data, g.from, 901)) {
            WriteToLog(eventRecord(b.objectId, t),
                       TR("BB read: can not find data in DB from last 15 minutes to fill first data."), 1);
            g.data.sensors.clear();
            appendNativeSensors(g.data);
            g.data.id = b.objectId;
            g.data.time_unix = int(g.from - 901);
        }
        b.gaps.append(g);
        mergeGaps(b.gaps);
        return;
    }
    if (command == "active") {
        if (cmd.params.size() != 6)
            return;
        std::unique_ptr<Settings> s(loadSettings(b.commandConfig, block));
        bool needDistance = false, needAngle = false, needTimeout = false;
        QByteArray distanceText, timeoutText;
        for (const auto& p : cmd.params) {
            if (p.first == "need_distance")
                needDistance = p.second.toInt() / 2 != 0;
            else if (p.first == "need_angle")
                needAngle = p.second.toInt() / 2 != 0;
            else if (p.first == "need_timeout")
                needTimeout = p.second.toInt() / 2 != 0;
            else if (p.first == "distance")
                distanceText = p.second;
            else if (p.first == "timeout")
                timeoutText = p.second;
        }
        if (!needDistance && !needAngle && !needTimeout) {
            refuseCommand(b, command, userId, t, QString());
            return;
        }
        qint64 distance = 1000000, timeout = 240;
        // The block holds the distance in 32 bits (units of 1/100) and the period in 16.
        if (needDistance && !intParam(distanceText, 0, std::numeric_limits<qint32>::max() / 100, distance))
            return refuseCommand(b, command, userId, t, TR("distance out of range"));
        if (needDistance)
            distance *= 100;
        if (needTimeout && !intParam(timeoutText, 0, 65535, timeout))
            return refuseCommand(b, command, userId, t, TR("timeout out of range"));
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        s->set("MainAngleMode", needAngle);
        s->set("MainTime", int(timeout));
        s->set("MainDist", int(distance));
        b.commandConfig = s->SaveSettings();
        IPSettingsRequest(block, 0);
        IPSettingsRequest(block, 1);
        return;
    }
    if (command == "bb_guard_on_kvb" || command == "bb_guard_off_kvb") {
        std::unique_ptr<Settings> s(loadSettings(b.blockConfig, block));
        int mode = 0;
        for (const auto& p : cmd.params) {
            qint64 v = 0;
            const bool numeric = intParam(p.second, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), v);
            if (!numeric)
                v = 0;
            if (p.first == "need_timeout") {
                if (v > 0)
                    mode |= 0x01;
            } else if (p.first == "timeout") {
                if (v < 0 || v > 255)
                    return refuseCommand(b, command, userId, t, TR("timeout out of range"));
                s->set("BbTime", int(v));
                if (v == 1)
                    mode |= 0x10;
                else
                    mode &= ~0x10;
            } else if (p.first == "need_angle") {
                if (v != 0)
                    mode |= 0x02;
            } else if (p.first == "angle") {
                if (v < 0 || v > 255)
                    return refuseCommand(b, command, userId, t, TR("angle out of range"));
                s->set("BbAngle", int(v));
            } else if (p.first == "need_distance") {
                if (v != 0)
                    mode |= 0x04;
            } else if (p.first == "distance") {
                if (v < 0 || v * 100 > 0xFFFFFF)
                    return refuseCommand(b, command, userId, t, TR("distance out of range"));
                s->set("BbDist", int(v * 100));
            }
        }
        if (mode == 0)
            return refuseCommand(b, command, userId, t, QString());
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        s->set("BbWriteMode", mode);
        b.blockConfig = s->SaveSettings();
        setStatus(block, command == "bb_guard_on_kvb" ? 1 : 5);
        writeBbSettings(block);
        return;
    }
    if (command == "setup_ip") {
        std::unique_ptr<Settings> s(loadSettings(b.commandConfig, block));
        for (const auto& p : cmd.params) {
            if (p.first != "ip_main" && p.first != "ip_add")
                continue;
            const bool main = p.first == "ip_main";
            if (p.second.isEmpty()) {
                s->set(main ? "MainIpFlag" : "AddIpFlag", false);
                continue;
            }
            // A wrong address would cut the block off for good.
            if (!serverTextOk(p.second))
                return refuseCommand(b, command, userId, t,
                                     TR("\"%1\" is no IPv4 address with a port").arg(QString::fromUtf8(p.second)));
            s->set(main ? "MainIpFlag" : "AddIpFlag", true);
            if (main)
                s->setMainServer(QString::fromLatin1(p.second));
            else
                s->setAddServer(QString::fromLatin1(p.second));
        }
        b.commandConfig = s->SaveSettings();
        recordCommand(b, command, t);
        IPSettingsRequest(block, 0);
        IPSettingsRequest(block, 1);
        userEvent(userId, b.objectId, command, t);
        return;
    }
    if (command == "gen_timeout") {
        std::unique_ptr<Settings> s(loadSettings(b.blockConfig, block));
        for (const auto& p : cmd.params) {
            const char* property = p.first == "active_gtimeout" ? "ActiveLS"
                : p.first == "guardon_gtimeout"                 ? "OnGuardLS"
                : p.first == "guardoff_gtimeout"                ? "OffGuardLS"
                                                                : nullptr;
            if (!property)
                continue;
            qint64 v = 0;
            if (!intParam(p.second, 0, 65535, v))
                return refuseCommand(b, command, userId, t, TR("%1 out of range").arg(QString::fromUtf8(p.first)));
            s->set(property, int(v));
        }
        b.blockConfig = s->SaveSettings();
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        writeLsSettings(block);
        return;
    }
    if (command == "ukv_config") {
        qint64 ts = 0, dp = 0, sp = 0;
        for (const auto& p : cmd.params) {
            qint64* target = p.first == "time_slot" ? &ts : p.first == "data_period" ? &dp : p.first == "stat_period" ? &sp : nullptr;
            if (!target)
                continue;
            if (!intParam(p.second, 0, 255, *target))
                return refuseCommand(b, command, userId, t, TR("%1 out of range").arg(QString::fromUtf8(p.first)));
        }
        const QByteArray packet = ukvConfigPacket(block, quint8(ts), quint8(dp), quint8(sp));
        recordCommand(b, command, t);
        userEvent(userId, b.objectId, command, t);
        SendToBlock(block, packet, QString());
        out.sendToBlockLater(block, packet, 1000);
        out.sendToBlockLater(block, packet, 2000);
        return;
    }
}
