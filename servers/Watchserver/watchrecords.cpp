/*
 * Holds the rules by which a record is read, compared with an object's stored state and turned
 * into messages, along with the byte forms in which records travel. The functions keep no state of
 * their own: what has to last from one record to the next lives in the KalmoObj passed in. The
 * driving and fuel steps compare a record with the one before it, so records must come in order
 * and be judged before they are merged into the state. The rules for the prepared form stand both
 * in prepareInPlace and in writeMobImage and must stay the same in the two.
 */
#include "servers/Watchserver/watchrecords.h"

#include <QDataStream>
#include <QDateTime>
#include <QStringList>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace Watch {

const QByteArray KindAlarm = QByteArrayLiteral("Alarm");
const QByteArray KindInformation = QByteArrayLiteral("Information");

const QByteArray TextConnectionRestored = QByteArrayLiteral("Связь с объектом восстановлена. {2}");
const QByteArray TextConnectionLost = QByteArrayLiteral("Потеряна связь с объектом. {1}");
const QByteArray TextStopped = QByteArrayLiteral("Объект прекратил работу. {9}");
const QByteArray TextStartedRecently = QByteArrayLiteral("Блок включен менее 2-х минут назад. ");
// Kept apart from its text because CheckStartMode adds it to the action but leaves it out of the
// log entry.
const QByteArray CodeStartedRecently = QByteArrayLiteral("{51}");

// Some sensors carry a whole number, such as a Unix time, in the four bytes of the float. memcpy
// takes the bits as they are, without conversion and within the aliasing rules: 1.0f gives
// 0x3F800000.
quint32 valueBits(const Sensor& s)
{
    quint32 bits;
    std::memcpy(&bits, &s.value, 4);
    return bits;
}

// The counterpart of valueBits. Converting a present Unix time to float would round it, since
// above 16777216 a float no longer holds every whole number; as bits all 32 survive.
void setValueBits(Sensor& s, quint32 bits)
{
    std::memcpy(&s.value, &bits, 4);
}

// Cuts toward zero and keeps the result within lo and hi. The limits are tested before the cast,
// because casting a floating value that does not fit the integer type is undefined in C++. For
// -32768 to 32767, -3.9 gives -3, 1e9 gives 32767 and NaN gives 0.
qint64 truncValue(float v, qint64 lo, qint64 hi)
{
    if (std::isnan(v))
        return 0;
    const double t = std::trunc(double(v));
    if (t <= double(lo))
        return lo;
    if (t >= double(hi))
        return hi;
    return qint64(t);
}

// The ranges include their ends: 75 and 145 belong, 76 and 144 do not.
bool isBusStateType(qint16 t)
{
    return (t >= 65 && t <= 75) || (t >= 97 && t <= 102) || t > 144;
}

// Both ranges lie above 144, so each of these types is a bus state type too, and completeBusState
// relies on this function to treat them apart.
bool isMonitoringMessageType(qint16 t)
{
    return (t >= 145 && t <= 149) || (t >= 167 && t <= 170);
}

// 65, 66 and 72 are left out because sensorEvent has messages of its own for them. Types 167 to
// 170 pass both this test and isMonitoringMessageType, so their message can join two texts.
bool isIntrusionInput(qint16 t)
{
    if ((t >= 67 && t <= 71) || (t >= 73 && t <= 75) || (t >= 97 && t <= 101))
        return true;
    return t > 149 && t != NoEvent254 && t != Fuel1 && t != Fuel2;
}

