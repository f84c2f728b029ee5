#include "receivers/AscInlet/ascdecoder.h"

#include <QCoreApplication>

#include <cmath>
#include <cstring>

namespace {

inline quint32 le16(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

inline quint32 le32(const char* p)
{
    return le16(p) | le16(p + 2) << 16;
}

inline float lefloat(const char* p)
{
    const quint32 bits = le32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("AscInlet", text);
}

} // namespace

int AscDecoder::packetSize(uchar control)
{
    if ((control & 0x03) != 0)
        return BaseSize;
    return BaseSize + ((control & 0x04) ? 4 : 0) + ((control & 0x08) ? 12 : 0) + ((control & 0x10) ? 8 : 0)
        + ((control & 0x20) ? 6 : 0);
}

int AscDecoder::CalibrFuel(const QByteArray& table, quint32 raw)
{
    // Counted in full width: a long table keeps all its points.
    const int points = table.size() / 4;
    if (points <= 0)
        return -1;
    const char* p = table.constData();
    auto x = [p](int i) { return le16(p + 4 * i); };
    auto y = [p](int i) { return le16(p + 4 * i + 2); };
    if (raw < x(0))
        return -1;
    long double xu, yu, xl, yl;
    if (raw == x(0)) {
        xu = x(0);
        yu = y(0);
        xl = 0;
        yl = 0;
    } else {
        int i = 1;
        while (i < points && x(i) < raw)
            ++i;
        if (i >= points)
            return -1;
        xu = x(i);
        yu = y(i);
        xl = x(i - 1);
        yl = y(i - 1);
    }
    if (xu == xl)
        return -1;
    const long double v = yu - (yu - yl) / (xu - xl) * (xu - raw);
    return int(v);
}

bool AscDecoder::coordinate(float degrees, double limit, int& out)
{
    if (!std::isfinite(degrees) || std::fabs(double(degrees)) > limit)
        return false;
    out = int(static_cast<long double>(degrees) * 10000000.0L);
    return true;
}

QString AscDecoder::peer(const ConnectionState& c) const
{
    return QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort);
}

void AscDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    // The protocol has no start mark to find again: packets follow one another.
    while (n - pos >= BaseSize) {
        const char* p = d + pos;
        const uchar control = uchar(p[3]);
        const int size = packetSize(control);
        if (n - pos < size)
            break; // the announced blocks are still on their way
        if (env.inputData || env.logLevel > 1) // the text would cost more than the decoding
            out.show(env, tr("Reseved data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort),
                     QByteArray(p, size));
        switch (control & 0x03) {
        case 3:
            identification(conn, p, env, out);
            break;
        case 0:
            data(conn, p, size, env, out);
            break;
        default:
            out.detail(env, QStringLiteral("ASC packet of kind %1 from %2 passed over").arg(control & 0x03).arg(peer(conn)));
            break;
        }
        pos += size;
    }
    if (pos > 0)
        buf.remove(0, pos);
}

void AscDecoder::identification(ConnectionState& conn, const char* p, const DecodeEnv& env, DecodeOutput& out)
{
    const QByteArray number(p + 4, 15);
    ascObj* dev = devices.find(number);
    if (!dev) {
        out.detail(env, QStringLiteral("ASC device %1 from %2 is not known")
                            .arg(QString::fromLatin1(number.toPercentEncoding()), peer(conn)));
        return;
    }
    out.bind(conn, *dev);
}

void AscDecoder::data(ConnectionState& conn, const char* p, int size, const DecodeEnv& env, DecodeOutput& out)
{
    auto* dev = static_cast<ascObj*>(conn.device);
    if (!dev || dev->objectId == 0) {
        out.detail(env, QStringLiteral("ASC data from %1 before any identification passed over").arg(peer(conn)));
        return;
    }
    const quint32 f = le16(p + 7);
    MobData r;
    r.sensors.reserve(12);
    r.sensors.append(Sensor(255, 0, float(le16(p + 5)), 0));
    int x = 0;
    int y = 0;
    // A value that is no coordinate leaves the last known position, and the fix counts as none.
    const bool position = coordinate(lefloat(p + 9), 90, y) && coordinate(lefloat(p + 13), 180, x);
    if (!position) {
        x = dev->lastState.sens_1;
        y = dev->lastState.sens_2;
        out.detail(env, QStringLiteral("ASC object %1: no usable coordinates, the last position kept").arg(dev->objectId));
    }
    const bool fix = position && !(f & 0x20);
    r.sensors.append(Sensor(255, 13, fix ? 1 : 0, fix ? 0 : 1));
    r.sens_1 = x;
    r.sens_2 = y;
    r.sens_4 = int(le16(p + 17) / 10);
    r.sens_3 = int(le16(p + 19) / 10);
    r.time_unix = int(le32(p + 26));
    r.sensors.append(Sensor(255, 65, float(le16(p + 30)) / 1000, f >= 128 ? 15 : 0));
    r.sensors.append(Sensor(255, 66, (f & 0x10) ? 1 : 0, (f & 0x10) ? 15 : 0));
    const uchar control = uchar(p[3]);
    int block = BaseSize;
    if (control & 0x04)
        block += 4;
    if (control & 0x08) {
        r.sensors.append(Sensor(255, 145, le16(p + block + 2) > 5000 ? 1 : 0, 0));
        block += 12;
    }
    if (control & 0x10)
        block += 8;
    if (control & 0x20) {
        // The first two readings that are not 0 are the two tanks'.
        quint32 tank[2] = {0, 0};
        int t = 0;
        for (int i = 0; i < 3 && t < 2; ++i) {
            const quint32 v = le16(p + block + 2 * i);
            if (v != 0)
                tank[t++] = v;
        }
        const int fuel1 = CalibrFuel(dev->fuelTable1, tank[0]);
        const int fuel2 = CalibrFuel(dev->fuelTable2, tank[1]);
        r.sensors.append(Sensor(255, 150, fuel1 < 0 ? 0 : float(fuel1), fuel1 < 0 ? 31 : 0));
        r.sensors.append(Sensor(255, 151, fuel2 < 0 ? 0 : float(fuel2), fuel2 < 0 ? 31 : 0));
        block += 6;
    }
    r.sensors.append(Sensor(255, 49, 0, 0));
    r.sensors.append(Sensor(255, 54, 1, 0));
    r.sensors.append(Sensor(255, 15, 0, 0));
    if (out.addRecord(*dev, std::move(r), QByteArray(p, size), RecordMessage::KindLive, env,
                      DecodeOutput::UpdateLastState))
        out.bind(conn, *dev); // an accepted packet counts as activity
}
