#include "receivers/Gtx0Inlet/gtx0decoder.h"

#include "receivers/Gtx0Inlet/gtx0commands.h"

#include "common/durablefile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

namespace {

// Field sizes of the optional fields of a layout-0 record, by mask bit.
const int layout0Sizes[16] = {1, 4, 1, 2, 4, 4, 4, 4, 4, 4, 6, 4, 4, 2, 4, 8};
// Field sizes of the blocks A to F of a layout-1 record, by flag bit.
const int layout1Sizes[6][8] = {
    {1, 2, 2, 1, 4, 2, 4, 6},  // A
    {2, 2, 2, 2, 2, 2, 2, 2},  // B
    {1, 6, 2, 2, 4, 2, 1, 1},  // C
    {2, 2, 2, 18, 1, 1, 2, 2}, // D
    {4, 4, 4, 2, 2, 2, 2, 2},  // E
    {1, 3, 4, 4, 2, 0, 0, 0},  // F
};
constexpr int Layout0Fixed = 22;
constexpr int Layout1Fixed = 17;

// State flag of a layout-0 record without its state byte.
constexpr int NoStateByte = 0xFF;

inline quint16 u16(const uchar* p) { return qFromLittleEndian<quint16>(p); }
inline qint16 i16(const uchar* p) { return qFromLittleEndian<qint16>(p); }
inline quint32 u32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
inline qint32 i32(const uchar* p) { return qFromLittleEndian<qint32>(p); }

// The size of a layout-1 record from its block flag bytes, or -1 when they lie beyond end.
int layout1RecordSize(const uchar* p, int start, int end, uchar blockMask)
{
    int off = start + Layout1Fixed;
    for (int b = 0; b < 6; ++b) {
        if (!(blockMask & (1 << b)))
            continue;
        if (off >= end)
            return -1;
        const uchar flags = p[off];
        int size = 1;
        for (int f = 0; f < 8; ++f) {
            if (flags & (1 << f))
                size += layout1Sizes[b][f];
        }
        off += size;
    }
    return off - start;
}

// Input bit n (1-based) of the sign-extended input word, as the devices count them.
inline int inputBit(qint16 word, int n)
{
    return (qint32(word) >> ((n - 1) & 31)) & 1;
}

// A latitude and longitude of 1e-6 degree as 1e-7 degree, false when out of range.
bool position(qint32 lat, qint32 lon, MobData& data)
{
    const qint64 y = qint64(lat) * 10;
    const qint64 x = qint64(lon) * 10;
    if (y < -900000000 || y > 900000000 || x < -1800000000 || x > 1800000000)
        return false;
    data.sens_2 = int(y);
    data.sens_1 = int(x);
    return true;
}

// Builds the sensor list of one record.
struct RecordBuilder
{
    const GTx0Obj& dev;
    MobData& data;
    int stateFlag = NoStateByte;
    qint16 inputs = 0;
    bool alarm = false;

    void add(int type, float value, int status = 0)
    {
        data.sensors.append(Sensor(255, qint16(type), value, qint8(status)));
    }

    void satellites(uchar sat, int threshold, bool& valid)
    {
        const int count = sat & 0x0F;
        const int fix = sat >> 4;
        valid = false;
        if (count < threshold)
            add(13, 0, 1);
        else if (fix != 0)
            add(13, 0, fix);
        else {
            add(13, 1);
            valid = true;
        }
        add(21, float(count));
    }

    void stateByte(uchar s)
    {
        add(6, float((s >> 1) & 1));
        const int b2 = (s >> 2) & 1;
        add(14, float(b2), b2);
        stateFlag = s & 1;
    }

    void voltages(quint16 a, quint16 b)
    {
        const bool flag = stateFlag != 0;
        add(65, float(a * 0.001), flag ? 15 : 0);
        if (flag)
            alarm = true;
        if (b * 0.001 < 3.5) {
            add(66, 1, 15);
            alarm = true;
        } else {
            add(66, 0);
        }
        add(64, float(b * 0.001));
    }