// Brings the sensors into the form in which records are sent out. A second run changes nothing, so
// a record that is already prepared may pass through again.
void prepareInPlace(MobData& rec)
{
    const Sensor* ref = nullptr;
    for (const Sensor& s : qAsConst(rec.sensors)) {
        if (s.type == PositionTime) {
            ref = &s;
            break;
        }
    }
    // The reference is copied before the list may detach.
    const bool useRef = ref && isNonZero(ref->value);
    const quint32 refBits = ref ? valueBits(*ref) : 0;
    for (Sensor& s : rec.sensors) {
        switch (s.type) {
        case Navigation:
        case Guard:
        case Ignored20:
            s.status = 0;
            break;
        case Attack:
        case Housing:
            // The value is made from bit 0 of the status, whatever it was before: status 3 gives
            // 1, status 2 gives 0.
            s.value = (s.status & 1) ? 1.0f : 0.0f;
            break;
        case PositionTime:
            // Every sensor of this type takes the bits of the first one. If the first counts as
            // zero, each keeps its own.
            if (useRef)
                setValueBits(s, refBits);
            break;
        case ConnectionState:
            s.status = isNonZero(s.value) ? 0 : 15;
            break;
        default:
            break;
        }
    }
}

// The change is made on a copy, whose list separates from the original at the first write, so the
// table's state can be passed in directly.
MobData prepareData(const MobData& rec)
{
    MobData out = rec;
    prepareInPlace(out);
    return out;
}

// Shows what the state would be with the record laid over it, leaving both as they are. Sensors
// are only replaced, so a record sensor whose type the state lacks is dropped. Unlike
// mergeIntoState, it takes PositionTime from the record as well.
MobData mergedCopy(const MobData& state, const MobData& record)
{
    MobData out = state;
    out.id = record.id;
    out.sens_1 = record.sens_1;
    out.sens_2 = record.sens_2;
    out.sens_3 = record.sens_3;
    out.sens_4 = record.sens_4;
    out.time_unix = record.time_unix;
    for (const Sensor& r : record.sensors) {
        for (int i = 0; i < out.sensors.size(); ++i) {
            if (out.sensors.at(i).type == r.type)
                out.sensors[i] = r;
        }
    }
    return out;
}

// Gives the first sensor of one type as mergedCopy would hold it, without copying the whole list.
// If the state lacks the type the result is false, even when the record has it, and *out is not
// written.
bool mergedSensor(const MobData& state, const MobData& record, qint16 type, Sensor* out)
{
    const Sensor* first = nullptr;
    for (const Sensor& s : state.sensors) {
        if (s.type == type) {
            first = &s;
            break;
        }
    }
    if (!first)
        return false;
    // Every record sensor of the type overwrites it in turn: the last one wins.
    const Sensor* last = nullptr;
    for (const Sensor& r : record.sensors) {
        if (r.type == type)
            last = &r;
    }
    *out = last ? *last : *first;
    return true;
}

// Writes the record into the stored state. With keepBase the four sens fields and the time stay as
// they were, while id and sensors are still taken. The result tells whether the record brought a
// navigation sensor with a nonzero value.
bool mergeIntoState(MobData& state, const MobData& record, bool keepBase, qint64 now)
{
    if (!keepBase) {
        state.sens_1 = record.sens_1;
        state.sens_2 = record.sens_2;
        state.sens_3 = record.sens_3;
        state.sens_4 = record.sens_4;
        state.time_unix = record.time_unix;
    }
    state.id = record.id;
    bool position = false;
    const int n = state.sensors.size();
    for (const Sensor& r : record.sensors) {
        // PositionTime is not taken from the record. It is set below from now, when a position
        // arrives.
        if (r.type != PositionTime) {
            for (int i = 0; i < n; ++i) {
                const Sensor& cur = state.sensors.at(i);
                // Looking through at() and writing only on a difference keeps a shared list from
                // being copied for nothing.
                if (cur.type == r.type && cur != r)
                    state.sensors[i] = r;
            }
        }
        if (r.type == Navigation && isNonZero(r.value)) {
            position = true;
            for (int i = 0; i < n; ++i) {
                // The time goes in as raw bits, not as a number, and has to be read back with
                // valueBits.
                if (state.sensors.at(i).type == PositionTime)
                    setValueBits(state.sensors[i], quint32(now));
            }
        }
    }
    return position;
}

