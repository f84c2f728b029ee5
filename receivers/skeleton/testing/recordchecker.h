#pragma once

// One check for every record a receiver test produces, whatever the protocol:
// coordinates in range, a plausible time, mark 255 on every sensor, the kind and the flag.
// Header only; use it inside QtTest functions:
//     for (const OutRecord& r : out.records) CHECK_RECORD(r.message, RecordExpect::live(now));

#include "common/recordmessage.h"

#include <QString>
#include <QtTest>

// The record's first sensor of a type; null when it has none.
inline const Sensor* findSensor(const MobData& r, int type)
{
    for (const Sensor& s : r.sensors) {
        if (s.type == type)
            return &s;
    }
    return nullptr;
}

// The record's sensor types, in order.
inline QList<int> sensorTypes(const MobData& r)
{
    QList<int> out;
    for (const Sensor& s : r.sensors)
        out.append(s.type);
    return out;
}

struct RecordExpect
{
    qint8 kind = RecordMessage::KindLive; // 0: either 'r' or 'a'
    qint8 flag = 0;
    quint32 now = 0;             // receipt time; the record may not be later
    quint32 earliest = 946684800; // 2000-01-01: nothing older is plausible
    int objectId = 0;            // 0: any non-zero id

    static RecordExpect live(quint32 now) { RecordExpect e; e.now = now; return e; }
    static RecordExpect stored(quint32 now)
    {
        RecordExpect e;
        e.now = now;
        e.kind = RecordMessage::KindStored;
        return e;
    }
};

// Empty when the record passes, else what is wrong.
inline QString recordProblem(const RecordMessage& m, const RecordExpect& e)
{
    const MobData& r = m.record;
    if (e.objectId != 0 ? r.id != e.objectId : r.id == 0)
        return QStringLiteral("object id %1").arg(r.id);
    // X is longitude (sens_1), Y latitude (sens_2), 1e-7 degree.
    if (r.sens_1 < -1800000000 || r.sens_1 > 1800000000)
        return QStringLiteral("longitude %1 out of range").arg(r.sens_1);
    if (r.sens_2 < -900000000 || r.sens_2 > 900000000)
        return QStringLiteral("latitude %1 out of range").arg(r.sens_2);
    if (r.sens_3 < 0 || r.sens_3 > 2000)
        return QStringLiteral("speed %1 implausible").arg(r.sens_3);
    if (r.sens_4 < 0 || r.sens_4 > 360)
        return QStringLiteral("course %1 out of range").arg(r.sens_4);
    if (r.time_unix <= 0 || quint32(r.time_unix) < e.earliest)
        return QStringLiteral("time %1 implausible").arg(r.time_unix);
    if (e.now != 0 && quint32(r.time_unix) > e.now)
        return QStringLiteral("time %1 later than receipt %2").arg(r.time_unix).arg(e.now);
    for (const Sensor& s : r.sensors) {
        if (s.mark != 255)
            return QStringLiteral("sensor %1 with mark %2").arg(s.type).arg(s.mark);
    }
    if (e.kind != 0 ? m.kind != e.kind : (m.kind != RecordMessage::KindLive && m.kind != RecordMessage::KindStored))
        return QStringLiteral("kind %1").arg(int(m.kind));
    if (m.flag != e.flag)
        return QStringLiteral("flag %1").arg(int(m.flag));
    return QString();
}

// The expectation may be a braced initializer (hence the variadic form).
#define CHECK_RECORD(message, ...)                                                                 \
    do {                                                                                           \
        const QString problem_ = recordProblem((message), RecordExpect(__VA_ARGS__));              \
        QVERIFY2(problem_.isEmpty(), qPrintable(problem_));                                        \
    } while (0)
