#include "receivers/PritokBk031Inlet/bk031decoder.h"

#include "receivers/skeleton/textfields.h"

#include <QCoreApplication>

namespace bk031 {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PritokBk031Inlet", text);
}

} // namespace

bool Bk031Decoder::header(const QByteArray& text, quint32& number)
{
    // '#', six characters, ':'; the number runs from the second byte to the first ':'.
    if (text.size() < 8 || text.at(0) != '#' || text.at(7) != ':')
        return false;
    const int colon = text.indexOf(':');
    qint64 v = 0;
    if (!textInteger(text.constData() + 1, colon - 1, v) || v < 0 || v > 0xFFFFFFFFll)
        return false;
    number = quint32(v);
    return true;
}

void Bk031Decoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    auto& c = static_cast<Bk031Connection&>(conn);
    const QByteArray chunk = conn.buffer;
    conn.buffer.clear();
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Received data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), chunk);
    // Each line is a text of its own; a read without line ends is one text. A NUL ends the text.
    int start = 0;
    const int zero = chunk.indexOf('\0');
    const int n = zero >= 0 ? zero : chunk.size();
    for (int i = 0; i <= n; ++i) {
        if (i < n && chunk.at(i) != '\r' && chunk.at(i) != '\n')
            continue;
        if (i > start)
            handleText(c, chunk.mid(start, i - start), env, out);
        start = i + 1;
    }
}

void Bk031Decoder::handleText(Bk031Connection& c, const QByteArray& piece, const DecodeEnv& env, DecodeOutput& out)
{
    quint32 number = 0;
    QByteArray text = piece;
    if (!header(text, number)) {
        // The rest of this connection's message, or nothing.
        if (c.pending.isEmpty())
            return;
        text = c.pending + piece;
        c.pending.clear();
        if (!header(text, number))
            return;
    }
    c.pending.clear();
    TcpObj* dev = devices.find(number);
    if (!dev)
        return;
    out.bind(c, *dev);
    ++dev->received;

    MobData record = dev->lastState;
    record.id = dev->objectId;
    record.time_unix = int(env.now);
    record.sensors.clear();
    record.sensors.append(Sensor(255, 54, 1.0f, 0));
    record.sensors.append(Sensor(255, 49, 0.0f, 0));

    const bool snyat = text.contains("SNYAT");
    if (!snyat && !text.contains("STATUS")) {
        out.onLine(record);
        return;
    }
    TextFields f(text.constData(), text.size(), ',');
    const int need = snyat ? 16 : 8;
    if (f.count < need) {
        // Incomplete: the rest comes in the next read of this connection.
        if (text.size() <= MaxIncomplete)
            c.pending = text;
        return;
    }
    const int o = snyat ? 8 : 0;
    qint64 x = 0;
    qint64 y = 0;
    // Validity "A" with coordinates that do not read is no fix.
    const bool valid = f.is(o + 1, "A") && textDegreesMinutes(f.at(o + 2), f.size(o + 2), 2, 90, y)
        && textDegreesMinutes(f.at(o + 4), f.size(o + 4), 3, 180, x);
    const qint8 status = valid ? 0 : 15;
    record.sensors.append(Sensor(255, 13, valid ? 1.0f : 0.0f, status));
    if (valid) {
        record.sens_2 = int(f.is(o + 3, "N") ? y : -y);
        record.sens_1 = int(f.is(o + 5, "E") ? x : -x);
        const double speed = textDecimalOr0(f.at(o + 6), f.size(o + 6)) * 1.85325;
        const double course = textDecimalOr0(f.at(o + 7), f.size(o + 7));
        // A negative speed or a course beyond a full turn is no reading.
        record.sens_3 = speed >= 0 && speed < 65536 ? int(speed) : 0;
        record.sens_4 = course >= 0 && course <= 360 ? int(course) : 0;
    }
    ++dev->received;
    record.sensors.append(Sensor(255, 0, float(dev->received), status));
    out.addRecord(*dev, std::move(record), text, RecordMessage::KindLive, env, DecodeOutput::UpdateLastState);
}

} // namespace bk031