// Appends the bus sensors that the state knows and the record does not mention. Those the record
// has stay untouched.
void completeBusState(const MobData& state, MobData& record)
{
    for (const Sensor& s : state.sensors) {
        if (!isBusStateType(s.type))
            continue;
        bool present = false;
        for (const Sensor& r : qAsConst(record.sensors)) {
            if (r.type == s.type) {
                present = true;
                break;
            }
        }
        if (present)
            continue;
        // A monitoring message is added with value 0, so the stored message number is not
        // repeated; other types keep their stored value. All get status 0, which differs in bit 0
        // from a stored status of 1.
        const float value = isMonitoringMessageType(s.type) ? 0.0f : s.value;
        record.sensors.append(Sensor(255, s.type, value, 0));
    }
}

namespace {

void appendMonitoringMessage(Event* e, qint16 status, qint16 value, const QString& name, const QString& enumText)
{
    e->text += QByteArrayLiteral("Мониторинговое cообщение-> {8}");
    e->text += name.toUtf8();
    e->text += QByteArrayLiteral(" - ");
    const QStringList items = enumText.split(QLatin1Char(';'));
    // Only status 31 lets the value choose the item; any other status chooses item 0. With the
    // list "a;b;c", status 31 and value 2 give "c". A number outside the list leaves the message
    // without an item.
    const int number = status == 31 ? value : 0;
    if (number >= 0 && number < items.size())
        e->text += items.at(number).toUtf8();
    // For types 167 to 170 sensorEvent has already written the intrusion text. That text stays in
    // front, while kind and level become those of a plain message.
    e->kind = KindInformation;
    e->level = 0;
}

} // namespace

// Chooses the message by sensor type and bit 0 of the status; the event starts as an alarm when
// the bit is set, and single cases correct that. If no text comes out, the result is false and
// *out keeps its old content.
bool sensorEvent(qint16 type, qint16 status, qint16 value, const SensorRowLookup& lookup, Event* out)
{
    Event e;
    const bool set = (status & 1) != 0;
    e.kind = set ? KindAlarm : KindInformation;
    e.level = 0;

    // An empty lookup counts as a sensor without a row.
    auto row = [&](QString* name, QString* enumText) { return lookup && lookup(name, enumText); };

    switch (type) {
    case Navigation:
        e.kind = KindInformation;
        if (set) {
            e.text = QByteArrayLiteral("Нет навигации. {47}");
            e.level = 1;
        } else {
            e.text = QByteArrayLiteral("Прием сигналов спутников восстановлен. {48}");
        }
        break;
    case Guard:
        e.kind = KindInformation;
        e.text = set ? QByteArrayLiteral("Взят под охрану. {53}") : QByteArrayLiteral("Снят с охраны. {54}");
        break;
    case 65:
        // The kind chosen above stays, so the switch to reserve power is an alarm, though with
        // level 1, and the return is information.
        if (set) {
            e.text = QByteArrayLiteral("Переход на резервное электропитание. {25}");
            e.level = 1;
        } else {
            e.text = QByteArrayLiteral("Внешнее электропитание восстановлено. {26}");
        }
        break;
    case 66:
        if (set) {
            e.text = QByteArrayLiteral("Критическое состояние резервного электропитания. {21}");
            e.level = 2;
        } else {
            e.text = QByteArrayLiteral("Резервное электропитание в норме. {22}");
        }
        break;
    case 72:
    case Housing:
        if (set) {
            e.text = QByteArrayLiteral("Несанкционированное вскрытие. {27}");
            e.level = 2;
        } else {
            e.text = QByteArrayLiteral("Корпус блока закрыт. {28}");
        }
        break;
    case Attack:
        // Only the set state has a text. When the bit clears, the text stays empty and the
        // function returns false.
        if (set) {
            e.text = QByteArrayLiteral("Тревога – нападение. {39}");
            e.level = 2;
        }
        break;
    default:
        if (type >= 145 && type <= 149) {
            QString name;
            QString enumText;
            // Without a row there is nothing to say for these types, so no event arises.
            if (row(&name, &enumText))
                appendMonitoringMessage(&e, status, value, name, enumText);
        } else if (isIntrusionInput(type)) {
            QString name;
            QString enumText;
            // A missing row costs only the name here: the alarm still goes out, with nothing
            // between the brackets.
            const bool found = row(&name, &enumText);
            if (set) {
                e.text = QByteArrayLiteral("Тревога – вторжение {29}(") + name.toUtf8() + QByteArrayLiteral("). ");
                e.level = 2;
            } else {
                e.text = name.toUtf8() + QByteArrayLiteral(" – отбой тревоги. {30}");
            }
            if (found && isMonitoringMessageType(type))
                appendMonitoringMessage(&e, status, value, name, enumText);
        }
        break;
    }
    if (e.text.isEmpty())
        return false;
    *out = e;
    return true;
}

