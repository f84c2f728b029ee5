#include "common/dblookup.h"

#include "common/tlog.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>
#include <QVector>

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

// Which of rec's sensors are read from the table: those with a column pair. Negative numbers
// never have one; when `existing` is given, only the numbers it holds.
QVector<bool> readableSensors(const MobData& rec, const QSet<int>* existing)
{
    QVector<bool> read(rec.sensors.size());
    for (int k = 0; k < rec.sensors.size(); ++k) {
        const int type = rec.sensors.at(k).type;
        read[k] = type >= 0 && (!existing || existing->contains(type));
    }
    return read;
}

// The column list both archive tables are read with: names come from int16 numbers only.
QString stateColumns(const MobData& rec, const QVector<bool>& read)
{
    QString cols = QStringLiteral("time_unix, sens_1, sens_2, sens_3, sens_4");
    for (int k = 0; k < rec.sensors.size(); ++k) {
        if (!read.at(k))
            continue;
        const QString n = QString::number(rec.sensors.at(k).type);
        cols += QStringLiteral(", sens_") + n + QStringLiteral(", status_") + n;
    }
    return cols;
}

// Copies the current row of q into rec (columns as stateColumns lists them); nulls read as 0.
// Sensors without a column keep their values.
void fillState(MobData& rec, const QSqlQuery& q, const QVector<bool>& read)
{
    rec.time_unix = q.value(0).toInt();
    rec.sens_1 = q.value(1).toInt();
    rec.sens_2 = q.value(2).toInt();
    rec.sens_3 = q.value(3).toInt();
    rec.sens_4 = q.value(4).toInt();
    int column = 5;
    for (int k = 0; k < rec.sensors.size(); ++k) {
        if (!read.at(k))
            continue;
        Sensor& s = rec.sensors[k];
        s.value = static_cast<float>(q.value(column).toDouble());
        s.status = static_cast<qint8>(q.value(column + 1).toInt() & 0xFF);
        column += 2;
    }
}

// Sensor numbers with both columns "sens_N" and "status_N" in archive.<table>.
bool sensorColumnsOf(const QSqlDatabase& db, const QString& table, QSet<int>& out)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                  "WHERE table_schema = 'archive' AND table_name = ?")))
        return false;
    q.addBindValue(table);
    if (!q.exec())
        return false;
    QSet<int> sens;
    QSet<int> status;
    while (q.next()) {
        const QString name = q.value(0).toString();
        bool ok = false;
        if (name.startsWith(QLatin1String("sens_"))) {
            const int n = name.midRef(5).toInt(&ok);
            if (ok)
                sens.insert(n);
        } else if (name.startsWith(QLatin1String("status_"))) {
            const int n = name.midRef(7).toInt(&ok);
            if (ok)
                status.insert(n);
        }
    }
    out = sens & status;
    return true;
}

// One state row: "SELECT <columns> FROM archive.<table> <tail>" with binds. The archive adds a
// sensor's columns only when it first stores that sensor, so a configured sensor may have none
// yet: the state is then read from the columns there are, and that sensor keeps its value.
// Returns whether a row was read; on any failure rec is untouched.
bool readState(MobData& rec, const QSqlDatabase& db, const char* what, const QString& table, const QString& tail,
               const QVariantList& binds)
{
    QSet<int> existing;
    bool narrowed = false;
    for (;;) {
        const QVector<bool> read = readableSensors(rec, narrowed ? &existing : nullptr);
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(QStringLiteral("SELECT ") + stateColumns(rec, read) + QStringLiteral(" FROM archive.") + table
                            + QLatin1Char(' ') + tail);
        if (ok) {
            for (const QVariant& v : binds)
                q.addBindValue(v);
            ok = q.exec();
        }
        if (!ok) {
            const QSqlError error = q.lastError();
            // 42703: undefined column. Read again with the columns the table has.
            if (!narrowed && error.nativeErrorCode() == QLatin1String("42703") && sensorColumnsOf(db, table, existing)) {
                narrowed = true;
                continue;
            }
            logFailure(what, rec, error);
            return false;
        }
        if (!q.next())
            return false;
        fillState(rec, q, read);
        return true;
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
    return readState(rec, db, "last state", QStringLiteral("lastdata"), QStringLiteral("WHERE id_object = ?"), {rec.id});
}

bool readLatestState(MobData& rec, const QSqlDatabase& db)
{
    const bool haveLast = readLastData(rec, db);
    MobData stored = rec;
    if (!readState(stored, db, "newest stored state", QStringLiteral("master_table"),
                   QStringLiteral("WHERE id_object = ? ORDER BY time_unix DESC, id_time DESC LIMIT 1"), {rec.id}))
        return haveLast;
    if (!haveLast || stored.time_unix > rec.time_unix)
        rec = stored;
    return true;
}

bool readPrevData(MobData& rec, unsigned int t, unsigned int window, const QSqlDatabase& db)
{
    if (!loadSensorTypes(rec, db))
        return false;
    const quint32 from = quint32(t) - quint32(window); // wraps on purpose: window > t selects nothing
    // Among records of the same second the last one stored is the newest.
    return readState(rec, db, "previous state", QStringLiteral("master_table"),
                     QStringLiteral("WHERE id_object = ? AND time_unix < CAST(? AS bigint) AND time_unix >= CAST(? AS bigint) "
                                    "ORDER BY time_unix DESC, id_time DESC LIMIT 1"),
                     {rec.id, qint64(t), qint64(from)});
}
