// Reports 26 (objects gone silent), 28 (alarm journal), 29 (sensor graphs) and 30 (object
// cards).

#include "servers/ReckonServer/report.h"

#include "common/dblookup.h"
#include "common/logkinds.h"
#include "servers/ReckonServer/requestreader.h"

#include <QDateTime>
#include <QSqlRecord>

#include <cmath>
#include <cstdlib>

namespace {

// One sensor of these types is enough for distanceTable to tell the kernel that the object is not
// mobile.
const QList<int> kShipTypes{117, 121, 162, 164, 165};

// Property values are read as bytes and cut at the first zero byte before the UTF-8 decoding, so
// "abc" followed by a zero and more bytes gives "abc".
QString valueText(const QVariant& v)
{
    QByteArray b = v.toByteArray();
    const int zero = b.indexOf('\0');
    if (zero >= 0)
        b.truncate(zero);
    return QString::fromUtf8(b);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// 26

void Report::Report_26(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    // Compared below with a difference of unix times, so it is in seconds.
    double allowedSilence = 0;
    io.in >> allowedSilence;
    if (malformed(io.in, "silent objects request"))
        return;
    io.out << io.objects << allowedSilence;
    for (int id : io.objects) {
        if (stopped)
            return;
        // Every object gets the same four fields, time, group, message and values, so the answer
        // can be read in step with the echoed id list. In the time field -2 stands for an object
        // that is not permitted or has no record, and -1 for one that is not silent.
        if (!allowed(id)) {
            io.out << qint32(-2) << QString() << QString() << QMap<qint32, qint32>();
            continue;
        }
        QString group;
        QSqlQuery q;
        // The inner LIMIT 1 keeps the comparison to a single value when an object belongs to
        // several groups; which of them is taken is not fixed, as no order is given.
        if (exec(q, QStringLiteral("SELECT \"Name\" FROM \"Groups\" WHERE \"Id\" = (SELECT \"Id_group\" FROM \"Groups_objects\" "
                                   "WHERE \"Id_object\" = ? LIMIT 1)"),
                 {id}, id)
            && q.next())
            group = q.value(0).toString();
        if (stopped)
            return;
        QSqlQuery last;
        // Looks for the newest archive row from the time in lastdata up to two hours after it,
        // which keeps the search to a short stretch of the archive. An object without a lastdata
        // row compares against NULL, finds nothing and is answered with -2.
        const bool found = exec(last, QStringLiteral("SELECT time_unix FROM archive.master_table WHERE id_object = ? AND "
                                                      "time_unix >= (SELECT time_unix FROM archive.lastdata WHERE id_object = ?) AND "
                                                      "time_unix <= (SELECT time_unix + 7200 FROM archive.lastdata WHERE id_object = ?) "
                                                      "ORDER BY time_unix DESC LIMIT 1"),
                                {id, id, id}, id)
            && last.next();
        if (!found) {
            io.out << qint32(-2) << group << QString() << QMap<qint32, qint32>();
            continue;
        }
        const qint32 lastTime = last.value(0).toInt();
        // The gap is measured from the end of the requested period, not from now, and in either
        // direction: an end of 1000 and a last record at 1600 give 600 seconds.
        const double silence = double(std::llabs(qint64(io.to) - lastTime));
        // A gap equal to the limit still counts as in contact: with 600 allowed, 600 gives -1 and
        // 601 goes on to the full record.
        if (allowedSilence >= silence) {
            io.out << qint32(-1) << group << QString() << QMap<qint32, qint32>();
            continue;
        }
        if (stopped)
            return;
        QString message;
        QSqlQuery m;
        // Takes the newest log line at or before the last record that has an opening and later a
        // closing brace in its text. The other percent signs in the pattern are not followed by
        // digits, so arg() replaces only the %1 that restricts the lines to those this user may
        // read.
        if (exec(m, QStringLiteral("SELECT \"Text\" FROM archive.\"Logs\" WHERE \"Time_unix\" <= ? AND \"Id_object\" = ? AND "
                                   "\"Text\" LIKE '%{%}%' AND %1 ORDER BY \"Time_unix\" DESC LIMIT 1")
                        .arg(LogKinds::ruleLinesReadableBy(idConnect)),
                 {lastTime, id}, id)
            && m.next())
            message = m.value(0).toString();
        if (stopped)
            return;
        QList<int> chosen;
        QSqlQuery s;
        if (exec(s, QStringLiteral("SELECT \"Type\" FROM \"Sensors\" WHERE \"Id_objects\" = ? ORDER BY \"Type\" ASC"), {id}, id)) {
            while (s.next() && !stopped) {
                const int type = s.value(0).toInt();
                // These two types are left out of the snapshot, even when the object has them.
                if (type != 15 && type != 52)
                    chosen << type;
            }
        }
        QMap<qint32, qint32> values;
        if (!chosen.isEmpty()) {
            QStringList cols;
            // Two columns per sensor, the value and then its status, which fixes the index
            // arithmetic below: the sensor at position k has its value in column 2k and its status
            // in 2k + 1.
            for (int n : chosen)
                cols << QStringLiteral("%1, %2").arg(sensorRef(n), sensorRef(n, QStringLiteral("status_")));
            if (stopped)
                return;
            QSqlQuery v;
            if (exec(v, QStringLiteral("SELECT %1 FROM archive.master_table WHERE time_unix = ? AND id_object = ? LIMIT 1").arg(cols.join(QStringLiteral(", "))),
                     {lastTime, id}, id)
                && v.next()) {
                for (int k = 0; k < chosen.size() && !stopped; ++k) {
                    // A sensor whose status is zero, negative or NULL is missing from the map
                    // rather than sent as 0. Values are rounded to whole numbers, so 12.6 is sent
                    // as 13.
                    if (v.value(2 * k + 1).toInt() > 0)
                        values.insert(chosen[k], qint32(std::llround(v.value(2 * k).toDouble())));
                }
            }
        }
        io.out << lastTime << group << message << values;
        if (!fits(io.answer))
            return;
    }
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 28

void Report::Report_28(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    if (malformed(io.in, "alarm request"))
        return;
    // The sign is tested first because a negative id cast to uint would turn into a large,
    // different user id.
    const bool admin = idConnect > 0 && userIsAdminByID(uint(idConnect), database);
    io.out << io.objects << qint32(idConnect) << admin;
    QList<qint32> alarms, objects, times, states;
    QList<QString> texts, descriptions, logins;
    QList<quint32> users;
    // Only objects the user may see; an administrator sees every user's rows, anyone else only
    // their own.
    QStringList marks;
    // The binds are positional and must follow the order of the question marks: start, end, the
    // object ids and, for a user who is not an administrator, the connection id last.
    QVariantList binds{io.from, io.to};
    for (int id : io.objects) {
        if (stopped)
            return;
        if (allowed(id)) {
            marks << QStringLiteral("?");
            binds << id;
        }
    }
    // With no permitted object the IN list would be empty, which is not valid SQL in PostgreSQL.
    // The query is skipped and the lists go out empty.
    if (!marks.isEmpty()) {
        QString sql = QStringLiteral("SELECT \"Id_connection\", \"Alarm\", \"Id_object\", \"Time_unix\", \"Status\", \"Text\" FROM archive.\"Alarms\" "
                                     "WHERE \"Time_unix\" >= ? AND \"Time_unix\" < ? AND \"Id_object\" IN (%1)")
                          .arg(marks.join(QLatin1Char(',')));
        if (!admin) {
            sql += QStringLiteral(" AND \"Id_connection\" = ?");
            binds << idConnect;
        }
        sql += QStringLiteral(" ORDER BY \"Id_connection\" ASC, \"Alarm\" ASC, \"Time_unix\" ASC");
        QSqlQuery q;
        if (stopped)
            return;
        if (exec(q, sql, binds, 0)) {
            while (q.next()) {
                if (stopped)
                    return;
                users << q.value(0).toUInt();
                alarms << q.value(1).toInt();
                objects << q.value(2).toInt();
                times << q.value(3).toInt();
                states << q.value(4).toInt();
                texts << q.value(5).toString();
            }
        }
        // The user look-ups run on the same connection: after the rows are read.
        QHash<quint32, QPair<QString, QString>> people;
        for (quint32 user : qAsConst(users)) {
            if (stopped)
                return;
            // The names are fetched once per distinct user and reused for that user's other rows,
            // while the two lists still grow by one entry per row to stay in step with the others.
            auto it = people.constFind(user);
            if (it == people.constEnd())
                it = people.insert(user, {userDescByID(user, database), userNameByID(user, database)});
            descriptions << it.value().first;
            logins << it.value().second;
        }
    }
    io.out << alarms << objects << times << states << texts << users << descriptions << logins;
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 29

QHash<int, double> Report::distanceTable(int id, int from, int to)
{
    // Builds the distance reached at each archive time, keyed by unix time. The object's sensors
    // decide which columns are read, and the kernel then runs over those rows. A cancel on the way
    // returns the table empty.
    QHash<int, double> out;
    bool found = false;
    const QString spinText = propertyText(id, QStringLiteral("wheelspin"), &found);
    // An object without this property is calculated with a factor of 1.05.
    const double spin = found ? spinText.toDouble() : 1.05;
    const int minutes = getTime_connect(id);
    if (stopped)
        return out;
    bool mobile = true, has145 = false, has6 = false, has13 = false, has164 = false, has165 = false;
    QSqlQuery s;
    if (exec(s, QStringLiteral("SELECT \"Type\" FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {id}, id)) {
        while (s.next() && !stopped) {
            const int t = s.value(0).toInt();
            if (kShipTypes.contains(t))
                mobile = false;
            has145 |= t == 145;
            has6 |= t == 6;
            has13 |= t == 13;
            has164 |= t == 164;
            has165 |= t == 165;
        }
    }
    // With sensor 6 present, a row at zero speed gets 0.2 when that sensor reads above zero: speed
    // 0 and sensor 1 give 0.2, speed 40 stays 40. The NULL test matters, since a missing sensor
    // value would otherwise turn the speed of a standing row into NULL.
    const QString speed = has6 ? QStringLiteral("sens_3::real + (NOT %1 IS NULL AND %1 > 0 AND sens_3 = 0)::integer * 0.2").arg(sensorRef(6))
                               : QStringLiteral("sens_3");
    QString sql = QStringLiteral("SELECT \"time_unix\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\", %1 AS \"Speed\", \"sens_4\" AS \"Course\"").arg(speed);
    // The optional columns are added only for sensors the object has.
    if (has13)
        sql += QStringLiteral(", %1 AS \"Sat\"").arg(sensorRef(13));
    if (has145)
        sql += QStringLiteral(", ") + sensorColumn(145);
    // A ship's work test reads its shaft revolutions.
    if (has164)
        sql += QStringLiteral(", ") + sensorColumn(164);
    if (has165)
        sql += QStringLiteral(", ") + sensorColumn(165);
    sql += QStringLiteral(" FROM archive.master_table WHERE \"id_object\" = ? AND \"time_unix\" >= ? AND \"time_unix\" < ? ORDER BY \"time_unix\"");
    if (stopped)
        return out;
    RowTable rows;
    loadRows(rows, sql, {id, from, to}, id);
    if (stopped)
        return out;
    // The whole period is passed as one interval, so the kernel gets a single start and end.
    DateList one;
    one.starts << from;
    one.ends << to;
    kernel k(&rows, from, to, one, spin);
    // The kernel receives a pointer to the rows, so the table must outlive it; being declared
    // earlier in the same scope, it is destroyed later.
    k.setNeedDisconnect(true);
    k.setNeedSat(true);
    k.setTimeConnect(minutes);
    k.setIsMobil(mobile);
    k.setIsSens_145(has145);
    // Passing the address of the flag, not its value, lets a cancel made during the calculation be
    // seen.
    k.setStopped(&stopped);
    k.setRunningTotals(true);
    k.getLists();
    k.calculateMotion();
    return k.mileageByTime();
}

void Report::Report_29(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    bool needDistance = false, distanceAsX = false;
    QString distanceCaption;
    io.in >> needDistance >> distanceAsX >> distanceCaption;
    // The second argument is the least a single element can occupy: a QString has a 4-byte length
    // before its text, a qint16 takes 2 bytes. A count of 1000 captions with 100 bytes left is
    // refused before any is read.
    QList<QString> captions = request::readList<QString>(io.in, 4);
    QList<qint16> sensors = request::readList<qint16>(io.in, 2);
    if (malformed(io.in, "sensor graph request"))
        return;
    io.out << io.objects << needDistance << distanceAsX;
    // The distance is used in one of two ways: as the x axis for the sensor graphs, or as a graph
    // of its own over time. Without needDistance both flags are false and the x axis is time.
    const bool byDistance = needDistance && distanceAsX;
    const bool distanceSeries = needDistance && !distanceAsX;
    // The distance graph is written ahead of the sensor graphs for each object, so its caption
    // must come first too.
    if (distanceSeries)
        captions.prepend(distanceCaption);
    io.out << captions;
    progress.setAllSteps(io.objects.size());
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(0);
        const bool ok = allowed(id);
        QHash<int, double> distance;
        // The distance is calculated only when asked for and permitted. An object that is not
        // permitted still writes its graphs, all empty, so the number of series per object stays
        // the same.
        if (needDistance && ok)
            distance = distanceTable(id, io.from, io.to);
        if (stopped)
            return;
        if (distanceSeries) {
            QList<int> keys = distance.keys();
            // A QHash has no useful key order; without the sort the points of the graph would jump
            // back and forth in time.
            std::sort(keys.begin(), keys.end());
            QVector<double> x, y;
            x.reserve(keys.size());
            y.reserve(keys.size());
            for (int t : keys) {
                x << double(t);
                y << distance.value(t);
            }
            io.out << x << y;
        }
        progress.setCurProgress(15);
        for (int d = 0; d < sensors.size(); ++d) {
            progress.setCurProgress(15 + 2 * d);
            // The map keeps one value per second, sorted by time. For several rows with the same
            // time the later insert replaces the earlier, so the one with the highest id_time
            // wins: values 3 and then 4 at 500 leave 4.
            QMap<int, double> values;
            if (ok) {
                const QString col = sensorRef(sensors[d]);
                QSqlQuery q;
                if (exec(q, QStringLiteral("SELECT time_unix, %1 FROM archive.master_table WHERE time_unix >= ? AND time_unix < ? AND "
                                           "id_object = ? AND NOT %1 IS NULL ORDER BY time_unix ASC, id_time ASC")
                                .arg(col),
                         {io.from, io.to, id}, id)) {
                    while (q.next() && !stopped)
                        values.insert(q.value(0).toInt(), q.value(1).toDouble());
                }
            }
            if (stopped)
                return;
            QVector<double> x, y;
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                if (byDistance) {
                    auto found = distance.constFind(it.key());
                    // A reading at a time the distance table does not hold has no place on the
                    // axis and is dropped. The skip comes before both appends, so x and y keep
                    // equal lengths.
                    if (found == distance.constEnd())
                        continue;
                    x << found.value();
                } else {
                    x << double(it.key());
                }
                y << it.value();
            }
            io.out << x << y;
            if (!fits(io.answer))
                return;
        }
    }
    progress.setCurProgress(99);
    send(io.answer);
}

// ---------------------------------------------------------------------------------------------
// 30

void Report::Report_30(QByteArray, QByteArray, int)
{
    Exchange io(request);
    readHead(io, true, false);
    const QList<QString> wanted = request::readList<QString>(io.in, 4);
    if (malformed(io.in, "object card request"))
        return;
    io.out << io.objects;
    progress.setAllSteps(io.objects.size());
    QList<int> permitted;
    QStringList marks;
    QVariantList binds;
    for (int id : io.objects) {
        if (stopped)
            return;
        if (allowed(id)) {
            permitted << id;
            marks << QStringLiteral("?");
            binds << id;
        }
    }
    QList<QString> groups;
    if (!marks.isEmpty()) {
        QSqlQuery g;
        // The group names are gathered once over all permitted objects without duplicates, and are
        // not tied to a particular card.
        if (exec(g, QStringLiteral("SELECT DISTINCT name.\"Name\" FROM \"Groups_objects\" AS id, \"Groups\" AS name WHERE id.\"Id_object\" IN (%1) "
                                   "AND name.\"Id\" = id.\"Id_group\"")
                        .arg(marks.join(QLatin1Char(','))),
                 binds, 0)) {
            while (g.next())
                groups << g.value(0).toString();
        }
    }
    if (stopped)
        return;
    io.out << groups;
    // Taken once before the loop, so all cards are judged against the same two-hour limit.
    const qint64 recent = QDateTime::currentSecsSinceEpoch() - 7200;
    for (int i = 0; i < io.objects.size(); ++i) {
        if (stopped)
            return;
        const int id = io.objects.at(i);
        progress.setCurStep(i);
        progress.setCurProgress(0);
        QMap<QString, QString> card;
        // An object that is not permitted is still answered, with a card that holds only this id
        // and a sensor value of 0.
        card.insert(QStringLiteral("Id"), QString::number(id));
        float sens55 = 0;
        if (permitted.contains(id)) {
            QSqlQuery p;
            const bool read = exec(p, QStringLiteral("SELECT \"Id_objects\", \"Name\", \"Value\", \"Description\" FROM \"Objects_property\" "
                                                     "WHERE \"Id_objects\" = ? ORDER BY \"Id\""),
                                   {id}, id);
            progress.setCurProgress(15);
            // The read flag is tested first, so a failed query is not stepped through. The row
            // number serves only the progress figure: 28 on the second row, 31 on the third.
            for (int r = 0; read && p.next() && !stopped; ++r) {
                progress.setCurProgress(25 + 3 * r);
                const QString name = p.value(1).toString();
                // Only properties named in the request reach the card. When a name occurs twice,
                // the row with the higher "Id" replaces the earlier one.
                if (wanted.contains(name))
                    card.insert(name, valueText(p.value(2)));
            }
            if (stopped)
                return;
            QSqlQuery l;
            QString last = QStringLiteral("");
            if (exec(l, QStringLiteral("SELECT \"Time_unix\", \"Text\" FROM archive.\"Logs\" WHERE \"Time_unix\" >= ? AND \"Time_unix\" < ? "
                                       "AND \"Id_object\" = ? AND %1 ORDER BY \"Time_unix\" DESC LIMIT 1")
                            .arg(LogKinds::ruleLinesReadableBy(idConnect)),
                     {io.from, io.to, id}, id)
                && l.next())
                last = l.value(1).toString();
            // The key is put on the card whether or not a log line was found in the period.
            card.insert(QStringLiteral("last_message"), last);
            progress.setCurProgress(75);
            if (stopped)
                return;
            QSqlQuery d;
            qint64 lastTime = 0;
            if (exec(d, QStringLiteral("SELECT time_unix, %1 FROM archive.lastdata WHERE id_object = ?").arg(sensorRef(55)), {id}, id)
                && d.next()) {
                lastTime = d.value(0).toLongLong();
                sens55 = d.value(1).toFloat();
            }
            if (stopped)
                return;
            // Data newer than two hours makes the archive decide instead of lastdata. With the
            // limit at 92800, a last time of 95000 leads to the archive query, while 90000 keeps
            // the value just read.
            if (recent < lastTime) {
                // The reset is needed because the query may find no row, for instance when the
                // requested period ended before the two-hour limit; the card then carries 0, not
                // the lastdata value.
                sens55 = 0;
                QSqlQuery m;
                if (exec(m, QStringLiteral("SELECT %1 FROM archive.master_table WHERE id_object = ? AND time_unix > ? AND time_unix <= ? "
                                           "ORDER BY time_unix DESC LIMIT 1")
                                .arg(sensorRef(55)),
                         {id, recent, io.to}, id)
                    && m.next())
                    sens55 = m.value(0).toFloat();
            }
            progress.setCurProgress(90);
        }
        io.out << card << sens55;
        if (!fits(io.answer))
            return;
    }
    progress.setCurProgress(99);
    send(io.answer);
}