// Keeps the low byte of the whole number: 258.0 gives 2 and -1.0 gives 255.
quint8 modemCode(float value)
{
    return quint8(truncValue(value, std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2)
                  & 0xFF);
}

QByteArray modemMessageText(quint8 code)
{
    switch (code) {
    case 0:
        return QByteArrayLiteral("Занят. {13}");
    case 1:
        return QByteArrayLiteral("Свободен. {14}");
    case 2:
        return QByteArrayLiteral("Прибыл на место. {15}");
    case 3:
        return QByteArrayLiteral("Приступил к исполнению. {16}");
    // An empty text tells CheckMessageFromModem to skip the code.
    default:
        return QByteArray();
    }
}

// The time is shown in the time zone of the machine the server runs on.
QByteArray modemTimeSuffix(quint32 unixSeconds)
{
    const QString when = QDateTime::fromSecsSinceEpoch(qint64(unixSeconds)).toLocalTime().toString(
        QStringLiteral("hh:mm:ss dd.MM.yy"));
    return QStringLiteral(" (сообщение было сформировано в %0)").arg(when).toUtf8();
}

// The first navigation sensor decides whether there is a position. Without such a sensor the
// position counts as valid and both rules are judged.
DrivingEvents checkDriving(KalmoObj& obj, const MobData& merged)
{
    bool noPosition = false;
    for (const Sensor& s : merged.sensors) {
        if (s.type == Navigation) {
            noPosition = !isNonZero(s.value);
            break;
        }
    }
    return drivingStep(obj, noPosition, merged.sens_3, merged.time_unix);
}

DrivingEvents drivingStep(KalmoObj& obj, bool noPosition, int speed, int time)
{
    DrivingEvents ev;
    if (noPosition)
        return ev; // neither rule is judged without a valid position
    // A timeParking of 0 switches the standstill rule off, as a maxSpeed of 0 does for the speed
    // rule.
    if (obj.timeParking != 0) {
        if (speed != 0) {
            obj.standstillReported = false;
            obj.lastMoveTime = time;
        } else if (!obj.standstillReported) {
            // A record older than the last move (late or out of order) has stood for 0 s.
            const qint64 stood = qMax<qint64>(0, qint64(time) - obj.lastMoveTime);
            // With timeParking at 600 and the last move at 1000, a record of 1600 is still silent
            // and one of 1601 reports. The flag then holds back further messages until a record
            // with a speed other than 0 clears it.
            if (stood > qint64(obj.timeParking)) {
                ev.standstill = true;
                obj.standstillReported = true;
            }
        }
    }
    if (obj.maxSpeed != 0) {
        // Only crossing the limit counts: with a limit of 90, 85 followed by 95 reports, 95
        // followed by 100 does not. This needs obj.state to hold the previous speed still, so the
        // step must run before mergeIntoState.
        if (quint32(speed) > obj.maxSpeed && !(quint32(obj.state.sens_3) > obj.maxSpeed))
            ev.overspeed = true;
    }
    return ev;
}

// The setting is in seconds and the division drops the rest: 90 s is shown as 1 minute.
QByteArray standstillText(quint32 timeParking)
{
    return QStringLiteral("Объект неподвижен более %1 мин.{302}").arg(timeParking / 60).toUtf8();
}