    void inputWord(qint16 w)
    {
        inputs = w;
        const int a = inputBit(w, dev.alarmIn);
        add(76, float(a), a ? 15 : 0);
        if (a)
            alarm = true;
        add(145, float(inputBit(w, dev.workIn)));
        if (dev.boxOpenIn >= 1 && dev.boxOpenIn <= 8) {
            const int box = inputBit(w, dev.boxOpenIn);
            add(106, float(box), box ? 15 : 0);
        }
        add(143, float(inputBit(w, dev.boilerIn)));
        add(144, float(inputBit(w, dev.airIn)));
        for (int bit = 8; bit <= 11; ++bit)
            add(57 + bit - 8, float((qint32(w) >> bit) & 1));
    }

    bool workOn() const { return inputBit(inputs, dev.workIn) != 0; }

    // A raw fuel reading of the 150/151 pair (only while the work input is on).
    void fuelReading(int type, quint16 raw)
    {
        if (!workOn())
            return;
        const int v = Gtx0Decoder::CalibrFuel(dev, raw, type);
        if (v < 0)
            add(type, 0, 31);
        else
            add(type, float(v));
    }

    // Fuel word 1..4: calibrated when its sensor type is its own calibration type.
    void fuelWord(int word, qint16 raw)
    {
        const int type = dev.fuelType[word - 1];
        const int calibrated = (word == 1 || word == 3) ? 150 : 151;
        if (type != calibrated) {
            add(type, float(raw));
            return;
        }
        const int v = Gtx0Decoder::CalibrFuel(dev, quint32(qint32(raw)), type);
        if (v < 0)
            add(type, 0, 15);
        else
            add(type, float(v), qint8(uchar(15 * stateFlag)));
    }
};

QByteArray streamed(const MobData& m)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << m;
    return bytes;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("Gtx0Inlet", text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Packets

void Gtx0Decoder::decode(ConnectionState& base, const DecodeEnv& env, DecodeOutput& out)
{
    Gtx0Connection& conn = static_cast<Gtx0Connection&>(base);
    QByteArray& buf = conn.buffer;
    int pos = 0;
    while (buf.size() - pos >= 2) {
        const quint16 header = u16(reinterpret_cast<const uchar*>(buf.constData()) + pos);
        const int length = header & 0x0FFF;
        if (length == 0) {
            out.closeConnection(QStringLiteral("Connection from %1:%2: packet of length 0. Closing connection")
                                    .arg(conn.peerAddress.toString())
                                    .arg(conn.peerPort));
            buf.clear();
            return;
        }
        if (buf.size() - pos < 2 + length)
            break; // the rest of the packet is still on its way
        handlePacket(buf.mid(pos, 2 + length), conn, env, out);
        pos += 2 + length;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void Gtx0Decoder::handlePacket(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out)
{
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), packet);

    const quint16 header = u16(reinterpret_cast<const uchar*>(packet.constData()));
    int kind = header >> 14;
    if (kind == Previous)
        kind = conn.lastKind;
    else
        conn.lastKind = kind;

    switch (kind) {
    case Identification:
        identification(packet, conn, env, out);
        break;
    case Data:
        dataPacket(packet, conn, env, out);
        break;
    default:
        cameraPacket(packet, conn, env, out);
        break;
    }
}

void Gtx0Decoder::confirm(const QByteArray& packet, Gtx0Connection& conn, GTx0Obj& device, const DecodeEnv&,
                          DecodeOutput& out)
{
    out.bind(conn, device);
    conn.deviceNumber = device.deviceNumber;
    QByteArray ack(1, char(0x01));
    ack.append(packet.right(2));
    out.answer(ack);
}

void Gtx0Decoder::identification(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out)
{
    const uchar* p = reinterpret_cast<const uchar*>(packet.constData());
    // Header word, number, checksum; the long form adds 15 digits.
    if (packet.size() < 6) {
        out.warn(QStringLiteral("GTx0 identification of %1 bytes too short: ignored").arg(packet.size()));
        return;
    }
    quint64 number = u16(p + 2);
    if (number == 0) {
        if (packet.size() < 4 + 15 + 2) {
            out.warn(QStringLiteral("GTx0 identification of %1 bytes without its 15 digits: ignored").arg(packet.size()));
            return;
        }
        bool ok = false;
        number = packet.mid(4, 15).toULongLong(&ok);
        if (!ok)
            number = 0;
    }
    GTx0Obj* device = number != 0 ? devices.find(number) : nullptr;
    if (!device) {
        out.detail(env, QStringLiteral("GTx0 identification of unknown device %1").arg(number));
        return;
    }
    MobData online;
    online.id = device->objectId;
    online.time_unix = int(env.now);
    out.onLine(online);
    device->lastLive = env.now;
    confirm(packet, conn, *device, env, out);
}

bool Gtx0Decoder::PackageCounter(const QByteArray& packet, int& layout, int& recordSize, int& count, QString* why)
{
    const int n = packet.size();
    const uchar* p = reinterpret_cast<const uchar*>(packet.constData());
    if (n <= 2 || gtx0Crc16(packet.constData(), n - 2) != u16(p + n - 2)) {
        if (why)
            *why = QStringLiteral("CRC error");
        return false;
    }
    const int version = u16(p) & 0x3000;
    if (version == 0x0000) {
        layout = 0;
    } else if (version == 0x1000) {
        layout = 1;
    } else {
        if (why)
            *why = QStringLiteral("unknown version");
        return false;
    }
    const int h = headerSize(layout);
    const int end = n - 2; // the checksum
    if (end < h) {
        if (why)
            *why = QStringLiteral("data packet of %1 bytes too short").arg(n);
        return false;
    }
    if (layout == 0) {
        const quint16 mask = u16(p + 4);
        recordSize = Layout0Fixed;
        for (int b = 0; b < 16; ++b) {
            if (mask & (1 << b))
                recordSize += layout0Sizes[b];
        }
    } else {
        const int size = layout1RecordSize(p, h, end, p[4]);
        if (size < 0) {
            if (why)
                *why = QStringLiteral("data packet of %1 bytes too short for its first record").arg(n);
            return false;
        }
        recordSize = size;
    }
    // Records follow the header up to the checksum: L - H bytes of them.
    count = (end - h) / recordSize;
    if (count < 1) {
        if (why)
            *why = QStringLiteral("data packet of %1 bytes holds no whole record of %2 bytes").arg(n).arg(recordSize);
        return false;
    }
    return true;
}

void Gtx0Decoder::dataPacket(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out)
{
    int layout = 0;
    int recordSize = 0;
    int count = 0;
    QString why;
    if (!PackageCounter(packet, layout, recordSize, count, &why)) {
        out.warn(why);
        return;
    }
    const uchar* p = reinterpret_cast<const uchar*>(packet.constData());
    quint64 number = u16(p + 2);
    if (number == 0)
        number = conn.deviceNumber;
    GTx0Obj* device = number != 0 ? devices.find(number) : nullptr;
    if (!device) {
        out.detail(env, QStringLiteral("GTx0 data of unknown device %1").arg(number));
        return;
    }
    const int h = headerSize(layout);
    const int rest = packet.size() - 2 - h - count * recordSize;
    if (rest != 0)
        out.detail(env, QStringLiteral("GTx0 data packet of object %1: %2 bytes after the last whole record")
                            .arg(device->objectId)
                            .arg(rest));

    // Every record goes on with the packet header in front, so offsets are those of a packet
    // holding one record.
    QByteArray raw(h + recordSize, Qt::Uninitialized);
    std::memcpy(raw.data(), packet.constData(), size_t(h));
    for (int k = 0; k < count; ++k) {
        std::memcpy(raw.data() + h, packet.constData() + h + k * recordSize, size_t(recordSize));
        MobData record = device->lastState;
        record.time_unix = 0;
        record.sensors.clear();
        ParseBlock(raw.constData(), raw.size(), layout, *device, record);
        completeRecord(*device, record, raw, env, out); // raw.data() above copies before the next record
    }
    confirm(packet, conn, *device, env, out);
}

// ---------------------------------------------------------------------------------------------
// Records

void Gtx0Decoder::ParseBlock(const char* record, int size, int layout, const GTx0Obj& device, MobData& data) const
{
    const uchar* p = reinterpret_cast<const uchar*>(record);
    data.sensors.clear();
    data.sensors.reserve(24);
    RecordBuilder b{device, data};

    if (layout == 0) {
        if (size < 6 + Layout0Fixed)
            return;
        bool valid = false;
        b.satellites(p[12], satelliteThreshold, valid);
        if (valid && position(i32(p + 13), i32(p + 17), data)) {
            data.time_unix = int(u32(p + 8));
            data.sens_3 = u16(p + 21) / 10;
            data.sens_4 = u16(p + 23) / 10;
        } else {
            if (valid)
                data.sensors.first() = Sensor(255, 13, 0, 1); // a fix outside the globe
            // No fix: the record's own time when it has one; the place stays the last known.
            data.time_unix = int(u32(p + 8));
        }
        b.add(5, float(i16(p + 25)));
        b.add(22, float(p[27] * 0.1));

        const quint16 mask = u16(p + 4);
        int off = 6 + Layout0Fixed;
        for (int bit = 0; bit < 16; ++bit) {
            if (!(mask & (1 << bit)))
                continue;
            const int len = layout0Sizes[bit];
            if (off + len > size)
                break;
            const uchar* f = p + off;
            switch (bit) {
            case 0:
                b.stateByte(f[0]);
                break;
            case 1:
                b.voltages(u16(f), u16(f + 2));
                break;
            case 3:
                b.inputWord(i16(f));
                break;
            case 5:
                b.fuelReading(150, u16(f));
                b.fuelReading(151, u16(f + 2));
                break;
            case 6:
                b.add(168, u16(f) >= 5000 ? 1 : 0);
                break;
            case 7:
                b.add(169, float(u16(f)));
                break;
            case 11:
                b.fuelWord(1, i16(f));
                b.fuelWord(2, i16(f + 2));
                break;
            case 12:
                b.fuelWord(3, i16(f));
                b.fuelWord(4, i16(f + 2));
                break;
            default:
                break;
            }
            off += len;
        }
    } else {
        if (size < 5 + Layout1Fixed)
            return;
        b.stateByte(p[7]);
        data.time_unix = int(u32(p + 8));
        position(i32(p + 12), i32(p + 16), data);
        data.sens_3 = u16(p + 20) / 10;

        const uchar blockMask = p[4];
        int off = 5 + Layout1Fixed;
        bool stop = false;
        for (int blk = 0; blk < 6 && !stop; ++blk) {
            if (!(blockMask & (1 << blk)))
                continue;
            if (off >= size)
                break;
            const uchar flags = p[off++];
            for (int bit = 0; bit < 8; ++bit) {
                if (!(flags & (1 << bit)))
                    continue;
                const int len = layout1Sizes[blk][bit];
                if (off + len > size) {
                    stop = true; // a later record whose blocks outgrow the first one's
                    break;
                }
                const uchar* f = p + off;
                bool valid = false;
                switch (blk * 8 + bit) {
                case 0: // A
                    b.satellites(f[0], satelliteThreshold, valid);
                    break;
                case 1:
                    data.sens_4 = u16(f) / 10;
                    break;
                case 2:
                    b.add(5, float(i16(f)));
                    break;
                case 3:
                    b.add(22, float(f[0] * 0.1));
                    break;
                case 4:
                    b.voltages(u16(f), u16(f + 2));
                    break;
                case 5:
                    b.inputWord(i16(f));
                    break;
                case 6:
                    b.add(20, float(i32(f) / 1000));
                    break;
                case 8 + 2: // B
                    b.fuelReading(150, u16(f));
                    break;
                case 8 + 3:
                    b.fuelReading(151, u16(f));
                    break;
                case 8 + 4:
                    b.add(168, u16(f) > 5000 ? 1 : 0);
                    break;
                case 8 + 6:
                    b.add(169, float(u16(f)));
                    break;
                case 24 + 0: // D
                    b.fuelWord(3, i16(f));
                    break;
                case 24 + 1:
                    b.fuelWord(4, i16(f));
                    break;
                case 24 + 6:
                    b.fuelWord(1, i16(f));
                    break;
                case 24 + 7:
                    b.fuelWord(2, i16(f));
                    break;
                default:
                    break;
                }
                off += len;
            }
        }
    }
    if (b.alarm)
        b.add(15, 1, 15);
    else
        b.add(15, 0, 0);
}

int Gtx0Decoder::CalibrFuel(const GTx0Obj& device, quint32 raw, int type)
{
    if (type == 150)
        return CalibrFuel(device.calibration150, raw);
    if (type == 151)
        return CalibrFuel(device.calibration151, raw);
    return -1;
}

int Gtx0Decoder::CalibrFuel(const QByteArray& table, quint32 raw)
{
    const int points = table.size() / 4;
    if (points == 0)
        return -1;
    const uchar* p = reinterpret_cast<const uchar*>(table.constData());
    auto x = [p](int i) { return quint32(u16(p + i * 4)); };
    auto y = [p](int i) { return int(u16(p + i * 4 + 2)); };
    if (raw < x(0))
        return -1;
    // A point at the reading wins wherever it stands; else the first point above it and the one
    // before.
    int above = -1;
    for (int i = 0; i < points; ++i) {
        const quint32 xi = x(i);
        if (xi == raw)
            return y(i);
        if (above < 0 && xi > raw)
            above = i;
    }
    if (above <= 0)
        return -1;
    const qint64 dx = qint64(x(above)) - qint64(x(above - 1));
    if (dx <= 0)
        return -1;
    const double v = double(y(above)) - double(qint64(x(above)) - qint64(raw)) * double(y(above) - y(above - 1)) / double(dx);
    return int(v);
}

void Gtx0Decoder::completeRecord(GTx0Obj& device, MobData& record, const QByteArray& raw, const DecodeEnv& env,
                                 DecodeOutput& out)
{
    record.sensors.append(Sensor(255, 0, float(device.recordCount), 0));
    if (record.sens_1 == 0 && record.sens_2 == 0) {
        record.sens_1 = device.lastState.sens_1;
        record.sens_2 = device.lastState.sens_2;
        for (Sensor& s : record.sensors) {
            if (s.type == 13) {
                s.value = 0;
                s.status = 1;
                break;
            }
        }
    }
    // A record without a time of its own happened when it arrived.
    if (record.time_unix == 0)
        record.time_unix = int(env.now);

    const qint64 age = qint64(env.now) - qint64(record.time_unix);
    const bool live = age >= -150 && age <= 150;
    if (live) {
        device.lastLive = env.now;
        device.storedTime = -1;
        record.sensors.append(Sensor(255, 30, 0, qint8(255)));
    } else {
        device.storedTime = record.time_unix;
        if (env.now == device.lastLive)
            device.lastLive -= 1;
        const quint32 since = quint32(record.time_unix) - device.lastLive;
        const quint32 span = env.now - device.lastLive;
        const quint8 share = quint8((since / span) * 100u);
        float value = 0;
        const qint32 bits = device.storedTime;
        std::memcpy(&value, &bits, sizeof value);
        record.sensors.append(Sensor(255, 30, value, qint8(share)));
    }
    record.sensors.append(Sensor(255, 49, 0, 0));
    record.sensors.append(Sensor(255, 54, 1, 0));
    out.addRecord(device, std::move(record), raw, live ? RecordMessage::KindLive : RecordMessage::KindStored, env,
                  DecodeOutput::UpdateLastState);
}

// ---------------------------------------------------------------------------------------------
// Camera

void Gtx0Decoder::cameraPacket(const QByteArray& packet, Gtx0Connection& conn, const DecodeEnv& env, DecodeOutput& out)
{
    const uchar* p = reinterpret_cast<const uchar*>(packet.constData());
    const int body = packet.size() - 2; // before the checksum
    if (body < 3 || p[2] != 0x1A)
        return;
    const quint8 camera = body > 3 ? p[3] : 0;
    if (gtx0Crc16(packet.constData(), body) != u16(p + body)) {
        out.answer(gtx0CameraReply(camera, 0x20));
        return;
    }
    if (body < 5) {
        out.warn(QStringLiteral("GTx0 camera packet of %1 bytes without a status: ignored").arg(packet.size()));
        return;
    }
    const QByteArray accepted = gtx0CameraReply(camera, 0x10);
    switch (p[4]) {
    case 0: {
        if (body < 8) {
            out.warn(QStringLiteral("GTx0 picture start of %1 bytes without its size: ignored").arg(packet.size()));
            return;
        }
        const qint64 size = qint64(p[5]) | (qint64(p[6]) << 8) | (qint64(p[7]) << 16);
        if (!conn.picture.isEmpty())
            out.warn(QStringLiteral("GTx0 picture of %1 bytes left unfinished (%2 bytes came): dropped")
                         .arg(conn.pictureSize)
                         .arg(conn.picture.size()));
        conn.picture.clear();
        conn.pictureSize = size;
        out.answer(accepted);
        if (env.inputData)
            out.show(env, tr("send data"), accepted);
        return;
    }
    case 1: {
        GTx0Obj* device = static_cast<GTx0Obj*>(conn.device);
        if (!device)
            return;
        if (body < 8) {
            out.warn(QStringLiteral("GTx0 picture fragment of %1 bytes without its length: ignored").arg(packet.size()));
            return;
        }
        const int length = u16(p + 6);
        if (8 + length > body) {
            out.warn(QStringLiteral("GTx0 picture fragment of %1 bytes announced in %2 bytes: ignored")
                         .arg(length)
                         .arg(body - 8));
            return;
        }
        MobData state = device->lastState;
        state.sensors.clear();
        state.time_unix = int(env.now);
        static const QByteArray text = QByteArray("Получен фрагмент изображения с камеры") + "{304}";
        out.action(QByteArrayLiteral("Information"), text, streamed(state), QColor(Qt::red), -1);
        InformationMessage info;
        info.record = state;
        info.text = text;
        info.level = 0;
        out.information.append(info);

        if (conn.pictureSize >= 0) {
            conn.picture.append(packet.constData() + 8, length);
            if (conn.picture.size() == conn.pictureSize) {
                pictureDone(conn, *device, state, env, out);
            } else if (conn.picture.size() > conn.pictureSize) {
                out.warn(QStringLiteral("GTx0 picture of object %1: %2 bytes for an announced %3: dropped")
                             .arg(device->objectId)
                             .arg(conn.picture.size())
                             .arg(conn.pictureSize));
                conn.picture.clear();
                conn.pictureSize = -1;
            }
        }
        out.answer(accepted);
        if (env.inputData)
            out.show(env, tr("send data"), accepted);
        return;
    }
    case 2:
        out.answer(accepted);
        out.detail(env, tr("CAM %1 no connection").arg(int(camera) + 1));
        return;
    case 3:
        out.answer(accepted);
        out.detail(env, tr("CAM %1 is busy").arg(int(camera) + 1));
        return;
    default:
        return;
    }
}

void Gtx0Decoder::pictureDone(Gtx0Connection& conn, GTx0Obj& device, const MobData& state, const DecodeEnv& env,
                              DecodeOutput& out)
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(env.now));
    const QString name = savePicture(pictureFolder, when, conn.picture);
    if (name.isEmpty())
        out.warn(QStringLiteral("GTx0 picture of object %1 could not be written into %2").arg(device.objectId).arg(pictureFolder));
    const QString fileName = name.isEmpty() ? when.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss")) + QStringLiteral(".jpg") : name;

