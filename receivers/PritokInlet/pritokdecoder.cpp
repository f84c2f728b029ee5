#include "receivers/PritokInlet/pritokdecoder.h"
#include "common/tutils.h"

#include "receivers/skeleton/textfields.h"

#include <QCoreApplication>

#include <cstring>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("PritokInlet", text);
}

bool separator(char c)
{
    return c == '<' || c == '>' || c == '\r' || c == '\n' || c == '\0';
}

// Words of a frame: runs of blanks are one separator, empty words dropped.
struct Words
{
    static constexpr int Max = 16;
    const char* p[Max];
    int n[Max];
    int count = 0;

    Words(const char* d, int size)
    {
        int i = 0;
        while (i < size && count < Max) {
            while (i < size && d[i] == ' ')
                ++i;
            const int start = i;
            while (i < size && d[i] != ' ')
                ++i;
            if (i > start) {
                p[count] = d + start;
                n[count] = i - start;
                ++count;
            }
        }
    }
    bool is(int w, const char* text) const
    {
        const int len = int(std::strlen(text));
        return w < count && n[w] == len && std::memcmp(p[w], text, size_t(len)) == 0;
    }
    // Character k of word w, or 0.
    char at(int w, int k) const { return w < count && k < n[w] ? p[w][k] : '\0'; }
};

int digitOr0(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : 0;
}

int hexOr0(char c)
{
    return qMax(0, TUtils::hexDigit(c));
}

bool twoDigits(const char* p, int& v)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return false;
    v = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

// "hhmmss" at t (a fraction may follow: '.' and 1 to 3 digits) and "ddmmyy" at d; -1 when they make no time.
qint64 navigationTime(const char* t, int tn, const char* d, int dn)
{
    if (tn < 6 || dn < 6)
        return -1;
    if (tn > 6) {
        if (t[6] != '.' || tn == 7 || tn > 10)
            return -1;
        for (int i = 7; i < tn; ++i) {
            if (t[i] < '0' || t[i] > '9')
                return -1;
        }
    }
    int h, mi, s, day, mo, y;
    if (!twoDigits(t, h) || !twoDigits(t + 2, mi) || !twoDigits(t + 4, s) || !twoDigits(d, day) || !twoDigits(d + 2, mo)
        || !twoDigits(d + 4, y))
        return -1;
    return utcSeconds(2000 + y, mo, day, h, mi, s);
}

// "yyMMdd.hhmmss" of the device clock; -1 when it is none.
qint64 clockTime(const char* p, int n)
{
    if (n != 13 || p[6] != '.')
        return -1;
    int y, mo, d, h, mi, s;
    if (!twoDigits(p, y) || !twoDigits(p + 2, mo) || !twoDigits(p + 4, d) || !twoDigits(p + 7, h) || !twoDigits(p + 9, mi)
        || !twoDigits(p + 11, s))
        return -1;
    return utcSeconds(2000 + y, mo, d, h, mi, s);
}

qint8 statusOf(int value)
{
    return qint8(quint8(value * 15));
}

} // namespace

QByteArray PritokDecoder::stateRequest(TcpObj& device, quint32 now)
{
    const quint8 n = device.pollNumber;
    device.pollNumber = quint8(n + 1);
    device.lastPoll = now;
    return "<C " + QByteArray::number(n) + " 8 1 33 3>";
}

void PritokDecoder::decode(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    auto& c = static_cast<PritokConnection&>(conn);
    QByteArray& buf = conn.buffer;
    const char* d = buf.constData();
    const int n = buf.size();
    int pos = 0;
    int i = 0;
    while (i < n) {
        if (!separator(d[i])) {
            ++i;
            continue;
        }
        if (i > pos)
            addFrame(c, d + pos, i - pos, env, out);
        pos = ++i;
    }
    // A frame still on its way keeps its group open; a read that ended between frames ends it
    // once the group holds its position (a device may send the rest in the next read).
    if (pos == n && (c.navigation || c.stateGroup))
        finishGroup(c, env, out);
    buf.remove(0, pos);
}

void PritokDecoder::finishQuiet(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    auto& c = static_cast<PritokConnection&>(conn);
    if (c.open && env.now - c.lastFrame >= GroupWait)
        finishGroup(c, env, out);
}

void PritokDecoder::finishOnClose(ConnectionState& conn, const DecodeEnv& env, DecodeOutput& out)
{
    finishGroup(static_cast<PritokConnection&>(conn), env, out);
    out.binds.clear();
    out.answers.clear();
}

void PritokDecoder::addFrame(PritokConnection& c, const char* frame, int size, const DecodeEnv& env, DecodeOutput& out)
{
    if (frame[0] == 'H') {
        finishGroup(c, env, out);
        c.open = true;
        const Words w(frame, size);
        c.stateGroup = w.is(0, "H01");
    } else if (!c.open || c.frames >= MaxFrames) {
        return; // data frames without a header belong to nobody
    } else if (Words(frame, size).is(0, "D6")) {
        c.navigation = true;
    }
    if (c.group.isEmpty())
        c.group.reserve(256);
    c.group.append('<').append(frame, size).append('>');
    ++c.frames;
    c.lastFrame = env.now;
}

