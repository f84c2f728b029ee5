#include "inputs/NavisetInlet/navisetdecoder.h"

#include "common/tutils.h"

#include <QDataStream>
#include <QList>

#include <cmath>

namespace naviset {

QByteArray CodeID(quint32 id)
{
    QByteArray digits = id == 0 ? QByteArray() : QByteArray::number(id);
    QByteArray nibbles;
    for (const char c : digits)
        nibbles.append(char(c - '0'));
    while (nibbles.size() < 14)
        nibbles.append(char(0x0F));
    QByteArray out;
    for (int i = 0; i < 14; i += 2)
        out.append(char((nibbles.at(i) << 4) | nibbles.at(i + 1)));
    return out;
}

quint32 DecodeID(const QByteArray& bytes)
{
    if (bytes.size() != 7)
        return 0;
    quint32 id = 0;
    for (int i = 0; i < 14; ++i) {
        const quint8 b = quint8(bytes.at(i / 2));
        const quint8 nibble = (i % 2 == 0) ? (b >> 4) : (b & 0x0F);
        if (nibble == 0x0F)
            break;
        id = id * 10u + nibble;
    }
    return id;
}

QByteArray buildFrame(const QByteArray& start, quint32 id, quint16 code, const QByteArray& data)
{
    const int length = MinFrame + data.size();
    QByteArray f = start;
    f.append(char(length >> 8)).append(char(length & 0xFF));
    f += CodeID(id);
    f.append(char(code >> 8)).append(char(code & 0xFF));
    f += data;
    Append_CRC_CCITT(f, false);
    f += "\r\n";
    if (start == "@@")
        f.append(2, '\0');
    return f;
}

QByteArray coordinatesRequest(quint32 id)
{
    return buildFrame("@@", id, CoordinatesRequest);
}

QByteArray alarmConfiguration(quint32 id, quint8 sos, quint8 b, quint8 c)
{
    QByteArray data;
    data.append(char('0' + (sos & 3))).append(char('0' + (b & 3))).append(char('0' + (c & 3)));
    return buildFrame("@@", id, AlarmConfiguration, data);
}

} // namespace naviset

namespace {

Sensor sensor(qint16 type, float value, qint8 status = 0)
{
    return Sensor(255, type, value, status);
}

// "ddmm.mmmm" (degrees of width digits) in 1e-7 degree; false when it is no number or lies
// past maxDegrees.
bool degreesMinutes(const QByteArray& text, int width, int maxDegrees, int& out)
{
    bool okDeg = false, okMin = false;
    const int degrees = text.left(width).toInt(&okDeg);
    const double minutes = text.mid(width).toDouble(&okMin);
    if (!okDeg || !okMin || text.size() <= width || minutes < 0 || minutes >= 60 || degrees < 0)
        return false;
    if (degrees > maxDegrees || (degrees == maxDegrees && minutes > 0))
        return false;
    out = int(std::trunc(double(degrees) * 10000000.0 + minutes / 60.0 * 10000000.0));
    return true;
}

int twoDigits(const QByteArray& t, int at)
{
    if (t.size() < at + 2 || !std::isdigit(uchar(t.at(at))) || !std::isdigit(uchar(t.at(at + 1))))
        return -1;
    return (t.at(at) - '0') * 10 + (t.at(at + 1) - '0');
}

} // namespace

void NavisetDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    const QByteArray datagram = conn.buffer;
    conn.buffer.clear();
    NavisetDevice* dev = nullptr;
    ParseBuffer(datagram, conn.peerAddress, conn.peerPort, env, out, &dev);
    conn.device = dev;
}

bool NavisetDecoder::ParseBuffer(const QByteArray& datagram, const QHostAddress& from, quint16 port,
                                 const DecodeEnv& env, DecodeOutput& out, NavisetDevice** device)
{
    if (device)
        *device = nullptr;
    if (datagram.size() < 4 || !datagram.startsWith("$$"))
        return false;
    const int length = (quint8(datagram.at(2)) << 8) | quint8(datagram.at(3));
    if (length < naviset::MinFrame || datagram.size() < length)
        return false;
    const QByteArray frame = datagram.left(length);
    const quint16 sent = quint16((quint8(frame.at(length - 4)) << 8) | quint8(frame.at(length - 3)));
    if (CRC_CCITT(frame.left(length - 4), false) != sent)
        return false;
    const quint32 id = naviset::DecodeID(frame.mid(4, 7));
    NavisetDevice* dev = devices.find(id);
    if (!dev)
        return false;
    // The sender first: an answer sent while decoding goes where the tracker is now.
    dev->peerAddress = from;
    dev->peerPort = port;
    dev->lastActivity = env.now;
    if (device)
        *device = dev;
    const quint16 code = quint16((quint8(frame.at(11)) << 8) | quint8(frame.at(12)));
    switch (code) {
    case naviset::PositionReport:
        position(*dev, frame, datagram, env, out);
        break;
    case naviset::AlarmReport:
        alarm(*dev, datagram, env, out);
        break;
    case naviset::AlarmConfiguration:
        configurationAnswer(*dev, frame, out);
        break;
    default:
        break;
    }
    return true;
}

