// Packets for blocks, the sensor-level helpers and the datagram classification.

#include "inputs/blockcore/blockcore.h"
#include "inputs/blockcore/blocksettings.h"

#include "common/tutils.h"

#include <cstring>

namespace {

Sensor sensor(int type, double value, int status = 0)
{
    return Sensor(255, qint16(type), float(value), qint8(status));
}

quint8 at(const QByteArray& d, int i)
{
    return i >= 0 && i < d.size() ? quint8(d.at(i)) : 0;
}

bool bytesAt(const QByteArray& d, int pos, std::initializer_list<quint8> bytes)
{
    if (pos + int(bytes.size()) > d.size())
        return false;
    int i = pos;
    for (quint8 b : bytes) {
        if (quint8(d.at(i++)) != b)
            return false;
    }
    return true;
}

void le16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void le32(QByteArray& out, quint32 v)
{
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}

// The 9-byte header of the long layout.
QByteArray longHeader(quint32 block, quint8 fifth)
{
    QByteArray p = QByteArray::fromHex("01010B00");
    p.append(char(fifth));
    p.append(char(0x80));
    p += blockNumberBytes(block);
    return p;
}

} // namespace

QList<Sensor> stateCodeSensors(int c)
{
    static const float s49[6] = {0, 3, 2, 0, 0, 3};
    static const float s14[6] = {2, 1, 1, 1, 0, 0};
    static const int st14[6] = {0, 1, 1, 1, 0, 0};
    QList<Sensor> out;
    if (c < 0 || c > 7)
        return out;
    if (c > 5) {
        // Codes 6 and 7 of a live packet's field: neither an alarm nor a mode.
        out << sensor(49, 0) << sensor(14, 0);
        return out;
    }
    out << sensor(49, s49[c]) << sensor(14, s14[c], st14[c]);
    return out;
}

quint32 blockNumberAt(const QByteArray& data, int pos)
{
    if (pos < 0 || pos + 3 > data.size())
        return 0;
    return (quint32(at(data, pos)) << 16) | (quint32(at(data, pos + 1)) << 8) | quint32(at(data, pos + 2));
}

BlockDatagram classifyDatagram(const QByteArray& d, quint32* block)
{
    auto result = [&](BlockDatagram k, int blockPos) {
        if (block)
            *block = blockNumberAt(d, blockPos);
        return k;
    };
    if (bytesAt(d, 1, {0x01, 0x09}))
        return result(BlockDatagram::SignOn, 4);
    const bool blockData = bytesAt(d, 1, {0x01, 0x04});
    if (blockData && bytesAt(d, 7, {0x08, 0x84}))
        return result(BlockDatagram::FlashAnswer, 4);
    if (blockData && bytesAt(d, 7, {0x08, 0x86}))
        return result(BlockDatagram::FlashData, 4);
    if (blockData && bytesAt(d, 7, {0x01, 0x10, 0x87}))
        return result(BlockDatagram::Live, 4);
    // Long layout: three-byte codes at 9 to 11, the block number at 6 to 8.
    static const struct
    {
        quint8 group, op;
        BlockDatagram kind;
    } longCodes[] = {
        {0x7E, 0x81, BlockDatagram::SettingsAnswer}, {0x7F, 0x81, BlockDatagram::SettingsAnswer},
        {0x66, 0x86, BlockDatagram::OutputAck},      {0xD7, 0x82, BlockDatagram::PowerSaveAck},
        {0x7E, 0x82, BlockDatagram::MainServerAck},  {0x7F, 0x82, BlockDatagram::AddServerAck},
        {0x93, 0x82, BlockDatagram::LiveSignalAck},  {0x9B, 0x82, BlockDatagram::RadioAck},
    };
    for (const auto& c : longCodes) {
        if (bytesAt(d, 9, {0x01, c.group, c.op}))
            return result(c.kind, 6);
    }
    // Short acknowledgements; a datagram of the long layout (01 0B) is never one of them, whatever
    // its block number's bytes happen to be.
    if (bytesAt(d, 1, {0x01, 0x0B}))
        return result(BlockDatagram::None, 6);
    if (bytesAt(d, 7, {0x01, 0x67, 0x82}))
        return result(BlockDatagram::StatusAck, 4);
    if (bytesAt(d, 7, {0x08, 0x83}))
        return result(BlockDatagram::EraseAck, 4);
    return result(BlockDatagram::None, 4);
}