QByteArray overspeedText(quint32 maxSpeed)
{
    return QStringLiteral("Скорость объекта выше %1 км/ч.{303}").arg(maxSpeed).toUtf8();
}

namespace {

// Litres as whole numbers; far beyond any tank, so sums and differences stay in 32 bits.
constexpr qint64 kMaxLitres = 100000000;

int litres(float v)
{
    return int(truncValue(v, -kMaxLitres, kMaxLitres));
}

// Callers add in 64 bits and clamp here, since overflow of a signed int is undefined.
int saturate(qint64 v)
{
    return int(qBound<qint64>(std::numeric_limits<int>::min(), v, std::numeric_limits<int>::max()));
}

} // namespace

namespace {

bool fuelFrom(const Sensor* first, const Sensor* second, int* out)
{
    if (first && second) {
        // With two tanks both must be readable. Counting only the good one would make the sum drop
        // at once and look like a discharge.
        if (first->status != 0 || second->status != 0)
            return false;
        *out = litres(first->value) + litres(second->value);
        return true;
    }
    const Sensor* one = first ? first : second;
    if (!one || one->status != 0)
        return false;
    *out = litres(one->value);
    return true;
}

} // namespace

// Takes the first sensor of each fuel type; one of them is enough if the other is absent.
bool fuelReading(const MobData& rec, int* out)
{
    const Sensor* first = nullptr;
    const Sensor* second = nullptr;
    for (const Sensor& s : rec.sensors) {
        if (s.type == Fuel1 && !first)
            first = &s;
        else if (s.type == Fuel2 && !second)
            second = &s;
        if (first && second)
            break;
    }
    return fuelFrom(first, second, out);
}

// The same reading for a record laid over the state, without building the merged list. The sensors
// are copied into a and b, which outlive the pointers handed to fuelFrom.
bool fuelReadingMerged(const MobData& state, const MobData& record, int* out)
{
    Sensor a;
    Sensor b;
    const bool hasA = mergedSensor(state, record, Fuel1, &a);
    const bool hasB = mergedSensor(state, record, Fuel2, &b);
    return fuelFrom(hasA ? &a : nullptr, hasB ? &b : nullptr, out);
}

FuelEvents checkFuel(KalmoObj& obj, const MobData& merged)
{
    int level = 0;
    // A record without a usable level leaves the counts alone, so the next good level is compared
    // with the last good one.
    if (!fuelReading(merged, &level))
        return FuelEvents();
    return fuelStep(obj, level, merged.time_unix, merged.sens_3);
}