void NavisetDecoder::position(NavisetDevice& dev, const QByteArray& frame, const QByteArray& datagram,
                              const DecodeEnv& env, DecodeOutput& out)
{
    const QList<QByteArray> f = frame.mid(13).split(',');
    if (f.size() < 9) {
        out.warn(QStringLiteral("Naviset %1: position report with %2 fields dropped").arg(QString::fromLatin1(dev.modem)).arg(f.size()));
        return;
    }
    int y = 0, x = 0;
    // Status "A" with coordinates that are no place on the globe is no fix either.
    const bool position = f.at(1) == "A" && degreesMinutes(f.at(2), 2, 90, y) && degreesMinutes(f.at(4), 3, 180, x);
    MobData r;
    r.id = dev.objectId;
    r.sensors.append(sensor(13, position ? 1 : 0, position ? 0 : 15));
    r.sensors.append(sensor(54, 1));
    r.sensors.append(sensor(49, 0));
    if (position) {
        const qint64 t = utcSeconds(2000 + twoDigits(f.at(8), 4), twoDigits(f.at(8), 2), twoDigits(f.at(8), 0),
                                    twoDigits(f.at(0), 0), twoDigits(f.at(0), 2), twoDigits(f.at(0), 4));
        r.time_unix = t > 0 && twoDigits(f.at(8), 4) >= 0 ? int(t) : int(env.now);
        // Southern and western positions are negative.
        r.sens_2 = f.at(3) == "S" ? -y : y;
        r.sens_1 = f.at(5) == "W" ? -x : x;
        r.sens_3 = int(quint16(int(f.at(6).toFloat() * 1.852f)));
        r.sens_4 = int(quint16(int(f.at(7).toFloat())));
    } else {
        r.time_unix = int(env.now);
        r.sens_1 = dev.lastState.sens_1;
        r.sens_2 = dev.lastState.sens_2;
        r.sens_3 = dev.lastState.sens_3;
        r.sens_4 = dev.lastState.sens_4;
    }
    const bool alarmed = dev.alarmPending;
    r.sensors.append(sensor(76, alarmed ? 1 : 0, alarmed ? 15 : 0));
    r.sensors.append(sensor(15, alarmed ? 1 : 0, alarmed ? 15 : 0));
    dev.alarmPending = false;
    ++dev.positionCount;
    r.sensors.append(sensor(0, float(dev.positionCount)));
    if (out.addRecord(dev, r, datagram, RecordMessage::KindLive, env, 0))
        dev.lastState = out.records.last().message.record;
}

void NavisetDecoder::alarm(NavisetDevice& dev, const QByteArray& datagram, const DecodeEnv& env, DecodeOutput& out)
{
    dev.alarmPending = true;
    MobData r = dev.lastState;
    r.id = dev.objectId;
    // The alarm marks go on the record's own sensors 15 and 76 (appended when missing): the
    // alarm test reads the first sensor 15, which a copied position carries at 0.
    for (const qint16 type : {qint16(15), qint16(76)}) {
        bool marked = false;
        for (Sensor& s : r.sensors) {
            if (s.type == type) {
                s.value = 1;
                s.status = 15;
                marked = true;
                break;
            }
        }
        if (!marked)
            r.sensors.append(sensor(type, 1, 15));
    }
    r.time_unix = int(env.now);
    out.addRecord(dev, r, datagram, RecordMessage::KindLive, env, 0);
    out.answer(naviset::coordinatesRequest(dev.deviceId));
}

void NavisetDecoder::configurationAnswer(NavisetDevice& dev, const QByteArray& frame, DecodeOutput& out)
{
    if (frame.size() <= naviset::MinFrame)
        return;
    const quint8 result = quint8(frame.at(13));
    QString text;
    if (result == 1)
        text = QString::fromUtf8("Команда выполнена. ") + QStringLiteral("{105}");
    else if (result == 0)
        text = QString::fromUtf8("Команда не выполнена. ") + QStringLiteral("{106}");
    else
        return;
    MobData r = dev.lastState;
    r.id = dev.objectId;
    r.sensors.clear();
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << r;
    out.action(QByteArrayLiteral("Information"), text.toUtf8(), bytes, QColor(Qt::red), -1);
}
