#include "receivers/Tr151Inlet/tr151decoder.h"

#include "receivers/skeleton/textfields.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Tr151Inlet", text);
}

bool ends(char c)
{
    return c == '!' || c == '\r' || c == '\n' || c == '$';
}

bool twoDigits(const char* p, int& v)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    v = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// "ddMMyy" and "HHmmss" as UTC, years 2000 to 2099; -1 when they make no date and time.
qint64 packetTime(const TextFields& f)
{
    if (f.size(2) != 6 || f.size(3) != 6)
        return -1;
    int v[6];
    for (int i = 0; i < 3; ++i) {
        if (!twoDigits(f.at(2) + 2 * i, v[i]) || !twoDigits(f.at(3) + 2 * i, v[3 + i]))
            return -1;
    }
    return utcSeconds(2000 + v[2], v[1], v[0], v[3], v[4], v[5]);
}

// A hemisphere letter, then degrees and minutes: positive for the given letter.
bool coordinate(const TextFields& f, int field, char positive, int degreeDigits, int limit, qint64& units)
{
    if (f.size(field) < 2 || !textDegreesMinutes(f.at(field) + 1, f.size(field) - 1, degreeDigits, limit, units))
        return false;
    if (f.at(field)[0] != positive)
        units = -units;
    return true;
}

// A packet that has not ended yet but holds its eleven fields, the last one not empty: some
// devices end a packet with neither '!' nor a line end.
bool fieldsComplete(const char* p, int n)
{
    if (n <= Tr151Decoder::BlockOffset)
        return false;
    int commas = 0;
    for (int i = Tr151Decoder::BlockOffset; i < n; ++i) {
        if (p[i] == ',' && ++commas == 10)
            return i + 1 < n;
    }
    return false;
}

} // namespace

QByteArray Tr151Decoder::coordinateRequest(const QByteArray& modem)
{
    return "$8," + modem + '!';
}

bool Tr151Decoder::ParseBlock(const QByteArray& block, MobData& record, quint32 now) const
{
    const TextFields f(block.constData(), block.size(), ',');
    if (f.count < 11)
        return false;
    const qint64 code = textIntegerOr0(f.at(0), f.size(0));
    const bool battery = code == 14;
    const bool button = code == 5;
    record.sensors.append(Sensor(255, 66, battery ? 1.0f : 0.0f, battery ? 15 : 0));
    record.sensors.append(Sensor(255, 76, button ? 1.0f : 0.0f, button ? 15 : 0));

    const char indicator = f.size(1) > 0 ? f.at(1)[0] : '\0';
    const qint64 satellites = textIntegerOr0(f.at(9), f.size(9));
    qint64 x = 0;
    qint64 y = 0;
    // A position that does not read is no fix, whatever the indicator says.
    const bool valid = (indicator & 0x02) && satellites > satelliteThreshold && coordinate(f, 4, 'E', 3, 180, x)
        && coordinate(f, 5, 'N', 2, 90, y);
    record.sensors.append(Sensor(255, 13, valid ? 1.0f : 0.0f, valid ? 0 : 15));
    if (valid) {
        record.sens_1 = int(x);
        record.sens_2 = int(y);
        const qint64 t = packetTime(f);
        record.time_unix = t > 0 ? int(t) : -1;
    } else {
        record.time_unix = int(now);
    }
    // A negative speed is no reading (it would wrap to 65531), nor is a course beyond a turn.
    const double speed = textDecimalOr0(f.at(7), f.size(7)) * 1.854;
    const double course = textDecimalOr0(f.at(8), f.size(8));
    record.sens_3 = speed >= 0 && speed < 65536 ? int(speed) : 0;
    record.sens_4 = course >= 0 && course <= 360 ? int(course) : 0;

    record.sensors.append(Sensor(255, 21, float(satellites), 0));
    record.sensors.append(Sensor(255, 22, float(textDecimalOr0(f.at(10), f.size(10))), 0));
    const qint64 fixValue = textIntegerOr0(f.at(1), f.size(1));
    record.sensors.append(Sensor(255, 5, float(textDecimalOr0(f.at(6), f.size(6))), fixValue >= 3 ? 0 : 15));
    const bool alarm = battery || button;
    record.sensors.append(Sensor(255, 15, alarm ? 1.0f : 0.0f, alarm ? 15 : 0));
    return true;
}

void Tr151Decoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    while (pos < n) {
        if (d[pos] != '$') {
            const void* dollar = std::memchr(d + pos, '$', size_t(n - pos));
            pos = dollar ? int(static_cast<const char*>(dollar) - d) : n;
            continue;
        }
        int end = pos + 1;
        while (end < n && !ends(d[end]))
            ++end;
        if (end == n) {
            if (!fieldsComplete(d + pos, n - pos))
                break; // the rest of the packet is on its way
            handlePacket(conn, buf.mid(pos), env, out);
            pos = n;
            break;
        }
        handlePacket(conn, buf.mid(pos, end - pos + (d[end] == '$' ? 0 : 1)), env, out);
        pos = d[end] == '$' ? end : end + 1;
    }
    buf.remove(0, pos);
}

void Tr151Decoder::handlePacket(ConnectionState& conn, const QByteArray& packet, const DecodeEnv& env, DecodeOutput& out)
{
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Received data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), packet);
    if (packet.size() < BlockOffset)
        return;
    TR151Obj* dev = devices.find(packet.mid(1, NumberLength));
    if (!dev)
        return;
    QByteArray block = packet.mid(BlockOffset);
    while (!block.isEmpty() && ends(block.at(block.size() - 1)))
        block.chop(1);

    MobData record = dev->lastState;
    record.sensors.clear();
    record.id = dev->objectId;
    if (!ParseBlock(block, record, env.now)) {
        if (env.logLevel > 1)
            out.detail(env, QStringLiteral("TR-151 packet of object %1 with fewer than 11 fields: skipped").arg(dev->objectId));
        out.bind(conn, *dev);
        return;
    }
    record.sensors.append(Sensor(255, 0, float(dev->recordCount), 0));
    record.sensors.append(Sensor(255, 54, 1.0f, 0));
    record.sensors.append(Sensor(255, 49, 0.0f, 0));
    const qint64 t = record.time_unix;
    const bool live = t > 0 && t >= dev->lastState.time_unix && qAbs(t - qint64(env.now)) <= LiveWindow;
    out.addRecord(*dev, std::move(record), packet, live ? RecordMessage::KindLive : RecordMessage::KindStored, env,
                  live ? unsigned(DecodeOutput::UpdateLastState) : 0u);
    out.bind(conn, *dev);
}
