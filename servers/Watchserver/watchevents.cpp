// Events of the monitoring server: sensor changes, modem messages, start, standstill, speed and
// fuel, and the connection watch.

#include "servers/Watchserver/tkernelwatchserver.h"

#include "common/tlog.h"

#include <QDataStream>

using namespace Watch;

// The action and the log entry get the same record just as it is passed, so a caller must prepare
// it first. The callers here do.
void TKernelWatchserver::emitEvent(const QByteArray& kind, const QByteArray& text, const MobData& record, quint8 level)
{
    SetAction(kind, text, encodeMobData(record), QColor(Qt::red), -1);
    WriteToLog(record, text, level);
}

// Packs the one sensor into a record that has nothing else but the id, the form the Sensors_update
// branch of AdminCommand reads.
void TKernelWatchserver::SendChangedSensor(quint32 id, const Sensor& sensor)
{
    MobData m;
    m.id = int(id);
    m.sensors.append(sensor);
    SetAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("Sensors_update"), encodeMobData(m),
              QColor(QStringLiteral("blue")), -1);
}

// The texts come from the object table, so no query runs for an event. On false both outputs stay
// untouched, and sensorEvent goes on with its own empty strings.
bool TKernelWatchserver::sensorRow(int objectId, qint16 type, QString* name, QString* enumText)
{
    const KalmoObj* obj = object(quint32(objectId));
    const SensorText* t = obj ? obj->sensorText(type) : nullptr;
    if (!t)
        return false;
    *name = t->name;
    *enumText = t->enumText;
    return true;
}

// Fills in the caller's record in place; the record of an unknown object stays as it came.
void TKernelWatchserver::CheckStatusOfBus(MobData& record)
{
    const KalmoObj* obj = object(quint32(record.id));
    if (obj)
        completeBusState(obj->state, record);
}

// Compares the record with the table, so it has to run before the record is merged into the state.
// Afterwards old and new would be equal and no event would arise.
void TKernelWatchserver::AnaliseSensors(MobData record)
{
    const KalmoObj* obj = object(quint32(record.id));
    if (!obj)
        return;
    // The state is copied (shared, not duplicated): an event leaves the table alone, but the loop
    // must not depend on that.
    const QList<Sensor> stored = obj->state.sensors;
    const QString name = obj->name;
    for (const Sensor& r : qAsConst(record.sensors)) {
        for (const Sensor& s : stored) {
            if (s.type != r.type)
                continue;
            // Two things count as a change: bit 0 of the status flipped, or another value under
            // status 31. Status 0 to 1 is a change, 0 to 2 is not because bit 0 stays, and neither
            // is a new value under status 0.
            const bool changed = ((s.status ^ r.status) & 1) != 0 || (r.status == 31 && !(r.value == s.value));
            // The value is cut to 16 bits before it is passed on: 3.9 becomes 3 and 40000 becomes
            // 32767.
            if (changed)
                Chech0F(name, r.type, qint16(r.status), AddInfoIntoMobData(record), qint16(truncValue(r.value, -32768, 32767)));
        }
    }
}

// Turns one sensor change into a message. sensorEvent chooses text, kind and level, and its false
// means there is nothing to report. Every event goes out through emitEvent; an alarm is also
// passed on for the zone check.
void TKernelWatchserver::Chech0F(const QString&, qint16 type, qint16 status, const MobData& record, qint16 value)
{
    Event e;
    const int objectId = record.id;
    // Passed as a callback, so the texts are looked up only for the types whose message needs
    // them.
    const SensorRowLookup lookup = [this, objectId, type](QString* name, QString* enumText) {
        return sensorRow(objectId, type, name, enumText);
    };
    if (!sensorEvent(type, status, value, lookup, &e))
        return;
    const MobData prepared = prepareData(record);
    emitEvent(e.kind, e.text, prepared, e.level);
    if (!e.isAlarm())
        return;
    // The operative check server looks at the position against its alarm zones.
    QByteArray target;
    {
        QDataStream s(&target, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        // The target holds the server and its command; the text and the record travel apart from
        // them in the payload, in that order.
        s << QByteArrayLiteral("Routewatch1") << QByteArrayLiteral("Check_pos_in_alarmzones");
    }
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_4_5);
        s << e.text << prepared;
    }
    SetAction(QByteArrayLiteral("MessageToServerPlugin"), target, payload, QColor(Qt::red), -1);
}

