#include "testsupport/builders.h"

#include "common/password.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace TestBuild {

namespace {

// Runs one bound statement; with returning set, gives the first column of its row.
int run(const QSqlDatabase& db, const QString& sql, const QVariantList& binds, bool returning)
{
    QSqlQuery q(db);
    // PostgreSQL prepares only plain DML, so statements without values (DDL) run directly.
    bool ok;
    if (binds.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok) {
        qWarning() << "builder statement failed:" << sql << q.lastError().text();
        return -1;
    }
    if (!returning)
        return 0;
    if (!q.next()) {
        qWarning() << "builder statement returned no row:" << sql;
        return -1;
    }
    return q.value(0).toInt();
}

// Text columns bound as QString: a QByteArray would be sent as a bytea literal.
QVariant text(const QString& s) { return s.isNull() ? QVariant(QVariant::String) : QVariant(s); }

int insertUser(const QSqlDatabase& db, const QString& login, const QVariant& password, bool admin,
               const QString& description)
{
    return run(db,
               QStringLiteral("INSERT INTO \"Connections\" (\"Login\", \"Password\", \"Description\", \"Admin\", "
                              "\"Email\", \"Phone\") VALUES (?, ?, ?, ?, '', '') RETURNING \"Id\""),
               {login, password, description.isNull() ? QString(QLatin1String("")) : description, admin}, true);
}

} // namespace

int addProperty(const QSqlDatabase& db, int objectId, const Property& p)
{
    return run(db,
               QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", "
                              "\"Value\", \"Visible\") VALUES (?, ?, ?, ?, ?, ?) RETURNING \"Id\""),
               {objectId, p.name, p.description.isNull() ? QString(QLatin1String("")) : p.description, p.type,
                p.value, p.visible},
               true);
}

int addSensor(const QSqlDatabase& db, int objectId, const SensorRow& s)
{
    const QString name = s.name.isEmpty() ? QStringLiteral("Sensor %1").arg(s.type) : s.name;
    return run(db,
               QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Measure\", \"Type\", \"Calculate\", "
                              "\"Vid\", \"Quality\", \"Enum\", \"Rate\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                              "RETURNING \"Id\""),
               {objectId, name, text(s.measure), s.type, text(s.calculate), text(s.vid), s.quality, text(s.enumTexts),
                s.rate},
               true);
}

int addObject(const QSqlDatabase& db, const Object& o)
{
    const QString guid = o.guid.isEmpty() ? QUuid::createUuid().toString() : QString::fromLatin1(o.guid);
    const int id = run(db,
                       QStringLiteral("INSERT INTO \"Objects\" (\"Id_owner\", \"Id_shema_sensors\", \"guid\") "
                                      "VALUES (0, 1, ?) RETURNING \"Id\""),
                       {guid}, true);
    if (id < 0)
        return -1;
    QList<Property> card;
    card.append(Property{QStringLiteral("name"), o.name.toUtf8(), 10, QStringLiteral("Имя"), QStringLiteral("t")});
    if (!o.subdivision.isEmpty())
        card.append(Property{QStringLiteral("subdivision"), o.subdivision.toUtf8(), 10, QString(), QStringLiteral("t")});
    if (!o.modem.isEmpty())
        card.append(Property{QStringLiteral("modem"), o.modem.toUtf8(), 10, QString(), QStringLiteral("t")});
    card += o.properties;
    for (const Property& p : qAsConst(card))
        if (addProperty(db, id, p) < 0)
            return -1;
    for (const SensorRow& s : o.sensors)
        if (addSensor(db, id, s) < 0)
            return -1;
    return id;
}

int addObject(const QSqlDatabase& db, const QString& name, const QString& modem, const QList<int>& sensorTypes)
{
    Object o;
    o.name = name;
    o.modem = modem;
    for (int type : sensorTypes) {
        SensorRow s;
        s.type = type;
        o.sensors.append(s);
    }
    return addObject(db, o);
}

int addUser(const QSqlDatabase& db, const QString& login, const QString& password, bool admin,
            const QString& description)
{
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) {
        qWarning() << "builder: password hashing failed";
        return -1;
    }
    return insertUser(db, login, hash, admin, description);
}

int addUserStored(const QSqlDatabase& db, const QString& login, const QString& storedPassword, bool admin,
                  const QString& description)
{
    return insertUser(db, login, text(storedPassword), admin, description);
}

int addCommand(const QSqlDatabase& db, int objectId, const QString& name, int operation, const QString& description,
               const QByteArray& execBy, const QList<Param>& params)
{
    const int id = run(db,
                       QStringLiteral("INSERT INTO \"Commands\" (\"Id_object\", \"Name\", \"Operation\", \"Description\", "
                                      "\"ExecBy\") VALUES (?, ?, ?, ?, ?) RETURNING \"Id\""),
                       {objectId, name, operation, text(description), execBy}, true);
    if (id < 0)
        return -1;
    for (const Param& p : params) {
        if (run(db,
                QStringLiteral("INSERT INTO \"Params\" (\"Id_command\", \"Name\", \"Description\", \"Value\", \"Type\") "
                               "VALUES (?, ?, ?, ?, ?)"),
                {id, p.name, text(p.description), p.value, p.type}, false)
            < 0)
            return -1;
    }
    return id;
}

