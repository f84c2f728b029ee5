/*
 * Turns stored 'modem' values into table keys, reads the alarm out of a last state and walks the
 * 'modem' rows of the database. The numeric overloads share one digit parser and differ in the
 * largest number they allow; key is written only on success, so a refused value leaves the
 * caller's variable as it was.
 */
#include "receivers/skeleton/devicerecord.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <limits>

bool deviceKeyFromModem(const QByteArray& modem, QByteArray& key)
{
    // The bytes are the key as they stand, blanks included: " 12" and "12" are two keys.
    if (modem.isEmpty())
        return false;
    key = modem;
    return true;
}

// Decimal digits only (blanks around them allowed): "12a", "-1", "0" and "" are no device numbers.
static bool decimal(const QByteArray& raw, quint64 max, quint64& value)
{
    const QByteArray text = raw.trimmed();
    // The largest quint64 has 20 digits; leading zeros count towards that length.
    if (text.isEmpty() || text.size() > 20)
        return false;
    quint64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const quint64 d = quint64(c - '0');
        // Tested before multiplying, so v never wraps. With max 65535 and v 6553, a next digit 5
        // gives (65535 - 5) / 10 = 6553 and passes; a 6 gives 6552 and is refused.
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    if (v == 0)
        return false;
    value = v;
    return true;
}

bool deviceKeyFromModem(const QByteArray& modem, quint16& key)
{
    quint64 v = 0;
    if (!decimal(modem, std::numeric_limits<quint16>::max(), v))
        return false;
    key = quint16(v);
    return true;
}

bool deviceKeyFromModem(const QByteArray& modem, quint32& key)
{
    quint64 v = 0;
    if (!decimal(modem, std::numeric_limits<quint32>::max(), v))
        return false;
    key = quint32(v);
    return true;
}

bool deviceKeyFromModem(const QByteArray& modem, quint64& key)
{
    quint64 v = 0;
    if (!decimal(modem, std::numeric_limits<quint64>::max(), v))
        return false;
    key = v;
    return true;
}

bool deviceKeyFromModem(const QByteArray& modem, qint32& key)
{
    quint64 v = 0;
    // The signed maximum as limit keeps the cast below from yielding a negative key.
    if (!decimal(modem, quint64(std::numeric_limits<qint32>::max()), v))
        return false;
    key = qint32(v);
    return true;
}

bool alarmInLastState(const DeviceRecord& device)
{
    for (const Sensor& s : device.lastState.sensors) {
        if (s.type == 15)
            return s.value != 0;
    }
    return false;
}

bool forEachModemRow(const QSqlDatabase& db, const QString& subdivision,
                     const std::function<void(int, const QByteArray&)>& row, QString* error)
{
    QSqlQuery q(db);
    if (subdivision == QLatin1String("*")) {
        // Objects without a 'subdivision' row are listed only by this query; the join below drops
        // them even for the pattern "%".
        q.prepare(QStringLiteral("SELECT \"Id_objects\", \"Value\" FROM \"Objects_property\" WHERE \"Name\" = 'modem'"
                                 " ORDER BY \"Id\""));
    } else {
        q.prepare(QStringLiteral("SELECT d.\"Id_objects\", d.\"Value\" FROM \"Objects_property\" d, \"Objects_property\" c"
                                 " WHERE d.\"Id_objects\" = c.\"Id_objects\" AND d.\"Name\" = 'modem'"
                                 " AND c.\"Name\" = 'subdivision' AND c.\"Value\" LIKE ? ORDER BY d.\"Id\""));
        q.addBindValue(subdivision.toUtf8());
    }
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next())
        row(q.value(0).toInt(), q.value(1).toByteArray());
    return true;
}