void TKernelWatchserver::CheckMessageFromModem(const QString&, const MobData& record)
{
    const KalmoObj* obj = object(quint32(record.id));
    if (!obj)
        return;
    for (const Sensor& s : record.sensors) {
        if (s.type != ModemMessage)
            continue;
        const quint8 code = modemCode(s.value);
        // 255 stands for an object without a stored modem message, so a first code from 0 to 3
        // differs from it and is reported. A received 255 would be skipped as equal, but it has no
        // text anyway.
        quint8 stored = 255;
        for (const Sensor& h : obj->state.sensors) {
            if (h.type == ModemMessage) {
                stored = modemCode(h.value);
                break;
            }
        }
        if (code == stored)
            continue;
        QByteArray text = modemMessageText(code);
        if (text.isEmpty())
            continue;
        for (const Sensor& t : record.sensors) {
            if (t.type == ModemMessageTime)
                text += modemTimeSuffix(valueBits(t));
        }
        // The event shows the whole stored state, but with the time of the record that brought the
        // message.
        MobData ev = prepareData(obj->state);
        ev.time_unix = record.time_unix;
        emitEvent(KindInformation, text, ev, 0);
    }
}

// Speaks only when the state changes, so a lost connection gives one message although TimerEvent
// calls this on each tick while the object stays silent.
void TKernelWatchserver::CheckActual(const QString&, bool nowActual, bool wasActual, const MobData& record)
{
    if (nowActual == wasActual)
        return;
    MobData ev = prepareData(record);
    for (Sensor& s : ev.sensors) {
        if (s.type == Navigation || s.type == Guard)
            s.status = 0;
        // The record may still show the connection as it was: TimerEvent passes the copy it took
        // before marking the loss. The sensor is therefore set to lost here as well.
        if (!nowActual && s.type == ConnectionState) {
            s.value = 0.0f;
            s.status = 15;
        }
    }
    // A loss is noticed by the clock, not by a record, so it takes the present time. A restored
    // connection keeps the time of its record.
    if (!nowActual)
        ev.time_unix = int(now());
    const QByteArray& text = nowActual ? TextConnectionRestored : TextConnectionLost;
    SetAction(KindInformation, text, encodeMobData(ev), QColor(Qt::red), -1);
    WriteToLog(ev, text, nowActual ? 0 : 1);
    SendConnectionInfo(ev, nowActual);
}

void TKernelWatchserver::SendConnectionInfo(MobData& record, bool nowActual)
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    // The flag follows the record in the stream, so a reader has to take the record first.
    s << record << nowActual;
    SetAction(QByteArrayLiteral("ServerMessage"), QByteArrayLiteral("Connection_state_changed"), bytes,
              QColor(QStringLiteral("blue")), -1);
}

// Both can be set by one record, so neither excludes the other. Take a standing object that loses
// 10 l, then sends an equal level, then drives off with 4 l more: that last record ends both
// counts in fuelStep, if the loss began less than 2000 s earlier.
void TKernelWatchserver::CheckFillingDischarge(const MobData& record, const FuelEvents& found)
{
    // The action carries the record prepared, the information message the record as checked.
    if (found.filled) {
        const QByteArray text = fillingText(found.filledLitres);
        SetAction(KindInformation, text, encodeMobData(prepareData(record)), QColor(Qt::red), -1);
        WriteToLog(record, text, 0);
    }
    if (found.drained) {
        const QByteArray text = dischargeText(found.drainedLitres);
        SetAction(KindAlarm, text, encodeMobData(prepareData(record)), QColor(Qt::red), -1);
        WriteToLog(record, text, 2);
    }
}

