#include "plugins/Rushtrack/rushtrackroutedata.h"

#include <QDebug>
#include <QIODevice>

namespace {

// Smallest stream forms of one entry, to bound reserves on counts from outside.
constexpr int kMinShortBytes = 2;
constexpr int kMinMessageBytes = 4 + 4 + 4;
constexpr int kMinPairBytes = 4 + 4;

bool ok(const QDataStream& s)
{
    return s.status() == QDataStream::Ok;
}

// A map's entries in stream order, a later duplicate key replacing the earlier one. Each entry
// takes bytes, so the loop ends with the stream however large the count claims to be.
template <typename K, typename V, typename ReadValue>
bool readMap(QDataStream& s, QMap<K, V>& out, ReadValue readValue)
{
    out.clear();
    quint32 count = 0;
    s >> count;
    for (quint32 i = 0; ok(s) && i < count; ++i) {
        K key;
        s >> key;
        V value;
        if (!ok(s) || !readValue(s, value))
            break;
        out.insert(key, value);
    }
    if (!ok(s))
        out.clear();
    return ok(s);
}

template <typename K, typename V>
bool readHash(QDataStream& s, QHash<K, V>& out)
{
    out.clear();
    quint32 count = 0;
    s >> count;
    if (!ok(s))
        return false;
    out.reserve(streamReserveLimit(s, count, kMinPairBytes));
    for (quint32 i = 0; i < count; ++i) {
        K key;
        V value;
        s >> key >> value;
        if (!ok(s))
            break;
        out.insert(key, value);
    }
    return ok(s);
}

template <typename T>
bool readList(QDataStream& s, QList<T>& out, int minItemBytes)
{
    out.clear();
    readCheckedList(s, out, minItemBytes);
    return ok(s);
}

template <typename K, typename V, typename WriteValue>
void writeMapDescending(QDataStream& s, const QMap<K, V>& map, WriteValue writeValue)
{
    s << quint32(map.size());
    for (auto it = map.constEnd(); it != map.constBegin();) {
        --it;
        s << it.key();
        writeValue(s, it.value());
    }
}

template <typename K, typename V>
void writeHash(QDataStream& s, const QHash<K, V>& hash)
{
    s << quint32(hash.size());
    for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
        s << it.key() << it.value();
}

template <typename T>
void writeList(QDataStream& s, const QList<T>& list)
{
    s << quint32(list.size());
    for (const T& v : list)
        s << v;
}

template <typename V>
void writeTotals(QDataStream& s, const QMap<int, QHash<int, V>>& table)
{
    writeMapDescending(s, table, [](QDataStream& o, const QHash<int, V>& h) { writeHash(o, h); });
}

void writeSamples(QDataStream& s, const QMap<int, QMap<uint, QMap<int, New_Sens>>>& table)
{
    writeMapDescending(s, table, [](QDataStream& o, const QMap<uint, QMap<int, New_Sens>>& records) {
        writeMapDescending(o, records, [](QDataStream& r, const QMap<int, New_Sens>& samples) {
            writeMapDescending(r, samples, [](QDataStream& v, const New_Sens& n) { v << n; });
        });
    });
}

void writeFlags(QDataStream& s, const QMap<int, int>& table)
{
    writeMapDescending(s, table, [](QDataStream& o, int v) { o << qint32(v); });
}

} // namespace

void RushtrackRouteData::clearForRequest()
{
    sensorTypes.clear();
    samples.clear();
    distance.clear();
    engineTime.clear();
    heaterTime.clear();
}

void RushtrackRouteData::clearAll()
{
    clearForRequest();
    messages.clear();
    plainDistance.clear();
    startFlags.clear();
    currentFlags.clear();
}

bool RushtrackRouteData::readSensorTypes(QDataStream& s, QMap<int, QList<short>>& out)
{
    return readMap(s, out, [](QDataStream& in, QList<short>& v) { return readList(in, v, kMinShortBytes); });
}

bool RushtrackRouteData::readSamples(QDataStream& s, QMap<int, QMap<uint, QMap<int, New_Sens>>>& out)
{
    return readMap(s, out, [](QDataStream& in, QMap<uint, QMap<int, New_Sens>>& records) {
        return readMap(in, records, [](QDataStream& r, QMap<int, New_Sens>& samples) {
            return readMap(r, samples, [](QDataStream& v, New_Sens& n) {
                v >> n;
                return ok(v);
            });
        });
    });
}

bool RushtrackRouteData::readMessages(QDataStream& s, QMap<int, QList<MessageProp>>& out)
{
    return readMap(s, out, [](QDataStream& in, QList<MessageProp>& v) { return readList(in, v, kMinMessageBytes); });
}

template <typename V>
bool RushtrackRouteData::readTotals(QDataStream& s, QMap<int, QHash<int, V>>& out)
{
    return readMap(s, out, [](QDataStream& in, QHash<int, V>& v) { return readHash(in, v); });
}

bool RushtrackRouteData::readFlags(QDataStream& s, QMap<int, int>& out)
{
    return readMap(s, out, [](QDataStream& in, int& v) {
        in >> v;
        return ok(in);
    });
}

bool RushtrackRouteData::readAnswer(const QByteArray& answer, QString* error)
{
    clearAll();
    QDataStream s(answer);
    s.setVersion(QDataStream::Qt_4_5);
    bool whole = readSensorTypes(s, sensorTypes) && readSamples(s, samples) && readTotals(s, distance)
        && readMessages(s, messages);
    if (whole) {
        qint32 timeout = 0;
        s >> timeout;
        whole = ok(s);
        if (whole)
            linkTimeout = timeout;
    }
    whole = whole && readTotals(s, plainDistance) && readTotals(s, engineTime) && readTotals(s, heaterTime)
        && readFlags(s, startFlags) && readFlags(s, currentFlags);
    if (!whole) {
        const QString why = QStringLiteral("route answer of %1 bytes broken at byte %2").arg(answer.size()).arg(s.device()->pos());
        qWarning().noquote() << "Rushtrack:" << why;
        if (error)
            *error = why;
    }
    return whole;
}

QByteArray RushtrackRouteData::answer() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    writeMapDescending(s, sensorTypes, [](QDataStream& o, const QList<short>& v) { writeList(o, v); });
    writeSamples(s, samples);
    writeTotals(s, distance);
    writeMapDescending(s, messages, [](QDataStream& o, const QList<MessageProp>& v) { writeList(o, v); });
    s << qint32(linkTimeout);
    writeTotals(s, plainDistance);
    writeTotals(s, engineTime);
    writeTotals(s, heaterTime);
    writeFlags(s, startFlags);
    writeFlags(s, currentFlags);
    return out;
}

void RushtrackRouteData::writeFileTables(QDataStream& s) const
{
    writeMapDescending(s, sensorTypes, [](QDataStream& o, const QList<short>& v) { writeList(o, v); });
    writeSamples(s, samples);
    writeTotals(s, distance);
    writeMapDescending(s, messages, [](QDataStream& o, const QList<MessageProp>& v) { writeList(o, v); });
    writeTotals(s, engineTime);
    writeTotals(s, heaterTime);
    writeFlags(s, startFlags);
    writeFlags(s, currentFlags);
}

bool RushtrackRouteData::readFileTables(QDataStream& s)
{
    clearAll();
    return readSensorTypes(s, sensorTypes) && readSamples(s, samples) && readTotals(s, distance)
        && readMessages(s, messages) && readTotals(s, engineTime) && readTotals(s, heaterTime)
        && readFlags(s, startFlags) && readFlags(s, currentFlags);
}
