#pragma once

// The record work of the monitoring server that needs no bus and no database: the outgoing form
// of a record, merging a record into an object's state, the event texts and the standstill,
// speed and fuel rules. The kernel glues these to the table, the bus and the database.

#include "common/records.h"
#include "common/roadreadings.h"
#include "servers/Watchserver/kalmoobj.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace Watch {

// Sensor types with a fixed role.
enum SensorType : qint16 {
    Navigation = 13,   // 1.0 valid position, 0.0 none
    Guard = 14,
    Ignored20 = 20,    // status always cleared on the way out
    WorkState = 49,    // 4.0 switched on less than 2 minutes ago, 5.0 stopped working
    ModemMessage = 50, // crew status message number
    ConnectionState = 54,
    PositionTime = RoadReadings::PositionTime, // Unix seconds held as the int32 bit pattern of the value
    ModemMessageTime = 56,
    Attack = 76,
    Housing = 106,
    Fuel1 = 150,
    Fuel2 = 151,
    NoEvent254 = 254,
};

// The bit pattern of a sensor value: some sensors carry a 32-bit integer in the float's bytes.
quint32 valueBits(const Sensor& s);
void setValueBits(Sensor& s, quint32 bits);
// Zero test where NaN counts as not zero.
inline bool isNonZero(float v) { return !(v == 0.0f); }
// Truncation toward zero that never overflows: NaN gives 0, the rest is clamped to the range.
qint64 truncValue(float v, qint64 lo, qint64 hi);

// Sensors that every live record carries in full ("bus" sensors): a record that lacks one is
// completed from the object's state before the comparison.
bool isBusStateType(qint16 type);
// Sensors whose value is a message number into the sensor's "Enum" texts.
bool isMonitoringMessageType(qint16 type);
// Alarm inputs reported as intrusion; the fuel levels 150 and 151 are not inputs.
bool isIntrusionInput(qint16 type);

// The form in which a record leaves the server (PrepareData).
void prepareInPlace(MobData& rec);
MobData prepareData(const MobData& rec);

// The state brought up to date with a record, the table untouched (AddInfoIntoMobData): the
// record's id, base values and time, and each of its sensors over every sensor of the same type
// that the state holds (types the state lacks are not added).
MobData mergedCopy(const MobData& state, const MobData& record);
// The first sensor of a type in mergedCopy(state, record), without building it.
bool mergedSensor(const MobData& state, const MobData& record, qint16 type, Sensor* out);

// Merges a record into the state (AddDataToStructure): base values and time unless keepBase,
// the id, and every sensor but type 55 over the sensors of the same type. A valid position
// (type 13 not zero) stamps every type-55 sensor with now; returns whether one was seen.
bool mergeIntoState(MobData& state, const MobData& record, bool keepBase, qint64 now);

// Adds to the record the bus sensors of the state that it lacks (CheckStatusOfBus): the stored
// value with status 0, or 0 for the message sensors.
void completeBusState(const MobData& state, MobData& record);

// One event for the operators.
struct Event
{
    QByteArray kind; // "Alarm" or "Information"
    QByteArray text; // UTF-8, with the event code in braces
    quint8 level = 0;
    bool isAlarm() const { return kind == "Alarm"; }
};

extern const QByteArray KindAlarm;
extern const QByteArray KindInformation;

// Reads the "Sensors" row of the object's sensor type: its name and "Enum" text; false when
// there is no such row (or it could not be read).
using SensorRowLookup = std::function<bool(QString* name, QString* enumText)>;

// The event of one sensor change (Chech0F); false when the change makes no event. The alarm
// kind follows bit 0 of the new status, as the change itself does.
bool sensorEvent(qint16 type, qint16 status, qint16 value, const SensorRowLookup& lookup, Event* out);

// Crew status messages from the modem.
quint8 modemCode(float value);
QByteArray modemMessageText(quint8 code); // empty: no event for that code
QByteArray modemTimeSuffix(quint32 unixSeconds);

// The standstill and speed rules (CheckSpeedMode) on the merged record; updates the standstill
// state of the object. The speed rule compares with the object's stored (previous) speed.
struct DrivingEvents
{
    bool standstill = false;
    bool overspeed = false;
};
DrivingEvents checkDriving(KalmoObj& obj, const MobData& merged);
// The same from the values checkDriving reads: whether the first type-13 sensor says "no
// position", the speed and the time.
DrivingEvents drivingStep(KalmoObj& obj, bool noPosition, int speed, int time);
QByteArray standstillText(quint32 timeParking);
QByteArray overspeedText(quint32 maxSpeed);

// The fuel of a record (types 150 and 151 summed); false when none or not valid.
bool fuelReading(const MobData& rec, int* litres);
// One step of the filling and discharge detection (CheckFillingDischarge).
struct FuelEvents
{
    bool filled = false;
    int filledLitres = 0;
    bool drained = false;
    int drainedLitres = 0;
};
FuelEvents checkFuel(KalmoObj& obj, const MobData& merged);
// The fuel of mergedCopy(state, record), without building it.
bool fuelReadingMerged(const MobData& state, const MobData& record, int* litres);
// One step on a valid reading L at time T and speed V.
FuelEvents fuelStep(KalmoObj& obj, int L, int T, int V);
QByteArray fillingText(int litres);
QByteArray dischargeText(int litres);

// Texts of the connection watch and the start check.
extern const QByteArray TextConnectionRestored;
extern const QByteArray TextConnectionLost;
extern const QByteArray TextStopped;
extern const QByteArray TextStartedRecently; // without its code
extern const QByteArray CodeStartedRecently;

// Reads a record frame payload as RecordMessage::decode does, without a stream: false when the
// payload does not hold a whole record; a missing packet, kind or flag reads as empty or 0. The
// packet refers to the payload's bytes and is valid as long as the payload is.
bool decodeRecordMessage(const QByteArray& payload, MobData& rec, QByteArray& packet, qint8& kind, qint8& flag);

// Version-11 stream bytes of a record.
QByteArray encodeMobData(const MobData& rec);
// The record's stream image (header, count, 12-byte sensor images), prepared when asked.
int mobImageSize(const MobData& rec);
char* writeMobImage(const MobData& rec, bool prepare, char* out);
// A record frame payload (record, raw packet, kind, flag), the record prepared on the way
// when prepare is set; one allocation.
QByteArray encodeRecordMessage(const MobData& rec, bool prepare, const QByteArray& packet, qint8 kind, qint8 flag);

} // namespace Watch