// Only words and sends what drivingStep has found; the rules are not judged again here. The limits
// in the texts come from the object's settings.
void TKernelWatchserver::CheckSpeedMode(const MobData& record, const DrivingEvents& found)
{
    const KalmoObj* obj = object(quint32(record.id));
    if (!obj)
        return;
    const MobData prepared = prepareData(AddInfoIntoMobData(record));
    if (found.standstill)
        emitEvent(KindInformation, standstillText(obj->timeParking), prepared, 1);
    if (found.overspeed)
        emitEvent(KindInformation, overspeedText(obj->maxSpeed), prepared, 1);
}

void TKernelWatchserver::CheckStartMode(const MobData& record)
{
    const KalmoObj* obj = object(quint32(record.id));
    if (!obj)
        return;
    for (const Sensor& s : record.sensors) {
        // Whole numbers as small as 4 are exact in a float, so the direct comparison holds.
        if (s.type != WorkState || s.value != 4.0f)
            continue;
        const MobData ev = prepareData(obj->state);
        SetAction(KindInformation, TextStartedRecently + CodeStartedRecently, encodeMobData(ev), QColor(Qt::red), -1);
        WriteToLog(ev, TextStartedRecently, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Connection watch

void TKernelWatchserver::TimerEvent()
{
    // Read once, so all objects of this pass are judged against the same moment.
    const qint64 t = now();
    for (auto& entry : objectTable) {
        const quint32 id = entry.first;
        KalmoObj& obj = entry.second;
        // What the object was before this tick changes it.
        const bool wasActual = obj.actual;
        // The copy shares its sensor list with the table until the first write to obj.state, which
        // separates the two. It keeps the old values for CheckActual below.
        const MobData before = obj.state;

        // -1 means the object has no such sensor. zero49 notes whether the work sensor stood at 0,
        // the one value from which an object can be declared stopped.
        int pos49 = -1;
        bool zero49 = false;
        int pos54 = -1;
        for (int i = 0; i < before.sensors.size(); ++i) {
            const Sensor& s = before.sensors.at(i);
            if (s.type == WorkState) {
                pos49 = i;
                zero49 = s.value == 0.0f;
            } else if (s.type == ConnectionState) {
                pos54 = i;
            }
            if (pos49 >= 0 && pos54 >= 0)
                break;
        }
        // Does nothing once the sensor shows 0 with status 15, so the two calls in one tick and
        // those of later ticks send the change only once.
        auto markLost54 = [&] {
            if (pos54 < 0 || pos54 >= obj.state.sensors.size())
                return;
            const Sensor& cur = obj.state.sensors.at(pos54);
            if (cur.type != ConnectionState || (cur.value == 0.0f && cur.status == 15))
                return;
            Sensor& s = obj.state.sensors[pos54];
            s.value = 0.0f;
            s.status = 15;
            SendChangedSensor(id, s);
        };

        // A clock stepped back makes no object look older than it is.
        const qint64 age = qMax<qint64>(0, t - obj.lastReceived);
        // The limit itself is still on line: with timeConnect at 300, an age of 300 s passes and
        // 301 s is a loss.
        if (age > qint64(obj.timeConnect)) {
            obj.actual = false;
            markLost54();
            CheckActual(obj.name, false, wasActual, before);
        }
        // Writing 5 makes zero49 false on the next tick, so a stop is reported once, until the
        // sensor goes back to 0.
        if (age > qint64(obj.timeWork) && pos49 >= 0 && zero49 && pos49 < obj.state.sensors.size()) {
            obj.state.sensors[pos49].value = 5.0f;
            SendChangedSensor(id, obj.state.sensors.at(pos49));
            markLost54();
            MobData ev = prepareData(obj.state);
            ev.time_unix = int(t);
            SetAction(KindInformation, TextStopped, encodeMobData(ev), QColor(Qt::red), -1);
            WriteToLog(ev, TextStopped, 1);
        }
    }
}
