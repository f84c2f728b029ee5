#pragma once

// The plain records that cross process boundaries and their one wire form.
// Every payload between processes uses QDataStream version 11 (QDataStream::Qt_4_5): big-endian,
// float as 4 bytes, double as 8. The sensor images inside MobData are the only little-endian part.
//
// Readers never trust a count from the stream for allocation: they reserve only what the remaining
// bytes can hold and stop at the first failed item. A truncated or lying stream leaves the stream's
// status set (ReadPastEnd or ReadCorruptData) and the record holding the items read whole so far.

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One reading of one sensor.
// Members are laid out in 8 bytes (not in the order of the wire image) so that QList keeps them
// in place instead of allocating each one; the constructor takes the usual order.
struct Sensor
{
    quint8 mark = 255; // every sensor the system creates holds 255
    qint8 status = 0;  // 0 normal, 15 alarm or notable state
    qint16 type = -1;  // the N of the archive columns "sens_N"/"status_N"
    float value = 0;

    Sensor() = default;
    Sensor(quint8 mark_, qint16 type_, float value_, qint8 status_ = 0)
        : mark(mark_), status(status_), type(type_), value(value_)
    {
    }

    bool operator==(const Sensor& o) const
    {
        return mark == o.mark && status == o.status && type == o.type && value == o.value;
    }
    bool operator!=(const Sensor& o) const { return !(*this == o); }
};
Q_DECLARE_TYPEINFO(Sensor, Q_MOVABLE_TYPE);

// Size of one sensor image inside the MobData stream form.
constexpr int kSensorImageSize = 12;

// The state of one tracked object at one moment.
struct MobData
{
    int id = 0;
    int sens_1 = 0;    // X, longitude, 1e-7 degree
    int sens_2 = 0;    // Y, latitude, 1e-7 degree
    int sens_3 = 0;    // speed, km/h
    int sens_4 = 0;    // course, degrees
    int time_unix = 0; // Unix seconds
    QList<Sensor> sensors;

    // MD5 (16 raw bytes) of everything but the time: repeated live records hash alike.
    QByteArray hash() const;

    bool operator==(const MobData& o) const
    {
        return id == o.id && sens_1 == o.sens_1 && sens_2 == o.sens_2 && sens_3 == o.sens_3
            && sens_4 == o.sens_4 && time_unix == o.time_unix && sensors == o.sensors;
    }
    bool operator!=(const MobData& o) const { return !(*this == o); }
};
Q_DECLARE_TYPEINFO(MobData, Q_MOVABLE_TYPE);

// Appends the image operator<< writes to a stream of the default (big-endian) byte order.
void appendMobDataImage(QByteArray& out, const MobData& v);
// Reads that image from size bytes as operator>> reads it (appending to v.sensors), without a
// stream; false where the stream's status would be set.
bool readMobDataImage(const char* bytes, int size, MobData& v);

// The 12-byte little-endian image of a sensor (padding written as zero, ignored when read).
void writeSensorImage(const Sensor& sensor, char* out);
Sensor readSensorImage(const char* in);

// An object's sensor as described in "Sensors"/"ExampleSensors".
struct SensorInfo
{
    QString Name;
    QString Measure;
    int Quality = 0;
    qint16 Type = 0;
    qint16 Vid = 0; // code of one character giving the sensor's kind
    QStringList Enum;
};

struct SensorInfoX : SensorInfo
{
    QString Calculate;
    QByteArray Rate; // calibration table, where the sensor has one
    bool MayEdit = false;   // local to the editor, never streamed
    bool MayDelete = false; // local to the editor, never streamed
};

// One property of an object card ("Objects_property").
struct CardsProperty
{
    int Id = 0;
    QString Name;
    QString Description;
    int Type = 0; // variant type number of Value
    QByteArray Value;
    qint16 Visible = 0;
};

// One device command ("Commands").
struct CmdDesc
{
    int Id = 0;
    QString Name;
    QString Description;
    int Operation = 0;
    QByteArray ExecBy; // hardware description
    int NumParams = 0;
};

// One command parameter ("Params").
struct ParamDesc
{
    QByteArray Name;
    QByteArray Value;
    QString Description;
    int Type = 0;
    int Id = 0; // the parameter's row id
};

// One stored document ("Documents").
struct DocumentInfo
{
    int ID = 0;
    QString Name;
    QString Description;
    qint8 Type = 0;
    qint8 Format = 0;
};

// One ini key and its value.
struct Setting
{
    QString key;
    QString value;
};

// One sample of the route data: a value and its status.
struct New_Sens
{
    float value = 0;
    int status = 0;
};

// One journal line of the route data.
struct MessageProp
{
    int time = 0; // Unix seconds
    QString text;
    int type = 0; // journal type code
};

// One meter property of the metering branch.
struct ZCounterProperty
{
    int id = 0;
    qint8 type = 0;
    QByteArray name;
    QByteArray value;
    QByteArray description;
};

// Metering event record.
struct ZData
{
    int id = 0;   // object id
    int time = 0; // Unix seconds
    QString text;
    qint8 kind = 0;
    double value1 = 0;
    double value2 = 0;
    double value3 = 0;
    double value4 = 0;
    double value5 = 0;
};