// Feeds two separate counts, one for filling and one for discharge, with level L, time T and speed
// V; P and S are the level and speed of the reading before. A count is open while its start is not
// -1. Each call replaces the stored reading, so records must be passed once and in order.
FuelEvents fuelStep(KalmoObj& obj, int L, int T, int V)
{
    FuelEvents ev;
    // -1 means no level has been read yet. The first one only sets the base, since there is
    // nothing to compare it with.
    if (obj.fuelLastLevel == -1) {
        obj.fuelLastLevel = L;
        obj.fuelLastTime = T;
        obj.fuelLastSpeed = V;
        return ev;
    }
    const int P = obj.fuelLastLevel;
    const int S = obj.fuelLastSpeed;
    const qint64 delta = qint64(L) - qint64(P);

    auto accumulateFill = [&] {
        obj.fuelFilled = saturate(qint64(obj.fuelFilled) + delta);
        if (L == P && obj.fuelFilled == 0)
            obj.fillStart = T;
    };
    // Filling: the level gained while standing.
    if (S == 0 && V == 0 && L >= P) {
        // A count opens only when both readings are standing. The gain happened between them, so
        // the start is the time of the earlier one.
        if (obj.fillStart < 0) {
            obj.fillStart = obj.fuelLastTime;
            obj.fuelFilled = saturate(delta);
        } else {
            accumulateFill();
        }
    } else if (V == 0 && L >= P) {
        if (obj.fillStart >= 0)
            accumulateFill();
    } else if (obj.fillStart >= 0) {
        if (L > P)
            obj.fuelFilled = saturate(qint64(obj.fuelFilled) + delta);
        // Reached when the object drives off or the level falls, and only more than 3 l counts.
        // Standing levels of 20, 45 and 60 followed by driving off at 60 report 40 l.
        if (obj.fuelFilled > 3) {
            ev.filled = true;
            ev.filledLitres = obj.fuelFilled;
        }
        obj.fillStart = -1;
        obj.fuelFilled = 0;
    }

    // Discharge: the level lost while standing, judged by amount and rate when it ends.
    auto closeDrain = [&] {
        const qint64 d = qint64(T) - qint64(obj.drainStart);
        // fuelDrained is negative here, and d must be above 0 before the division. Both more than
        // 5 l and more than 0.005 l/s are needed: 10 l in 600 s is about 0.017 l/s and is
        // reported, 10 l in 3600 s is about 0.003 and is not.
        if (d > 0 && double(obj.fuelDrained) / double(d) < -0.005 && obj.fuelDrained < -5) {
            ev.drained = true;
            ev.drainedLitres = saturate(-qint64(obj.fuelDrained));
        }
        obj.drainStart = -1;
        obj.fuelDrained = 0;
    };
    if (V == 0 && L <= P) {
        if (obj.drainStart >= 0) {
            obj.fuelDrained = saturate(qint64(obj.fuelDrained) + delta);
            // Until something is lost the start moves along with T. Otherwise an hour of parking
            // at an even level would stretch d and push a quick loss under the rate limit.
            if (L == P && obj.fuelDrained == 0)
                obj.drainStart = T;
        } else if (S == 0) {
            obj.drainStart = obj.fuelLastTime;
            obj.fuelDrained = saturate(delta);
        }
    } else if (V == 0) {
        // A rising level ends the loss, and the gain is not set off against it.
        if (obj.drainStart >= 0)
            closeDrain();
    } else if (obj.drainStart >= 0) {
        // What was lost up to this first moving record still belongs to the stop, so it is added
        // before the count closes.
        if (L < P)
            obj.fuelDrained = saturate(qint64(obj.fuelDrained) + delta);
        closeDrain();
    }

    // Stored last, because the opening of a count above takes its start from the previous time.
    obj.fuelLastTime = T;
    obj.fuelLastLevel = L;
    obj.fuelLastSpeed = V;
    return ev;
}

QByteArray fillingText(int litres)
{
    return QStringLiteral("Заправка %1 л.{68}").arg(litres).toUtf8();
}

QByteArray dischargeText(int litres)
{
    return QStringLiteral("Слив топлива %1 л.{69}").arg(litres).toUtf8();
}

// Reads big-endian fields in a fixed order: six of the record, the sensor count, the sensors, then
// the packet length, packet, kind and flag. Only a cut head or sensor list gives false. The part
// after the sensors may be missing, and then packet, kind and flag keep the empty values set at
// the start.
bool decodeRecordMessage(const QByteArray& payload, MobData& rec, QByteArray& packet, qint8& kind, qint8& flag)
{
    const char* p = payload.constData();
    const qint64 size = payload.size();
    packet = QByteArray();
    kind = 0;
    flag = 0;
    if (size < 28)
        return false;
    rec.id = qFromBigEndian<qint32>(p);
    rec.sens_1 = qFromBigEndian<qint32>(p + 4);
    rec.sens_2 = qFromBigEndian<qint32>(p + 8);
    rec.sens_3 = qFromBigEndian<qint32>(p + 12);
    rec.sens_4 = qFromBigEndian<qint32>(p + 16);
    rec.time_unix = qFromBigEndian<qint32>(p + 20);
    const qint32 count = qFromBigEndian<qint32>(p + 24);
    qint64 at = 28;
    rec.sensors.clear();
    if (count > 0) {
        // Tested in 64 bits before anything is reserved, so a count larger than the payload
        // neither allocates memory nor reads past the end. A count of 0 or less reads as no
        // sensors.
        if (size - at < qint64(count) * kSensorImageSize)
            return false;
        rec.sensors.reserve(count);
        for (qint32 i = 0; i < count; ++i, at += kSensorImageSize)
            rec.sensors.append(readSensorImage(p + at));
    }
    if (size - at < 4)
        return true;
    const quint32 len = qFromBigEndian<quint32>(p + at);
    at += 4;
    // This length marks a null array: the packet stays null, and kind and flag follow at once.
    if (len != 0xFFFFFFFFu) {
        if (size - at < qint64(len))
            return true; // a packet cut short reads as none, and so do kind and flag
        // The packet is not copied but points into the payload, so it holds only as long as the
        // payload's bytes stay in place. Code that keeps it longer must make its own copy.
        packet = QByteArray::fromRawData(p + at, int(len));
        at += len;
    }
    if (at < size)
        kind = qint8(p[at++]);
    if (at < size)
        flag = qint8(p[at]);
    return true;
}

