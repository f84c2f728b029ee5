#pragma once

// One tracked object as the monitoring server holds it: its full current state, the digest of
// its last accepted record, its limits and the working state of the event checks.

#include "common/records.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Name and message texts of one configured sensor ("Sensors" "Name" and "Enum"), read with the
// object so that events need no query.
struct SensorText
{
    qint16 type = 0;
    QString name;
    QString enumText;
};

struct KalmoObj
{
    // Defaults of the limits when the object's card does not set them (seconds, km/h).
    static constexpr quint32 DefaultTimeConnect = 120;
    static constexpr quint32 DefaultTimeWork = 600;
    // Minute limits above a year are taken as a year: the seconds then still fit in 32 bits.
    static constexpr qint64 MaxLimitMinutes = 525600;
    static constexpr qint64 MaxSpeedLimit = 65535;

    KalmoObj() = default;
    KalmoObj(MobData state, int id, QString name, quint32 timeConnect, quint32 timeWork, quint32 timeParking,
             quint32 maxSpeed, qint64 now);

    qint32 objectId = 0;
    QString name;
    qint64 lastReceived = 0;   // server Unix seconds of the last live record merged in
    qint64 lastType13Time = 0; // the same for the last record with a valid position
    bool actual = false;       // the connection counts as alive
    MobData state;
    QByteArray hash;           // MobData::hash of the last accepted record
    quint32 timeConnect = DefaultTimeConnect; // seconds without live records until "lost"
    quint32 timeWork = DefaultTimeWork;       // seconds without live records until "stopped"
    quint32 timeParking = 0;                  // standstill limit, seconds; 0: no check
    qint64 lastMoveTime = 0;                  // record time of the last record with a speed
    bool standstillReported = false;
    quint32 maxSpeed = 0;                     // km/h; 0: no check

    // Fuel check: the open filling and discharge phases and the last valid reading.
    int fuelFilled = 0;
    int fuelDrained = 0;
    int fuelLastLevel = -1;
    int fuelLastTime = -1;
    int fuelLastSpeed = -1;
    int fillStart = -1;
    int drainStart = -1;

    // The first "Sensors" row of each configured type.
    QList<SensorText> sensorTexts;
    const SensorText* sensorText(qint16 type) const;
};

// Card values of the limits. Values that are not whole numbers keep the default; numbers out of
// range are clamped instead of wrapping.
bool parseLimitMinutes(const QByteArray& value, quint32* seconds);
bool parseSpeedLimit(const QByteArray& value, quint32* kmh);