    QByteArray target;
    {
        QDataStream s(&target, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << QByteArrayLiteral("Filekeep1") << QByteArrayLiteral("Upload");
    }
    QByteArray upload;
    {
        QDataStream s(&upload, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << qint32(device.objectId) << fileName << conn.picture << when << qint32(1);
    }
    out.action(QByteArrayLiteral("MessageToServerPlugin"), target, upload, QColor(Qt::red), -1);

    const auto request = pictureRequests.find(device.objectId);
    if (request != pictureRequests.end()) {
        QByteArray answer;
        QDataStream s(&answer, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << conn.picture << state;
        out.action(QByteArrayLiteral("get_image"), QByteArrayLiteral("get_image"), answer, QColor(Qt::red), request.value());
        pictureRequests.erase(request);
    }
    conn.picture.clear();
}

QString Gtx0Decoder::savePicture(const QString& folder, const QDateTime& when, const QByteArray& bytes)
{
    const QString stem = when.toString(QStringLiteral("yyyy-MM-dd_hh:mm:ss"));
    const QDir dir(folder);
    QString name = stem + QStringLiteral(".jpg");
    // Two pictures within one second must not overwrite each other.
    for (int n = 1; QFileInfo::exists(dir.filePath(name)); ++n) {
        if (n > 9999)
            return QString();
        name = stem + QStringLiteral("_%1.jpg").arg(n);
    }
    // Whole or not at all under its name: a kill mid-write must not leave a cut-off picture.
    if (!writeDurable(dir.filePath(name), bytes, dir.filePath(QLatin1Char('.') + name + QStringLiteral(".part"))))
        return QString();
    return name;
}

QStringList Gtx0Decoder::removeCutOffPictures(const QString& folder)
{
    return removeCutOffParts(folder, QStringLiteral(".*.jpg.part"));
}