void updateSensor(MobData& data, const Sensor& s)
{
    for (Sensor& e : data.sensors) {
        if (e.type == s.type) {
            e.mark = s.mark;
            e.value = s.value;
            e.status = s.status;
            return;
        }
    }
    data.sensors.append(s);
}

void updateSensor(MobData& data, const QList<Sensor>& sensors)
{
    for (const Sensor& s : sensors)
        updateSensor(data, s);
}

void appendNativeSensors(MobData& data)
{
    data.sensors.append(sensor(0, 0));
    appendSensors(data);
    // appendSensors ends with 50; the native set ends with 51 instead.
    data.sensors.last() = sensor(51, 0);
}

void appendSensors(MobData& data)
{
    static const struct
    {
        int type;
        float value;
    } set[] = {{54, 4}, {49, 0},  {14, 2},  {15, 0},  {97, 0}, {98, 0}, {99, 0}, {100, 0}, {101, 0},
               {65, 12}, {66, 0}, {106, 0}, {57, 0},  {58, 0}, {13, 1}, {20, 0}, {76, 0},  {50, 1}};
    for (const auto& e : set)
        data.sensors.append(sensor(e.type, e.value));
}

float floatFromBits(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

quint32 bitsFromFloat(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

QList<Sensor> sensorParsing(const QByteArray& record, int& alarmFlag, int& powerState, int& navigationFlag)
{
    QList<Sensor> out;
    if (record.isEmpty()) {
        out << sensor(49, 0) << sensor(14, 2) << sensor(96, 0);
        return out;
    }
    const quint8 b0 = quint8(record.at(0));
    const int c = b0 >> 5;
    const int k = b0 & 0x1F;
    const bool hasValue = record.size() >= 4;
    const qint8 value = hasValue ? qint8(record.at(3)) : 0;
    if (k == 0) {
        // Inputs 1 to 5 are sensors 97 to 101; any other number would land on a sensor of its
        // own meaning (106 ...) or on no archive column at all (96 - 32): such a record is dropped.
        int type = 96;
        if (record.size() >= 2) {
            const qint8 input = qint8(record.at(1));
            if (input < 1 || input > 5)
                return out;
            type = 96 + input;
        }
        if (c <= 5)
            out += stateCodeSensors(c);
        const bool codeAlarm = c >= 1 && c <= 3;
        const int status = value != 0 && codeAlarm ? 1 : 0;
        out.append(sensor(type, value, status));
        if (status)
            alarmFlag = 1;
        return out;
    }
    if (c <= 5)
        out += stateCodeSensors(c);
    switch (k) {
    case 2: {
        const int v = hasValue ? quint8(record.at(3)) : 0;
        out.append(v == 2 ? sensor(66, 1, 1) : sensor(66, 0));
        if (!hasValue || v == 0) {
            powerState = 1;
        } else if (v == 1 || v == 2) {
            powerState = 0;
            alarmFlag = 1;
        }
        break;
    }
    case 3:
        out.append(sensor(50, hasValue && value != 0 ? value - 1 : 3));
        break;
    case 6: {
        const quint8 v = hasValue ? quint8(record.at(3)) : 0;
        out.append(sensor(57, (v & 1) ? 1 : 0));
        out.append(sensor(58, (v & 2) ? 1 : 0));
        break;
    }
    case 7:
        if (hasValue) {
            quint32 v = 0;
            for (int i = 3; i < record.size() && i < 7; ++i)
                v = (v << 8) | quint8(record.at(i));
            out.append(sensor(51, v));
        }
        break;
    case 9:
        out.append(sensor(76, value, value != 0 ? 1 : 0));
        if (value != 0)
            alarmFlag = 1;
        break;
    case 10:
        if (!hasValue || value == 0) {
            out.append(sensor(13, 1));
            navigationFlag = 1;
        } else {
            out.append(sensor(13, 0, 15));
            navigationFlag = 0;
        }
        break;
    case 12:
        out.append(sensor(106, value, value != 0 ? 15 : 0));
        if (value != 0)
            alarmFlag = 1;
        break;
    default:
        break;
    }
    return out;
}

int CalibrFuel(const QByteArray& fuelRate, quint32 raw, quint8 sensorType)
{
    if (sensorType != 150)
        return -1;
    const int points = (fuelRate.size() / 4) % 256;
    if (points == 0)
        return -1;
    auto point = [&fuelRate](int i, double& x, double& y) {
        const int p = i * 4;
        x = quint8(fuelRate.at(p)) | (quint8(fuelRate.at(p + 1)) << 8);
        y = quint8(fuelRate.at(p + 2)) | (quint8(fuelRate.at(p + 3)) << 8);
    };
    double x0, y0;
    point(0, x0, y0);
    double xa = 0, ya = 0, xb = 0, yb = 0;
    if (raw < x0)
        return -1;
    if (raw == x0) {
        xb = x0;
        yb = y0;
    } else {
        bool found = false;
        for (int i = 1; i < points; ++i) {
            double xi, yi;
            point(i, xi, yi);
            if (xi >= raw) {
                point(i - 1, xa, ya);
                xb = xi;
                yb = yi;
                found = true;
                break;
            }
        }
        if (!found)
            return -1;
    }
    if (xb == xa)
        return 0;
    return int(yb - (yb - ya) / (xb - xa) * (xb - raw));
}

QByteArray blockNumberBytes(quint32 block)
{
    QByteArray b;
    b.append(char((block >> 16) & 0xFF));
    b.append(char((block >> 8) & 0xFF));
    b.append(char(block & 0xFF));
    return b;
}

QByteArray flashReadRequestPacket(quint32 block, const QDateTime& from, int count)
{
    QByteArray p = QByteArray::fromHex("01010480");
    p += blockNumberBytes(block);
    p += QByteArray::fromHex("0806");
    p += TUtils::dateTimeToHex(from);
    p.append(char((count >> 8) & 0xFF));
    p.append(char(count & 0xFF));
    p += QByteArray(2, '\0');
    return p;
}

QByteArray flashErasePacket(quint32 block)
{
    QByteArray p = QByteArray::fromHex("01010480");
    p += blockNumberBytes(block);
    p += QByteArray::fromHex("08030000");
    return p;
}

QByteArray setStatusPacket(quint32 block, int status)
{
    QByteArray p = QByteArray::fromHex("01010480");
    p += blockNumberBytes(block);
    p += QByteArray::fromHex("016702");
    p.append(char(status & 0xFF));
    p += QByteArray(2, '\0');
    return p;
}

QByteArray setOutputPacket(quint32 block, int output, int state)
{
    QByteArray p = longHeader(block, 0x01);
    p += QByteArray::fromHex("016606");
    p.append(char(output & 0xFF));
    p.append(char(0x01));
    p.append(char(state & 0xFF));
    p += QByteArray(2, '\0');
    return p;
}

QByteArray setPowerSaveModePacket(quint32 block, bool on)
{
    QByteArray p = longHeader(block, 0x01);
    p += QByteArray::fromHex("01D702");
    p.append(char(on ? 1 : 0));
    p.append(char(0x0A));
    p += QByteArray(2, '\0');
    return p;
}

QByteArray confirmMesPacket(quint32 block, const QByteArray& recordId, int alarmOff)
{
    QByteArray p = longHeader(block, 0x01);
    p.append(char(0x01));
    p.append(char(alarmOff != 0 ? 0x6A : 0x8A));
    p.append(char(0x08));
    p += recordId;
    p += QByteArray(2, '\0');
    return p;
}

QByteArray settingsRequestPacket(quint32 block, int group)
{
    QByteArray p = longHeader(block, 0xFF);
    if (group == 0x7E || group == 0x7F || group == 0x11 || group == 0x93) {
        p.append(char(0x01));
        p.append(char(group));
        p.append(char(0x01));
    }
    p += QByteArray(2, '\0');
    return p;
}

QByteArray ukvConfigPacket(quint32 block, quint8 timeSlot, quint8 dataPeriod, quint8 statPeriod)
{
    QByteArray p = longHeader(block, 0x01);
    p += QByteArray::fromHex("019B023CC80A");
    quint8 d = dataPeriod >> 1;
    quint8 x = 0x02, y = 0x01;
    if (dataPeriod == 1) {
        d = 0x01;
        x = 0x01;
        y = 0x02;
    }
    p.append(char(d));
    p.append(char(timeSlot));
    p.append(char(0x0C));
    p.append(char(statPeriod));
    p.append(char(0x01));
    p.append(char(x));
    p.append(char(y));
    p += QByteArray::fromHex("01010000");
    return p;
}

QByteArray bbSettingsPacket(quint32 block, const Settings& s)
{
    QByteArray p = longHeader(block, 0xFF);
    p += QByteArray::fromHex("011102");
    p.append(char(s.intValue("BbWriteMode") & 0xFF));
    p.append(char(s.intValue("BbTime") & 0xFF));
    const quint32 dist = quint32(s.intValue("BbDist"));
    p.append(char((dist >> 16) & 0xFF));
    p.append(char((dist >> 8) & 0xFF));
    p.append(char(dist & 0xFF));
    p.append(char(0x00));
    p.append(char(0x40));
    p.append(char(s.intValue("BbAngle") & 0xFF));
    p += QByteArray::fromHex("01052101040A0000");
    return p;
}

QByteArray ipSettingsPacket(quint32 block, const Settings& s, int which)
{
    QByteArray p = longHeader(block, 0xFF);
    p.append(char(0x01));
    p.append(char(which == 0 ? 0x7E : 0x7F));
    p.append(char(0x02));
    const QHostAddress& address = which == 0 ? s.mainAddress : s.addAddress;
    bool ok = false;
    const quint32 ip = address.toIPv4Address(&ok);
    const quint32 v4 = ok ? ip : 0;
    p.append(char((v4 >> 24) & 0xFF));
    p.append(char((v4 >> 16) & 0xFF));
    p.append(char((v4 >> 8) & 0xFF));
    p.append(char(v4 & 0xFF));
    le16(p, which == 0 ? s.mainPort : s.addPort);
    p.append(char(which == 0 ? 0x01 : (s.boolValue("AddServerStatus") ? 0x01 : 0x00)));
    p.append(char(0x00));
    p += QByteArray(6, char(0xFF));
    const quint32 period = quint32(s.intValue("MainTime"));
    le16(p, period & 0xFFFF);
    le16(p, period & 0xFFFF);
    p += QByteArray::fromHex("FFFF");
    le32(p, quint32(s.intValue("MainDist")));
    p.append(char(s.boolValue("MainAngleMode") ? 0x01 : 0x00));
    p.append(char(0x00));
    p += QByteArray::fromHex("01FF0000");
    return p;
}

QByteArray lsSettingsPacket(quint32 block, const Settings& s)
{
    QByteArray p = longHeader(block, 0xFF);
    p += QByteArray::fromHex("019302");
    le16(p, quint32(s.intValue("ActiveLS")) & 0xFFFF);
    le16(p, quint32(s.intValue("OnGuardLS")) & 0xFFFF);
    le16(p, quint32(s.intValue("OffGuardLS")) & 0xFFFF);
    p += QByteArray(2, '\0');
    return p;
}
