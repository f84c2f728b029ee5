#include "receivers/skeleton/decoder.h"

#include <QDataStream>

namespace {

// Emptied with its room kept for the next use; one shared with a reader (answers held for the
// device) lets go instead, where clearing would copy it first.
template <class T>
void emptyKeepingRoom(QVector<T>& v)
{
    if (v.isDetached())
        v.clear();
    else
        v = QVector<T>();
}

} // namespace

void DecodeOutput::clear()
{
    emptyKeepingRoom(binds);
    emptyKeepingRoom(records);
    emptyKeepingRoom(answers);
    emptyKeepingRoom(actions);
    emptyKeepingRoom(information);
    emptyKeepingRoom(display);
    log.clear();
    warnings.clear();
    close = false;
    closeGently = false;
    closeReason.clear();
    identified = false;
}

bool DecodeOutput::isEmpty() const
{
    return binds.isEmpty() && records.isEmpty() && answers.isEmpty() && actions.isEmpty() && information.isEmpty()
        && display.isEmpty() && log.isEmpty() && warnings.isEmpty() && !close && !identified;
}

void DecodeOutput::bind(ConnectionState& conn, DeviceRecord& device, bool exclusive)
{
    conn.device = &device;
    // One request per device and read is enough: the kernel binds and refreshes lastActivity.
    for (const OutBind& b : qAsConst(binds)) {
        if (b.device == &device && b.exclusive == exclusive)
            return;
    }
    binds.append(OutBind{&device, exclusive});
}

bool DecodeOutput::addRecord(DeviceRecord& device, MobData record, const QByteArray& raw, qint8 kind,
                             const DecodeEnv& env, unsigned flags)
{
    const bool stored = (flags & Stored) != 0 || kind == RecordMessage::KindStored;
    if (record.time_unix <= 0) {
        // A record dated -1 would sort before everything and become the device's last state.
        if (stored) {
            warnings.append(QStringLiteral("Object %1: stored record without a valid time dropped").arg(device.objectId));
            return false;
        }
        record.time_unix = int(env.now);
    } else if (quint32(record.time_unix) > env.now) {
        // A device clock ahead of ours: our clock is the latest time anything can have happened.
        record.time_unix = int(env.now);
    }
    record.id = device.objectId;
    if (flags & UpdateLastState)
        device.lastState = record;
    if (flags & AppendCount)
        record.sensors.append(Sensor(255, -1, float(device.recordCount), 0));
    OutRecord r;
    r.device = &device;
    r.message.record = std::move(record);
    r.message.packet = raw;
    r.message.kind = kind;
    r.message.flag = 0;
    records.append(std::move(r));
    ++device.recordCount;
    return true;
}

void DecodeOutput::action(const QByteArray& command, const QByteArray& second, const QByteArray& data,
                          const QColor& colour, int id)
{
    actions.append(OutAction{command, second, data, colour, id});
}

static QByteArray streamRecord(const MobData& record)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << record;
    return bytes;
}

void DecodeOutput::sensorsUpdate(const MobData& record)
{
    action(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("Sensors_update"), streamRecord(record),
           QColor(QStringLiteral("blue")), -1);
}

void DecodeOutput::onLine(const MobData& record)
{
    action(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("On_line"), streamRecord(record),
           QColor(QStringLiteral("blue")), -1);
}

void DecodeOutput::show(const DecodeEnv& env, const QString& text, const QByteArray& bytes, const QColor& colour)
{
    if (env.inputData)
        display.append(OutDisplay{text, bytes, colour});
    if (env.logLevel > 1)
        log.append(text);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
static qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

qint64 utcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 1970 || year > 2105 || month < 1 || month > 12 || day < 1)
        return -1;
    static const int mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int last = mdays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day > last || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return -1;
    return daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}
