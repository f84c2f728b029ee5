#include "receivers/Tr206Inlet/tr206decoder.h"

#include "receivers/skeleton/textfields.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Tr206Inlet", text);
}

// Operating mode field -> sensor 49 (the template's mode texts).
const int ModeTable[9] = {0, 0, 0, 1, 2, 0, 0, 3, 5};

int modeSensor(const TextFields& f, int field)
{
    const qint64 mode = textIntegerOr0(f.at(field), f.size(field));
    // A mode the table does not know reads as the periodic mode, the device's default.
    return mode >= 0 && mode <= 8 ? ModeTable[mode] : 0;
}

bool twoDigits(const char* p, int& v)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    v = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// "ddMMyy" and "hhmmss" as UTC, years 2000 to 2099; -1 when they make no date and time.
int sentenceTime(const TextFields& f, int dateField, int timeField)
{
    if (f.size(dateField) != 6 || f.size(timeField) != 6)
        return -1;
    const char* d = f.at(dateField);
    const char* t = f.at(timeField);
    int v[6];
    for (int i = 0; i < 3; ++i) {
        if (!twoDigits(d + 2 * i, v[i]) || !twoDigits(t + 2 * i, v[3 + i]))
            return -1;
    }
    return int(utcSeconds(2000 + v[2], v[1], v[0], v[3], v[4], v[5]));
}

void statusSensors(const TextFields& f, MobData& record, float& battery, float& button)
{
    quint32 bits = 0;
    if (!textHex(f.at(4), f.size(4), bits))
        bits = 0;
    battery = (bits & 0x80) ? 1.0f : 0.0f;
    button = (bits & 0x01) ? 1.0f : 0.0f;
    record.sensors.append(Sensor(255, 66, battery, battery != 0 ? 15 : 0));
    record.sensors.append(Sensor(255, 76, button, button != 0 ? 15 : 0));
}

const char* findGS(const char* d, int n, bool last)
{
    const char* found = nullptr;
    for (int i = 0; i + 1 < n; ++i) {
        if (d[i] == 'G' && d[i + 1] == 'S') {
            found = d + i;
            if (!last)
                break;
        }
    }
    return found;
}

} // namespace

void Tr206Decoder::enqueue(TR206Obj& device, const QByteArray& text)
{
    while (device.commandQueue.size() >= MaxQueue)
        device.commandQueue.removeFirst();
    device.commandQueue.append(text);
}

QByteArray Tr206Decoder::commandText(const QByteArray& modem, const QByteArray& code)
{
    return QByteArrayLiteral("GSC,") + modem + ',' + code + QByteArrayLiteral("*QQ!");
}

bool Tr206Decoder::checksumOk(const char* d, int n, QString* problem)
{
    if (n < 3 || d[n - 3] != '*') {
        if (problem)
            *problem = tr("CRC-field in message not found. Skip.");
        return false;
    }
    quint8 sum = 0;
    for (int i = 0; i < n - 3; ++i)
        sum ^= quint8(d[i]);
    quint32 given = 0;
    if (!textHex(d + n - 2, 2, given) || given != sum) {
        if (problem)
            *problem = tr("CRC is incorrect. Skip.");
        return false;
    }
    return true;
}

