#pragma once

// Builders for test rows: objects with their card and sensors, users, commands with parameters,
// personal rights and archive sensor columns. Each returns the new row's id, or -1 after a
// qWarning naming the failed statement, so a test can QVERIFY(id > 0).

#include "common/records.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace TestBuild {

// One "Objects_property" row as the card editors write it.
struct Property
{
    QString name;
    QByteArray value;
    int type = 10;
    QString description;
    QString visible = QStringLiteral("t");
};

// One "Sensors" row; name defaults to "Sensor <type>".
struct SensorRow
{
    int type = 0;
    QString name;
    QString measure;
    QString vid;
    int quality = 0;
    QString enumTexts;
    QString calculate;
    QByteArray rate;
};

struct Object
{
    QString name;              // "name" property (UTF-8 bytes), always written
    QString modem;             // "modem" property, written when not empty
    QString subdivision;       // "subdivision" property, written when not empty
    QList<Property> properties; // further card rows, after the three above
    QList<SensorRow> sensors;  // in this order, so their "Id" order is the list order
    QByteArray guid;           // empty: a fresh braced UUID
};

struct Param
{
    QString name;
    QByteArray value;
    QString description;
    int type = 0;
};

// "Objects" row plus its card and sensors.
int addObject(const QSqlDatabase& db, const Object& object);
// Shorthand: a named object with one plain sensor per number in sensorTypes.
int addObject(const QSqlDatabase& db, const QString& name, const QString& modem = QString(),
              const QList<int>& sensorTypes = {});
int addProperty(const QSqlDatabase& db, int objectId, const Property& property);
int addSensor(const QSqlDatabase& db, int objectId, const SensorRow& sensor);

// "Connections" row whose password is stored hashed (hashPassword).
int addUser(const QSqlDatabase& db, const QString& login, const QString& password, bool admin = false,
            const QString& description = QString());
// Same with "Password" stored exactly as given: older data, or a null value when storedPassword is null.
int addUserStored(const QSqlDatabase& db, const QString& login, const QString& storedPassword, bool admin = false,
                  const QString& description = QString());

// "Commands" row and its "Params" rows, in list order.
int addCommand(const QSqlDatabase& db, int objectId, const QString& name, int operation,
               const QString& description = QString(), const QByteArray& execBy = QByteArray(),
               const QList<Param>& params = {});

// One "Person_Setup" row (no id: the table has none); returns whether it was written.
bool addRight(const QSqlDatabase& db, int userId, int objectId, int persProp, int type = 1);

// Adds the missing sens_N real / status_N smallint columns to archive.lastdata and
// archive.master_table, as the archive writer does at run time.
bool addSensorColumns(const QSqlDatabase& db, const QList<int>& sensorTypes);

// One row of m (position words and its sensors) in table, archive.lastdata or
// archive.master_table, with the sensors' columns added first; replace drops the object's rows
// before (the last-state table holds one per object).
bool storeState(const QSqlDatabase& db, const QString& table, const MobData& m, bool replace = false);

// A benchmark's fleet in a few set statements: objects 1..objects named "Car N" (with a modem
// property "86" and 13 digits of N - 1 when modems is set), sensors of types firstSensor up to
// firstSensor + sensors - 1 on each, and the objects spread round-robin over root groups 1..groups.
struct Fleet
{
    int objects = 0;
    int groups = 1;
    int firstSensor = 40;
    int sensors = 0;
    bool modems = false;
};
bool addFleet(const QSqlDatabase& db, const Fleet& fleet);

// Gives userId the watch right (201) on objects 1..objects.
bool watchFleet(const QSqlDatabase& db, int userId, int objects);

} // namespace TestBuild