QByteArray encodeMobData(const MobData& rec)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_4_5);
    s << rec;
    return out;
}

// The 28 bytes are the six record fields and the sensor count. Buffers are sized by this sum, so
// it must change together with writeMobImage.
int mobImageSize(const MobData& rec)
{
    return 28 + rec.sensors.size() * kSensorImageSize;
}

// The caller must provide mobImageSize bytes at p. The result points just behind the image, so the
// next part can be written there.
char* writeMobImage(const MobData& rec, bool prepare, char* p)
{
    const int head[7] = {rec.id, rec.sens_1, rec.sens_2, rec.sens_3, rec.sens_4, rec.time_unix, rec.sensors.size()};
    for (int v : head) {
        qToBigEndian<qint32>(v, p);
        p += 4;
    }
    if (!prepare) {
        for (const Sensor& s : rec.sensors) {
            writeSensorImage(s, p);
            p += kSensorImageSize;
        }
        return p;
    }
    // The rules of prepareInPlace, applied while writing.
    const Sensor* ref = nullptr;
    for (const Sensor& s : rec.sensors) {
        if (s.type == PositionTime) {
            ref = &s;
            break;
        }
    }
    const bool useRef = ref && isNonZero(ref->value);
    for (const Sensor& src : rec.sensors) {
        // Only this copy is changed, so rec stays as it is and the whole list need not be copied
        // as in prepareData.
        Sensor s = src;
        switch (s.type) {
        case Navigation:
        case Guard:
        case Ignored20:
            s.status = 0;
            break;
        case Attack:
        case Housing:
            s.value = (s.status & 1) ? 1.0f : 0.0f;
            break;
        case PositionTime:
            if (useRef)
                setValueBits(s, valueBits(*ref));
            break;
        case ConnectionState:
            s.status = isNonZero(s.value) ? 0 : 15;
            break;
        default:
            break;
        }
        writeSensorImage(s, p);
        p += kSensorImageSize;
    }
    return p;
}

// Writes the layout that decodeRecordMessage reads, in a single allocation. Without sensors and
// with a null packet it is 28 + 4 + 0 + 2 = 34 bytes.
QByteArray encodeRecordMessage(const MobData& rec, bool prepare, const QByteArray& packet, qint8 kind, qint8 flag)
{
    const int packetBytes = packet.isNull() ? 0 : packet.size();
    QByteArray out;
    out.resize(mobImageSize(rec) + 4 + packetBytes + 2);
    char* p = writeMobImage(rec, prepare, out.data());
    // QByteArray's stream form: a null array is written as length 0xFFFFFFFF.
    qToBigEndian<quint32>(packet.isNull() ? 0xFFFFFFFFu : quint32(packetBytes), p);
    p += 4;
    // An empty packet that is not null writes length 0, so the two cases stay apart for the
    // reader; neither adds bytes here.
    if (packetBytes > 0) {
        std::memcpy(p, packet.constData(), size_t(packetBytes));
        p += packetBytes;
    }
    *p++ = char(kind);
    *p = char(flag);
    return out;
}

} // namespace Watch