bool addRight(const QSqlDatabase& db, int userId, int objectId, int persProp, int type)
{
    return run(db,
               QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                              "VALUES (?, ?, ?, ?)"),
               {type, userId, objectId, persProp}, false)
        == 0;
}

bool addSensorColumns(const QSqlDatabase& db, const QList<int>& sensorTypes)
{
    for (const QString& table : {QStringLiteral("archive.lastdata"), QStringLiteral("archive.master_table")}) {
        for (int type : sensorTypes) {
            const QString n = QString::number(type);
            // Only missing ones: IF NOT EXISTS alone would print a notice per column.
            const int present = run(db,
                                    QStringLiteral("SELECT count(*) FROM pg_attribute WHERE attrelid = CAST(? AS regclass) "
                                                   "AND attname IN (?, ?) AND NOT attisdropped"),
                                    {table, QStringLiteral("sens_") + n, QStringLiteral("status_") + n}, true);
            if (present < 0)
                return false;
            if (present == 2)
                continue;
            const QString sql = QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS sens_%2 real, "
                                               "ADD COLUMN IF NOT EXISTS status_%2 smallint")
                                    .arg(table, n);
            if (run(db, sql, {}, false) < 0)
                return false;
        }
    }
    return true;
}

bool storeState(const QSqlDatabase& db, const QString& table, const MobData& m, bool replace)
{
    QList<int> types;
    for (const Sensor& s : m.sensors)
        types << s.type;
    if (!addSensorColumns(db, types))
        return false;
    QString cols = QStringLiteral("id_object, time_unix, sens_1, sens_2, sens_3, sens_4");
    QString marks = QStringLiteral("?, ?, ?, ?, ?, ?");
    QVariantList binds{m.id, m.time_unix, m.sens_1, m.sens_2, m.sens_3, m.sens_4};
    for (const Sensor& s : m.sensors) {
        cols += QStringLiteral(", sens_%1, status_%1").arg(s.type);
        marks += QStringLiteral(", ?, ?");
        binds << double(s.value) << int(s.status);
    }
    if (replace && run(db, QStringLiteral("DELETE FROM %1 WHERE id_object = ?").arg(table), {m.id}, false) < 0)
        return false;
    return run(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols, marks), binds, false) == 0;
}

bool addFleet(const QSqlDatabase& db, const Fleet& fleet)
{
    const QString n = QString::number(fleet.objects);
    QStringList statements{
        QStringLiteral("INSERT INTO \"Objects\" (\"Id\", \"Id_owner\", \"Id_shema_sensors\", \"guid\") "
                       "SELECT i, 0, 1, 'bench-' || i FROM generate_series(1, %1) i").arg(n),
        QStringLiteral("SELECT setval(pg_get_serial_sequence('\"Objects\"', 'Id'), %1)").arg(n),
        QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", \"Value\", "
                       "\"Visible\") SELECT i, 'name', 'Name', 10, convert_to('Car ' || i, 'UTF8'), 't' "
                       "FROM generate_series(1, %1) i").arg(n),
        QStringLiteral("INSERT INTO \"Groups\" (\"Id\", \"Name\", \"IsRoot\") SELECT g, 'Group ' || g, true "
                       "FROM generate_series(1, %1) g").arg(fleet.groups),
        QStringLiteral("INSERT INTO \"Groups_objects\" (\"Id_group\", \"Id_object\") SELECT (i - 1) %% %2 + 1, i "
                       "FROM generate_series(1, %1) i").arg(n).arg(fleet.groups).replace(QLatin1String("%%"), QLatin1String("%")),
    };
    if (fleet.modems)
        statements << QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Description\", \"Type\", "
                                     "\"Value\", \"Visible\") SELECT i, 'modem', 'Modem', 10, "
                                     "convert_to('86' || lpad((i - 1)::text, 13, '0'), 'UTF8'), 't' FROM generate_series(1, %1) i")
                          .arg(n);
    if (fleet.sensors > 0)
        statements << QStringLiteral("INSERT INTO \"Sensors\" (\"Id_objects\", \"Name\", \"Measure\", \"Type\", \"Calculate\", "
                                     "\"Vid\", \"Quality\", \"Enum\") SELECT i, 'Sensor ' || t, '', t, '', 'f', 1, '' "
                                     "FROM generate_series(1, %1) i, generate_series(%2, %3) t")
                          .arg(n)
                          .arg(fleet.firstSensor)
                          .arg(fleet.firstSensor + fleet.sensors - 1);
    for (const QString& sql : statements) {
        if (run(db, sql, {}, false) < 0)
            return false;
    }
    return true;
}

bool watchFleet(const QSqlDatabase& db, int userId, int objects)
{
    return run(db,
               QStringLiteral("INSERT INTO \"Person_Setup\" (\"Type\", \"Id_connect\", \"Id_object\", \"Id_PersProp\") "
                              "SELECT 1, %2, i, 201 FROM generate_series(1, %1) i")
                   .arg(objects)
                   .arg(userId),
               {}, false)
        == 0;
}

} // namespace TestBuild
