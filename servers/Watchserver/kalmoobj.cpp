#include "servers/Watchserver/kalmoobj.h"

KalmoObj::KalmoObj(MobData state_, int id, QString name_, quint32 timeConnect_, quint32 timeWork_,
                   quint32 timeParking_, quint32 maxSpeed_, qint64 now)
    : objectId(id)
    , name(std::move(name_))
    , lastReceived(now)
    , state(std::move(state_))
    , timeConnect(timeConnect_)
    , timeWork(timeWork_)
    , timeParking(timeParking_)
    , maxSpeed(maxSpeed_)
{
    hash = state.hash();
}

const SensorText* KalmoObj::sensorText(qint16 type) const
{
    for (const SensorText& t : sensorTexts) {
        if (t.type == type)
            return &t;
    }
    return nullptr;
}

namespace {

bool parseWhole(const QByteArray& value, qint64* out)
{
    bool ok = false;
    const qint64 v = value.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *out = v;
    return true;
}

} // namespace

bool parseLimitMinutes(const QByteArray& value, quint32* seconds)
{
    qint64 minutes = 0;
    if (!parseWhole(value, &minutes))
        return false;
    minutes = qBound<qint64>(0, minutes, KalmoObj::MaxLimitMinutes);
    *seconds = quint32(minutes * 60);
    return true;
}

bool parseSpeedLimit(const QByteArray& value, quint32* kmh)
{
    qint64 v = 0;
    if (!parseWhole(value, &v))
        return false;
    *kmh = quint32(qBound<qint64>(0, v, KalmoObj::MaxSpeedLimit));
    return true;
}