// One row of the tariff consumption report.
struct ZProp
{
    QString description;
    QString value;
    QString stamp;
    double total = 0;
    double tariff1 = 0;
    double tariff2 = 0;
    double reserved1 = 0;
    double reserved2 = 0;
};

// One row of the imbalance report.
struct ZNebalans_Data
{
    QString name;
    double feederDelta = 0;
    double consumersDelta = 0;
    bool feederClean = false;
    bool consumersClean = false;
    bool restoredTaken = false;
};

// One meter registry record ("Counters"); the byte arrays hold UTF-8 text.
struct ZRDCCCard
{
    int global_id = 0;
    QByteArray UIN; // modem number
    QByteArray Model;
    QByteArray Number; // meter number
    QByteArray KI_Number;
    qint8 Type = 0;
    QByteArray Description;
};

// One node of the metering objects tree.
struct EnergoObject
{
    int id = 0;
    int xcor = 0;
    int ycor = 0;
    qint8 obj_type = 0;
    QString name;
    QList<CardsProperty> card;

    // The stream form written by a version-11 stream.
    QByteArray data() const;
    // Fills the record from data(); missing bytes leave the remaining fields 0 or empty.
    // Returns false when the bytes were truncated or corrupt.
    bool LoadFromByteArray(const QByteArray& bytes);
};

Q_DECLARE_METATYPE(Sensor)
Q_DECLARE_METATYPE(MobData)

QDataStream& operator<<(QDataStream& s, const Sensor& v);
QDataStream& operator>>(QDataStream& s, Sensor& v);
QDataStream& operator<<(QDataStream& s, const MobData& v);
QDataStream& operator>>(QDataStream& s, MobData& v); // appends to v.sensors
QDataStream& operator<<(QDataStream& s, const SensorInfo& v);
QDataStream& operator>>(QDataStream& s, SensorInfo& v);
QDataStream& operator<<(QDataStream& s, const SensorInfoX& v);
QDataStream& operator>>(QDataStream& s, SensorInfoX& v);
QDataStream& operator<<(QDataStream& s, const New_Sens& v);
QDataStream& operator>>(QDataStream& s, New_Sens& v);
QDataStream& operator<<(QDataStream& s, const MessageProp& v);
QDataStream& operator>>(QDataStream& s, MessageProp& v);
QDataStream& operator<<(QDataStream& s, const DocumentInfo& v);
QDataStream& operator>>(QDataStream& s, DocumentInfo& v);
QDataStream& operator<<(QDataStream& s, const QList<DocumentInfo>& v);
QDataStream& operator>>(QDataStream& s, QList<DocumentInfo>& v); // appends
QDataStream& operator<<(QDataStream& s, const QList<Setting>& v);
QDataStream& operator>>(QDataStream& s, QList<Setting>& v); // appends
QDataStream& operator<<(QDataStream& s, const CardsProperty& v);
QDataStream& operator>>(QDataStream& s, CardsProperty& v);
QDataStream& operator<<(QDataStream& s, const CmdDesc& v);
QDataStream& operator>>(QDataStream& s, CmdDesc& v);
QDataStream& operator<<(QDataStream& s, const ParamDesc& v);
QDataStream& operator>>(QDataStream& s, ParamDesc& v);
QDataStream& operator<<(QDataStream& s, const ZCounterProperty& v);
QDataStream& operator>>(QDataStream& s, ZCounterProperty& v);
QDataStream& operator<<(QDataStream& s, const ZData& v);
QDataStream& operator>>(QDataStream& s, ZData& v);
QDataStream& operator<<(QDataStream& s, const ZProp& v);
QDataStream& operator>>(QDataStream& s, ZProp& v);
QDataStream& operator<<(QDataStream& s, const ZNebalans_Data& v);
QDataStream& operator>>(QDataStream& s, ZNebalans_Data& v);
QDataStream& operator<<(QDataStream& s, const ZRDCCCard& v);
QDataStream& operator>>(QDataStream& s, ZRDCCCard& v);
QDataStream& operator<<(QDataStream& s, const EnergoObject& v);
QDataStream& operator>>(QDataStream& s, EnergoObject& v);
QDataStream& operator<<(QDataStream& s, const QMap<QString, unsigned int>& v);
QDataStream& operator>>(QDataStream& s, QMap<QString, unsigned int>& v); // inserts

// How many items of at least minItemBytes each the rest of the stream can still hold (capped for
// sequential devices, whose length is unknown): the most a reader may reserve on a count.
int streamReserveLimit(QDataStream& s, qint64 count, int minItemBytes);

// Reads Qt's list form (quint32 count, then items) with the reserve bounded by the bytes left.
// Qt's own QList reader reserves the raw count; use this one for lists that come from outside.
// Appends the items read whole; stops at the first failed item with the stream's status set.
template <typename T>
QDataStream& readCheckedList(QDataStream& s, QList<T>& list, int minItemBytes)
{
    quint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok)
        return s;
    list.reserve(list.size() + streamReserveLimit(s, count, minItemBytes));
    for (quint32 i = 0; i < count; ++i) {
        T item;
        s >> item;
        if (s.status() != QDataStream::Ok)
            break;
        list.append(item);
    }
    return s;
}