void PritokDecoder::finishGroup(PritokConnection& c, const DecodeEnv& env, DecodeOutput& out)
{
    if (!c.open)
        return;
    // The group's bytes go out as the record's raw packet; the connection starts the next afresh.
    QByteArray raw;
    raw.swap(c.group);
    c.open = false;
    c.navigation = false;
    c.stateGroup = false;
    c.frames = 0;

    if (env.inputData || env.logLevel > 1)
        out.show(env, tr("Received data from %1:%2").arg(c.peerAddress.toString()).arg(c.peerPort), raw);

    // Every frame stands between '<' and '>' and holds neither.
    const char* d = raw.constData();
    const char* end = d + raw.size();
    const char* headerEnd = static_cast<const char*>(std::memchr(d, '>', size_t(raw.size())));
    const Words header(d + 1, int(headerEnd - d - 1));
    if (header.count < 4)
        return;
    qint64 number = 0;
    TcpObj* dev = textInteger(header.p[3], header.n[3], number) && number > 0 && number <= 0xFFFFFFFFll
        ? devices.find(quint32(number))
        : nullptr;
    if (!dev)
        return;
    out.bind(c, *dev);
    if (env.inputData || env.logLevel > 1)
        peer = QStringLiteral("%1:%2").arg(c.peerAddress.toString()).arg(c.peerPort);

    MobData record = dev->lastState;
    record.id = dev->objectId;
    record.sensors.clear();
    record.sensors.reserve(12);
    record.sensors.append(Sensor(255, 54, 1.0f, 0));
    record.sensors.append(Sensor(255, 49, 0.0f, 0));
    for (const char* f = d; f < end;) {
        const char* close = static_cast<const char*>(std::memchr(f, '>', size_t(end - f)));
        ParseParams(f + 1, int(close - f - 1), record, *dev, env, out);
        f = close + 1;
    }
    // A header "H01" asks for the state request only; a record without a time says nothing.
    if (header.is(0, "H01") || record.time_unix <= 0)
        return;
    out.addRecord(*dev, std::move(record), raw, RecordMessage::KindLive, env, DecodeOutput::UpdateLastState);
}

void PritokDecoder::ParseParams(const char* frame, int size, MobData& record, TcpObj& device, const DecodeEnv& env,
                                DecodeOutput& out)
{
    const Words w(frame, size);
    if (w.count < 1)
        return;
    if (w.is(0, "H01")) {
        const QByteArray request = stateRequest(device, env.now);
        out.answer(request);
        if (env.inputData || env.logLevel > 1)
            out.show(env, tr("Send data to %1").arg(peer), request);
        return;
    }
    if (w.is(0, "D3")) {
        if (w.count < 3)
            return;
        const qint64 t = clockTime(w.p[2], w.n[2]);
        MobData notice = record;
        // A clock that reads as no time: the moment of receipt.
        notice.time_unix = t > 0 ? int(t) : int(env.now);
        out.onLine(notice);
        return;
    }
    if (w.is(0, "D32")) {
        if (w.count < 8)
            return;
        const int attack = digitOr0(w.at(5, 0));
        const quint8 m = quint8(hexOr0(w.at(5, 1)) & 15);
        record.sensors.append(Sensor(255, 76, float(attack), statusOf(attack)));
        const quint8 rising = quint8(m & ~device.inputs);
        for (int bit = 0; bit < 4; ++bit) {
            if (rising & (1 << bit))
                record.sensors.append(Sensor(255, 50, float(bit), 0));
        }
        if (rising) {
            // The time travels as the bit pattern of the float field.
            const qint32 t = record.time_unix;
            float pattern = 0;
            std::memcpy(&pattern, &t, sizeof pattern);
            record.sensors.append(Sensor(255, 56, pattern, 0));
        }
        device.inputs = m;
        const int opened = digitOr0(w.at(6, 3));
        record.sensors.append(Sensor(255, 106, float(opened), statusOf(opened)));
        record.sensors.append(Sensor(255, 20, float(textIntegerOr0(w.p[7], w.n[7])) / 1000.0f, 0));
        const int alarm = (attack | opened) & 0xFF;
        record.sensors.append(Sensor(255, 15, float(alarm), statusOf(alarm)));
        return;
    }
    if (w.is(0, "D6")) {
        if (w.count < 4)
            return;
        const TextFields f(w.p[3], w.n[3], ',');
        if (f.count < 9)
            return;
        const qint64 t = navigationTime(f.at(0), f.size(0), f.at(8), f.size(8));
        record.time_unix = t > 0 ? int(t) : 0;
        qint64 x = 0;
        qint64 y = 0;
        // An unreadable position is no fix, whatever the validity field says.
        const bool valid = f.is(1, "A") && textDegreesMinutes(f.at(4), f.size(4), 3, 180, x)
            && textDegreesMinutes(f.at(2), f.size(2), 2, 90, y);
        record.sensors.append(Sensor(255, 13, valid ? 1.0f : 0.0f, valid ? 0 : 15));
        if (!valid)
            return;
        record.sens_1 = int(f.is(5, "E") ? x : -x);
        record.sens_2 = int(f.is(3, "N") ? y : -y);
        const double speed = textDecimalOr0(f.at(6), f.size(6)) * 1.85325;
        const double course = textDecimalOr0(f.at(7), f.size(7));
        // A negative speed or a course beyond a full turn is no reading.
        record.sens_3 = speed >= 0 && speed < 65536 ? int(speed) : 0;
        record.sens_4 = course >= 0 && course <= 360 ? int(course) : 0;
    }
}