bool Tr206Decoder::ParseBlock(const QByteArray& sentence, MobData& record, QString* problem) const
{
    if (sentence.size() < 3)
        return false;
    const TextFields f(sentence.constData(), sentence.size(), ',');
    const char kind = sentence.at(2);
    float battery = 0;
    float button = 0;
    if (kind == 'r') {
        if (f.count != 15) {
            if (problem)
                *problem = tr("Field count not match to required. Please check settings of device.");
            return false;
        }
        record.time_unix = sentenceTime(f, 6, 7);
        // A negative speed or a course beyond a full turn is no reading.
        const qint64 speed = textIntegerOr0(f.at(11), f.size(11));
        const qint64 course = textIntegerOr0(f.at(12), f.size(12));
        record.sens_3 = speed >= 0 && speed <= 65535 ? int(speed) : 0;
        record.sens_4 = course >= 0 && course <= 360 ? int(course) : 0;
        statusSensors(f, record, battery, button);

        const qint64 fix = textIntegerOr0(f.at(5), f.size(5));
        const qint64 satellites = textIntegerOr0(f.at(13), f.size(13));
        qint64 x = 0;
        qint64 y = 0;
        bool valid = fix >= 2 && satellites > satelliteThreshold && textInteger(f.at(8), f.size(8), x)
            && textInteger(f.at(9), f.size(9), y);
        // 1e-6 degree on the wire; a position beyond the globe is no fix.
        x *= 10;
        y *= 10;
        if (valid && (x < -1800000000 || x > 1800000000 || y < -900000000 || y > 900000000))
            valid = false;
        record.sensors.append(Sensor(255, 13, valid ? 1.0f : 0.0f, valid ? 0 : 15));
        record.sensors.append(Sensor(255, 21, float(satellites), 0));
        if (valid) {
            record.sens_1 = int(x);
            record.sens_2 = int(y);
        }
    } else if (kind == 'd') {
        // Without its date and time a status sentence says nothing datable.
        if (f.count < 7)
            return false;
        record.time_unix = sentenceTime(f, 5, 6);
        statusSensors(f, record, battery, button);
        record.sensors.append(Sensor(255, 13, 0.0f, 15));
        record.sensors.append(Sensor(255, 21, 0.0f, 0));
    } else {
        return false;
    }
    const bool alarm = battery != 0 || button != 0;
    record.sensors.append(Sensor(255, 15, alarm ? 1.0f : 0.0f, alarm ? 15 : 0));
    record.sensors.append(Sensor(255, 49, float(modeSensor(f, 2)), 0));
    return true;
}

void Tr206Decoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    for (;;) {
        const void* bang = std::memchr(d + pos, '!', size_t(n - pos));
        if (!bang)
            break;
        const int end = int(static_cast<const char*>(bang) - d);
        // A valid sentence holds "GS" only at its start: the last one begins it, and bytes before
        // it (line ends, a broken sentence) are skipped.
        const char* start = findGS(d + pos, end - pos, true);
        if (start)
            handleSentence(conn, start, int(d + end - start), env, out);
        pos = end + 1;
    }
    // The tail waits from its last "GS" (or a lone 'G' that may become one); the rest can start
    // nothing.
    int keep = n;
    if (const char* start = findGS(d + pos, n - pos, true))
        keep = int(start - d);
    else if (pos < n && d[n - 1] == 'G')
        keep = n - 1;
    buf.remove(0, keep);
}

void Tr206Decoder::handleSentence(ConnectionState& conn, const char* d, int n, const DecodeEnv& env, DecodeOutput& out)
{
    const QByteArray sentence(d, n);
    const QByteArray raw = sentence + '!';
    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Received data from %1:%2").arg(conn.peerAddress.toString()).arg(conn.peerPort), raw);

    QString problem;
    if (!checksumOk(d, n, &problem)) {
        out.show(env, problem, QByteArray());
        return;
    }
    if (n < NumberOffset + NumberLength)
        return;
    TR206Obj* dev = devices.find(sentence.mid(NumberOffset, NumberLength));
    if (!dev)
        return;
    out.bind(conn, *dev);
    // Queued commands go out first, whether or not this sentence decodes.
    for (const QByteArray& text : qAsConst(dev->commandQueue))
        out.answer(text);
    dev->commandQueue.clear();

    MobData record = dev->lastState;
    record.sensors.clear();
    record.id = dev->objectId;
    const float count = float(dev->recordCount);
    record.sensors.append(Sensor(255, 0, count, 0));
    if (!ParseBlock(sentence.left(n - 3), record, &problem)) {
        if (!problem.isEmpty())
            out.show(env, problem, QByteArray());
        return;
    }
    record.sensors.append(Sensor(255, 0, count, 0));
    record.sensors.append(Sensor(255, 54, 1.0f, 0));

    const MobData& last = dev->lastState;
    const qint64 t = record.time_unix;
    const bool live = t > 0 && t >= last.time_unix && qAbs(t - qint64(env.now)) <= LiveWindow;
    if (record.sens_1 == 0 && record.sens_2 == 0) {
        record.sens_1 = last.sens_1;
        record.sens_2 = last.sens_2;
    }
    out.addRecord(*dev, std::move(record), raw, live ? RecordMessage::KindLive : RecordMessage::KindStored, env,
                  live ? unsigned(DecodeOutput::UpdateLastState) : 0u);
}
