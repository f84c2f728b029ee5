#include "common/dblookup.h"

#include "common/tlog.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Ids arrive unsigned; the table's integer "Id" cannot hold the upper half, so the value is bound
// as bigint: such an id simply finds no row instead of failing on an out-of-range parameter.
QVariant firstValue(const QString& sql, const QVariantList& binds, const QSqlDatabase& db, QSqlError* error)
{
    // Qt refuses a closed connection without setting an error; report it as what it is, never as
    // "no such row".
    if (!db.isOpen()) {
        if (error)
            *error = QSqlError(db.lastError().driverText(), QStringLiteral("database not open"),
                               QSqlError::ConnectionError);
        return QVariant();
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (const QVariant& v : binds)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (ok && q.next()) {
        if (error)
            *error = QSqlError();
        return q.value(0);
    }
    if (error)
        *error = q.lastError();
    return QVariant();
}

// LIKE pattern that matches text literally, with '!' as the escape character (a backslash would
// depend on standard_conforming_strings).
QString likeLiteral(const QString& text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('!');
        out += c;
    }
    return out;
}

// A failed state read is worth a line: a sensor number without archive column shows up here.
void logFailure(const char* what, const MobData& rec, const QSqlError& error)
{
    logMessage(QStringLiteral("%1: object %2: %3").arg(QLatin1String(what)).arg(rec.id).arg(error.text()));
}

// Gives rec one fresh sensor per "Sensors" row of the object, unless it has sensors already.
bool loadSensorTypes(MobData& rec, const QSqlDatabase& db)
{
    if (!db.isOpen()) {
        logMessage(QStringLiteral("state read: object %1: database not open").arg(rec.id));
        return false;
    }
    if (!rec.sensors.isEmpty())
        return true;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT \"Type\" FROM \"Sensors\" WHERE \"Id_objects\" = ? ORDER BY \"Id\""));
    if (ok) {
        q.addBindValue(rec.id);
        ok = q.exec();
    }
    if (!ok) {
        logFailure("sensor list", rec, q.lastError());
        return false;
    }
    QList<Sensor> sensors;
    while (q.next())
        sensors.append(Sensor(255, static_cast<qint16>(q.value(0).toInt()), 0.0f, 0));
    rec.sensors = sensors;
    return true;
}

// The column list both archive tables are read with: names come from int16 numbers only.
QString stateColumns(const MobData& rec)
{
    QString cols = QStringLiteral("time_unix, sens_1, sens_2, sens_3, sens_4");
    for (const Sensor& s : rec.sensors) {
        const QString n = QString::number(s.type);
        cols += QStringLiteral(", sens_") + n + QStringLiteral(", status_") + n;
    }
    return cols;
}

// Copies the current row of q into rec (columns as stateColumns lists them); nulls read as 0.
void fillState(MobData& rec, const QSqlQuery& q)
{
    rec.time_unix = q.value(0).toInt();
    rec.sens_1 = q.value(1).toInt();
    rec.sens_2 = q.value(2).toInt();
    rec.sens_3 = q.value(3).toInt();
    rec.sens_4 = q.value(4).toInt();
    for (int k = 0; k < rec.sensors.size(); ++k) {
        Sensor& s = rec.sensors[k];
        s.value = static_cast<float>(q.value(5 + 2 * k).toDouble());
        s.status = static_cast<qint8>(q.value(6 + 2 * k).toInt() & 0xFF);
    }
}

} // namespace

QString userNameByID(unsigned int id, QSqlDatabase db, QSqlError* error)
{
    return firstValue(QStringLiteral("SELECT \"Login\" FROM \"Connections\" WHERE \"Id\" = CAST(? AS bigint)"),
                      {qint64(id)}, db, error)
        .toString();
}

QString userDescByID(unsigned int id, QSqlDatabase db, QSqlError* error)
{
    return firstValue(QStringLiteral("SELECT \"Description\" FROM \"Connections\" WHERE \"Id\" = CAST(? AS bigint)"),
                      {qint64(id)}, db, error)
        .toString();
}

bool userIsAdminByID(unsigned int id, QSqlDatabase db, QSqlError* error)
{
    return firstValue(QStringLiteral("SELECT \"Admin\" FROM \"Connections\" WHERE \"Id\" = CAST(? AS bigint)"),
                      {qint64(id)}, db, error)
        .toBool();
}

QString descCommandByName(unsigned int objectId, QByteArray name, QSqlDatabase db, QSqlError* error)
{
    return firstValue(QStringLiteral("SELECT \"Description\" FROM \"Commands\" WHERE \"Id_object\" = CAST(? AS bigint) "
                                     "AND \"Name\" LIKE ? ESCAPE '!' ORDER BY \"Id\" LIMIT 1"),
                      {qint64(objectId), likeLiteral(QString::fromUtf8(name))}, db, error)
        .toString();
}

bool readLastData(MobData& rec, const QSqlDatabase& db)
{
    if (!loadSensorTypes(rec, db))
        return false;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(QStringLiteral("SELECT ") + stateColumns(rec) + QStringLiteral(" FROM archive.lastdata WHERE id_object = ?"));
    if (ok) {
        q.addBindValue(rec.id);
        ok = q.exec();
    }
    if (!ok) {
        logFailure("last state", rec, q.lastError());
        return false;
    }
    if (!q.next())
        return false;
    fillState(rec, q);
    return true;
}

bool readPrevData(MobData& rec, unsigned int t, unsigned int window, const QSqlDatabase& db)
{
    if (!loadSensorTypes(rec, db))
        return false;
    const quint32 from = quint32(t) - quint32(window); // wraps on purpose: window > t selects nothing
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Among records of the same second the last one stored is the newest.
    bool ok = q.prepare(QStringLiteral("SELECT ") + stateColumns(rec)
                        + QStringLiteral(" FROM archive.master_table WHERE id_object = ? AND time_unix < CAST(? AS bigint)"
                                         " AND time_unix >= CAST(? AS bigint) ORDER BY time_unix DESC, id_time DESC LIMIT 1"));
    if (ok) {
        q.addBindValue(rec.id);
        q.addBindValue(qint64(t));
        q.addBindValue(qint64(from));
        ok = q.exec();
    }
    if (!ok) {
        logFailure("previous state", rec, q.lastError());
        return false;
    }
    if (!q.next())
        return false;
    fillState(rec, q);
    return true;
}
