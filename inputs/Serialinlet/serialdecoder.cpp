#include "inputs/Serialinlet/serialdecoder.h"

#include "common/tutils.h"

namespace {

// The bytes as decimal digits, high nibble first; -1 when a nibble is above 9.
qint64 bcd(const QByteArray& f, int from, int count)
{
    qint64 v = 0;
    for (int i = from; i < from + count; ++i) {
        const int hi = quint8(f.at(i)) >> 4;
        const int lo = quint8(f.at(i)) & 0x0F;
        if (hi > 9 || lo > 9)
            return -1;
        v = v * 100 + hi * 10 + lo;
    }
    return v;
}

// DDDMMmmm on the globe: at most maxDegrees degrees, and minutes below 60.
bool onGlobe(qint64 dddmmmmm, qint64 maxDegrees)
{
    const qint64 degrees = dddmmmmm / 100000;
    const qint64 minutes = dddmmmmm % 100000; // MMmmm
    return minutes < 60000 && (degrees < maxDegrees || (degrees == maxDegrees && minutes == 0));
}

Sensor sensor(qint16 type, float value, qint8 status = 0)
{
    return Sensor(255, type, value, status);
}

} // namespace

void SerialDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& b = conn.buffer;
    int pos = 0;
    for (;;) {
        const int start = b.indexOf(dollar::Start, pos);
        if (start < 0) {
            pos = b.size();
            break;
        }
        if (b.size() - start < dollar::FrameSize) {
            pos = start;
            break;
        }
        if (b.at(start + dollar::FrameSize - 1) != dollar::Stop) {
            pos = start + 1; // not a frame: the next "$" may start one
            continue;
        }
        const QByteArray frame = b.mid(start, dollar::FrameSize);
        pos = start + dollar::FrameSize;
        newData(frame, env, out);
    }
    b.remove(0, pos);
}

void SerialDecoder::newData(const QByteArray& f, const DecodeEnv& env, DecodeOutput& out)
{
    if (f.size() != dollar::FrameSize || f.at(0) != dollar::Start || f.at(18) != dollar::Stop)
        return;
    DeviceRecord* dev = devices.find(quint8(f.at(3)));
    if (!dev)
        return;
    const qint64 statusBcd = bcd(f, 4, 1);
    const int status = statusBcd < 0 ? 0 : int(statusBcd);
    const qint64 y = bcd(f, 5, 4);
    const qint64 x = bcd(f, 9, 4);
    const qint64 speed = bcd(f, 13, 2);
    const qint64 course = bcd(f, 14, 2);

    MobData r;
    r.id = dev->objectId;
    // Status 56 is "no navigation"; digits that are no digits, or no place on the globe, are no
    // position either.
    const bool position = status != 56 && x > 0 && y > 0 && onGlobe(y, 90) && onGlobe(x, 180);
    if (position) {
        r.sens_1 = TUtils::ConvertCoordinates(int(quint32(x) * 100u));
        r.sens_2 = TUtils::ConvertCoordinates(int(quint32(y) * 100u));
    } else {
        r.sens_1 = dev->lastState.sens_1;
        r.sens_2 = dev->lastState.sens_2;
    }
    r.sens_3 = speed < 0 ? 0 : int(double(speed / 10) * 1.82);
    r.sens_4 = course < 0 ? 0 : int(course % 1000);
    r.time_unix = int(env.now);
    const bool alarm = status == 53;
    r.sensors.append(sensor(0, float(qint8(f.at(16)))));
    // A position not taken is no fix, whatever the status says.
    r.sensors.append(sensor(13, position ? 1.0f : 0.0f));
    r.sensors.append(sensor(49, status == 42 ? 3.0f : 0.0f));
    r.sensors.append(sensor(54, 3.0f));
    r.sensors.append(sensor(76, alarm ? 1.0f : 0.0f, alarm ? 1 : 0));
    r.sensors.append(sensor(15, alarm ? 1.0f : 0.0f, alarm ? 1 : 0));
    out.addRecord(*dev, r, f, RecordMessage::KindLive, env, DecodeOutput::UpdateLastState);
}
