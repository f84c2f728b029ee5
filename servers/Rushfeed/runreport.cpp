/*
 * Builds the answer to one route request: a single binary block covering a list of objects over a
 * period. run() opens its own database connection, takes the objects in turn and keeps their
 * results as already serialised bytes in nine maps, which it joins in a fixed order at the end.
 * stop() raises a shared flag and cancels the running statement; the flag is checked between
 * steps, and a stopped run sends no data. The time-keyed parts depend on the archive rows arriving
 * sorted by time.
 */
#include "servers/Rushfeed/runreport.h"

#include "bus/workingadmcommands.h"
#include "common/logkinds.h"
#include "common/records.h"
#include "common/tlog.h"
#include "servers/reckonengine/kernel.h"
#include "servers/reckonengine/rowtable.h"

#include <QDataStream>
#include <QtEndian>
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <cstring>

namespace {

// Shared by all reports in the process. It is read anew for each object, so a change also affects
// a report that is already running.
std::atomic<qint64> answerLimit{RunReport::MaxAnswerBytes};

// Pins the byte format of the answer. In this stream version a float takes 4 bytes and a double 8,
// which the hand-written buffers below reproduce; a newer version would widen floats to 8.
QDataStream& stream11(QDataStream& s)
{
    s.setVersion(QDataStream::Qt_4_5);
    return s;
}

// One sensor of these types is enough to clear the mobile flag that run() hands to the kernel.
bool isShipSensor(int type)
{
    return type == 117 || type == 121 || type == 162 || type == 164 || type == 165;
}

// One object's entry of a map item: its key, then the value's stream form.
struct Item
{
    QMap<int, QByteArray> entries; // object id -> value bytes
    // Serialises at once, so the callback may capture locals by reference. A second put for the
    // same id replaces the first, which the refusal of an oversized object relies on.
    void put(int id, const std::function<void(QDataStream&)>& value)
    {
        QByteArray b;
        QDataStream s(&b, QIODevice::WriteOnly);
        stream11(s);
        value(s);
        entries.insert(id, b);
    }
    // Must equal what write() produces: 4 bytes for the count, then 4 for the key plus the value
    // of each entry. Values of 10 and 20 bytes give 4 + 14 + 24 = 42.
    qint64 bytes() const
    {
        qint64 n = 4;
        for (const QByteArray& b : entries)
            n += 4 + b.size();
        return n;
    }
    void write(QDataStream& out) const
    {
        // Raw writes are needed here: streaming the QByteArray itself would put a length in front
        // of each value and break the map form.
        out << quint32(entries.size());
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
            out << qint32(it.key());
            out.writeRawData(it.value().constData(), it.value().size());
        }
    }
};

// A running total by row time in the stream form of QHash<int, T> (its order carries no
// meaning): the total of the last row of each second, from one entry per row; written straight
// into the bytes like the samples.
template <class T>
void writeTotals(QDataStream& s, const RowTable& rows, const QVector<T>& byRow)
{
    const int n = qMin(rows.rowCount(), byRow.size());
    // The count heads the data and fixes the buffer size, so both loops must skip the same rows.
    // Times 100, 100, 105 give 2 seconds, and with doubles 4 + 2 * (4 + 8) = 28 bytes. Only
    // neighbours are compared, hence the need for sorted rows.
    int distinct = 0;
    for (int r = 0; r < n; ++r)
        if (r == n - 1 || rows.integer(0, r) != rows.integer(0, r + 1))
            ++distinct;
    QByteArray b(int(4 + qint64(distinct) * (4 + qint64(sizeof(T)))), Qt::Uninitialized);
    char* p = b.data();
    qToBigEndian(quint32(distinct), p);
    p += 4;
    for (int r = 0; r < n; ++r) {
        if (r < n - 1 && rows.integer(0, r) == rows.integer(0, r + 1))
            continue;
        qToBigEndian(quint32(qint32(rows.integer(0, r))), p);
        p += 4;
        // An 8-byte value is copied bit for bit. Anything else passes through qint32, so T has to
        // be a double or a 32-bit integer; a float would lose its fraction.
        if constexpr (sizeof(T) == 8) {
            quint64 bits;
            memcpy(&bits, &byRow[r], 8);
            qToBigEndian(bits, p);
        } else {
            qToBigEndian(quint32(qint32(byRow[r])), p);
        }
        p += sizeof(T);
    }
    s.writeRawData(b.constData(), b.size());
}

// Each key once, ascending, with the column of its value (the last of a repeated key).
QList<QPair<int, int>> sampleColumns(const QList<int>& keys)
{
    QList<QPair<int, int>> keyCols; // key, column of its value
    // Column 0 is the time, and each key then owns a value column and a status column. With keys
    // 1, 2, 3, 4, 13 the last has index 4, so its value is in column 9 and its status in column
    // 10.
    for (int k = 0; k < keys.size(); ++k)
        keyCols.append({keys[k], 1 + 2 * k});
    // The sort has to be stable: equal keys stay in query order, so the loop below ends up with
    // the last one.
    std::stable_sort(keyCols.begin(), keyCols.end(), [](const QPair<int, int>& a, const QPair<int, int>& b) { return a.first < b.first; });
    QList<QPair<int, int>> unique;
    for (const auto& kc : keyCols) {
        if (!unique.isEmpty() && unique.last().first == kc.first)
            unique.last() = kc;
        else
            unique << kc;
    }
    return unique;
}

// The samples of the first n rows by row time; rows of one second collapse into the last of
// them, as a map keyed by time keeps it. Written straight into the bytes: a month of rows is
// millions of values.
void writeSamples(QDataStream& s, const RowTable& rows, const QList<QPair<int, int>>& unique, int n)
{
    int distinct = 0;
    for (int r = 0; r < n; ++r)
        if (r == n - 1 || rows.integer(0, r) != rows.integer(0, r + 1))
            ++distinct;
    // A second takes 4 bytes for its time, 4 for its sample count and 12 per sample (key, float,
    // status). Two seconds with five keys make 4 + 2 * (8 + 60) = 140 bytes.
    QByteArray b(int(4 + qint64(distinct) * (8 + 12 * unique.size())), Qt::Uninitialized);
    char* p = b.data();
    auto put32 = [&p](quint32 v) {
        qToBigEndian(v, p);
        p += 4;
    };
    put32(quint32(distinct));
    for (int r = 0; r < n; ++r) {
        if (r < n - 1 && rows.integer(0, r) == rows.integer(0, r + 1))
            continue;
        put32(quint32(rows.integer(0, r)));
        put32(quint32(unique.size()));
        for (const auto& kc : unique) {
            const float f = float(rows.real(kc.second, r));
            quint32 bits;
            memcpy(&bits, &f, 4);
            put32(quint32(qint32(kc.first)));
            put32(bits);
            put32(quint32(qint32(rows.integer(kc.second + 1, r))));
        }
    }
    s.writeRawData(b.constData(), b.size());
}

} // namespace

void RunReport::setAnswerLimit(qint64 bytes)
{
    answerLimit = bytes;
}

RunReport::RunReport(unsigned int from, unsigned int to, const QList<int>& objectList, const QSqlDatabase& db, int id)
    : periodFrom(from)
    , periodTo(to)
    , objects(objectList)
    , source(db)
    , idConnect(id)
{
    // A thread pool deletes the report after run() returns, so a pointer received in the finished
    // callback must not be kept beyond that.
    setAutoDelete(true);
}

RunReport::~RunReport() = default;

void RunReport::stop()
{
    // The flag goes up before the cancel, so that exec() takes the resulting failure for a stop
    // and does not log it, and no further statement starts.
    stopped = true;
    QString error;
    if (!connection.cancel(&error))
        logMessage(tr("Rushfeed (user %1): cancel request failed: %2").arg(idConnect).arg(error));
}

QByteArray RunReport::emptyAnswer(qint32 timeConnect)
{
    QByteArray b;
    QDataStream out(&b, QIODevice::WriteOnly);
    stream11(out);
    // Same layout as the end of run(): four empty maps, the connect time, five empty maps, 40
    // bytes in all. A change to one must be made in the other.
    for (int i = 0; i < 4; ++i)
        out << quint32(0);
    out << timeConnect;
    for (int i = 0; i < 5; ++i)
        out << quint32(0);
    return b;
}

// Cuts the period into intervals, with starts[i] paired to ends[i]. By days, a period from 10:00
// on day 1 to 15:00 on day 3 starts at 10:00, then at midnight of days 2 and 3, and ends at those
// two midnights and at 15:00.
DateList RunReport::getDateList(unsigned int from, unsigned int to, int step, qint64 now)
{
    DateList d;
    d.starts << int(from);
    // The first start above keeps the requested time; moving from back to local midnight affects
    // just the later boundaries.
    if (step == 86400) {
        const QDate day = QDateTime::fromSecsSinceEpoch(qint64(from)).date();
        from = unsigned(QDateTime(day, QTime(0, 0)).toSecsSinceEpoch());
    }
    if (now < 0)
        now = QDateTime::currentSecsSinceEpoch();
    // A period reaching into the future is cut at the present moment.
    if (now < qint64(to))
        to = unsigned(now);
    // Keeps the division below from dividing by zero. Such a day-long step is counted from the
    // given start, not from midnight.
    if (step <= 0)
        step = 86400;
    const unsigned int n = (to - from) / unsigned(step);
    for (unsigned int k = 1; k <= n; ++k) {
        const unsigned int b = from + k * unsigned(step);
        d.ends << int(b);
        d.starts << int(b);
    }
    // When the period ends exactly on a boundary, the last start would open an empty interval.
    // From 0 to 7200 by 3600 the starts are 0, 3600, 7200 and the ends 3600, 7200, so 7200 is
    // dropped. Otherwise the final end is added; both ways the lists have equal length. The size
    // check keeps one interval when from equals to.
    if (int(to) == d.starts.last() && d.starts.size() > 1)
        d.starts.removeLast();
    else
        d.ends << int(to);
    return d;
}

bool RunReport::exec(QSqlQuery& q, const QString& sql, const QVariantList& binds, int objectId)
{
    if (stopped)
        return false;
    bool cancelled = false;
    QString error;
    // The leading SQL comment puts the user id into the statement text, where it can be seen on
    // the database side.
    const bool ok = connection.exec(q, QStringLiteral("/*IDconnectRushtrack=%1*/").arg(idConnect) + sql, binds, &cancelled, &error);
    // A cancelled statement ends the whole report, even if stop() was not what cancelled it.
    if (cancelled)
        stopped = true;
    else if (!ok && !stopped)
        logMessage(tr("Rushfeed (user %1), object %2: statement failed: %3").arg(idConnect).arg(objectId).arg(error));
    return ok;
}

bool RunReport::allowed(int objectId)
{
    // These two ids skip the rights query. For others a failed statement counts as no right, and a
    // false result may also mean a stop, which the caller has to tell apart.
    if (idConnect == 0 || idConnect == -1)
        return true;
    QSqlQuery q;
    const bool ok = exec(q,
                         QStringLiteral("SELECT 1 WHERE CAST(? AS integer) IN (%1)")
                             .arg(WorkingAdmCommands::observedObjects(QStringLiteral("?"))),
                         {objectId, idConnect}, objectId)
        && q.next();
    if (!ok && !stopped)
        logMessage(tr("Rushfeed: user %1 has no right on object %2; its route is left empty").arg(idConnect).arg(objectId));
    return ok;
}

void RunReport::finish(bool stop, const QByteArray& data)
{
    // Each exit of run() comes through here, so receivers get one signal per run, stopped or not.
    // The callback comes last, when the connection has been closed.
    emit SendDataSignal(stop, stop ? QByteArray() : data, idConnect);
    connection.close();
    if (finished)
        finished(this);
}

void RunReport::run()
{
    if (stopped) {
        finish(true, QByteArray());
        return;
    }
    QString error;
    // The UUID keeps connection names distinct when one user has several reports running. If
    // opening fails the run goes on, and the objects are answered with empty sensor lists.
    if (!connection.open(source, QStringLiteral("RUSHTRACK_%1_%2").arg(idConnect).arg(QUuid::createUuid().toString()), &error))
        logMessage(tr("Rushfeed (user %1): the task connection did not open: %2").arg(idConnect).arg(error));
    else {
        // Queries live in blocks of their own so that they are destroyed before finish() closes
        // the connection.
        QSqlQuery q;
        if (exec(q, ArchiveColumns::statement(), {}, 0))
            while (q.next())
                columns.insert(q.value(0).toString());
    }

    Item sensorTypes, samples, mileage, events, mileageNo145, time145, time143, workStart, workEnd;
    // The answer has room for one connect time, so the last object that has records decides it; 2
    // stands when there is none.
    qint32 timeConnectUsed = 2;
    // Used for sizing and for clearing an object's entries. A map left out of this list would
    // escape the size limit.
    const QList<Item*> items{&sensorTypes, &samples, &mileage, &events, &mileageNo145, &time145, &time143, &workStart, &workEnd};
    auto answerBytes = [&] {
        qint64 n = 4;
        for (const Item* i : items)
            n += i->bytes();
        return n;
    };

    for (int id : objects) {
        if (stopped)
            break;
        // A later pass of an object listed twice replaces every entry of the earlier one.
        for (Item* i : items)
            i->entries.remove(id);
        // A refused object stays in the answer with an empty sensor list and no entry in the other
        // maps.
        if (!connection.isOpen() || !allowed(id)) {
            if (stopped)
                break;
            sensorTypes.put(id, [](QDataStream& s) { s << QList<short>(); });
            continue;
        }
        // Must grow in step with the SELECT list, as sampleColumns() derives column numbers from
        // positions in it.
        QList<int> keys{1, 2, 3, 4};
        QList<short> types;
        bool mobile = true, sens6 = false;
        QString cols = QStringLiteral("SELECT \"time_unix\", \"sens_1\" AS \"X\", %1, \"sens_2\" AS \"Y\", %2, :sens_3 AS \"Speed\", %3, "
                                      "\"sens_4\" AS \"Course\", %4")
                           .arg(columns.column(1, QStringLiteral("status_")), columns.column(2, QStringLiteral("status_")),
                                columns.column(3, QStringLiteral("status_")), columns.column(4, QStringLiteral("status_")));
        {
            QSqlQuery q;
            if (exec(q, QStringLiteral("SELECT \"Type\" FROM \"Sensors\" WHERE \"Id_objects\" = ?"), {id}, id)) {
                while (q.next() && !stopped) {
                    const int n = q.value(0).toInt();
                    // The alias lets the check for a satellite column further down find it by
                    // name.
                    if (n == 13)
                        cols += QStringLiteral(", %1 AS \"Sat\", %2").arg(columns.ref(13), columns.column(13, QStringLiteral("status_")));
                    else
                        cols += QStringLiteral(", %1, %2").arg(columns.column(n), columns.column(n, QStringLiteral("status_")));
                    if (isShipSensor(n))
                        mobile = false;
                    if (n == 6)
                        sens6 = true;
                    keys << n;
                    types << short(n);
                }
            }
        }
        if (stopped)
            break;
        // Without a satellite sensor in the catalogue the records' own sensor 13 says whether a
        // row has a fix: without any, no row counts towards the distance.
        const bool satFromRecords = !keys.contains(13) && columns.has(QStringLiteral("sens_13"));
        // Added at the very end and without a key, so the value and status pairs keep their
        // positions and the column is not sent as a sample.
        if (satFromRecords)
            cols += QStringLiteral(", \"sens_13\" AS \"Sat\"");
        sensorTypes.put(id, [&](QDataStream& s) { s << types; });
        // Filled in only now because sensor 6 is known after the loop. With it, a speed of 0
        // becomes 0.2 while sensor 6 is above 0; a speed of 5 stays 5.
        cols.replace(QStringLiteral(":sens_3"),
                     sens6 ? QStringLiteral("sens_3::real + (NOT %1 IS NULL AND %1 > 0 AND sens_3 = 0)::integer * 0.2").arg(columns.ref(6))
                           : QStringLiteral("\"sens_3\""));
        RowTable rows;
        {
            QSqlQuery q;
            // The start is included and the end is not. The ordering is what lets rows of one
            // second be collapsed by comparing neighbours.
            if (exec(q, cols + QStringLiteral(" FROM archive.master_table WHERE \"id_object\" = ? AND \"time_unix\" >= ? AND \"time_unix\" < ? "
                                              "ORDER BY \"time_unix\""),
                     {id, qint64(periodFrom), qint64(periodTo)}, id))
                rows.load(q);
        }
        if (stopped)
            break;
        const int n = rows.rowCount();
        // An object without records keeps its sensor list and has no other entries.
        if (n <= 0)
            continue;
        if (!keys.contains(13)) {
            const int sat = rows.columnIndex(QStringLiteral("Sat"));
            bool any = false;
            // With no such column sat is -1 and the loop does not run. The outcome only affects
            // the log; the calculation goes ahead either way.
            for (int r = 0; sat >= 0 && r < n && !any; ++r)
                any = !rows.isNull(sat, r);
            if (!any)
                logMessage(tr("Rushfeed (user %1): object %2 has no satellite sensor 13, neither in its sensors nor in its "
                              "records of the period: its distance is 0")
                               .arg(idConnect)
                               .arg(id));
        }

        const QList<QPair<int, int>> keyCols = sampleColumns(keys);
        samples.put(id, [&](QDataStream& s) { writeSamples(s, rows, keyCols, n); });
        if (stopped)
            break;

        // The first value of an object property, when there is one.
        auto property = [&](const QString& name, bool* found) {
            QSqlQuery q;
            *found = exec(q, QStringLiteral("SELECT \"Value\" FROM \"Objects_property\" WHERE \"Id_objects\" = ? AND \"Name\" = ? ORDER BY \"Id\""),
                          {id, name}, id)
                && q.next();
            return *found ? QString::fromUtf8(q.value(0).toByteArray()) : QString();
        };
        bool found = false;
        QString value = property(QStringLiteral("wheelspin"), &found);
        // The default covers an absent property or a failed query. Stored text that is not a
        // number converts to 0 instead.
        const double wheelspin = found ? value.toDouble() : 1.05;
        if (stopped)
            break;
        value = property(QStringLiteral("time_connect"), &found);
        const int timeConnect = found ? value.toInt() : 2;
        if (stopped)
            break;
        timeConnectUsed = timeConnect;

        const DateList dates = getDateList(periodFrom, periodTo, 86400);
        kernel k(&rows, int(periodFrom), int(periodTo), dates, wheelspin);
        k.setRunningTotals(true);
        const bool has143 = keys.contains(143), has145 = keys.contains(145);
        // Applies all settings before the lists and the motion are calculated; both passes share
        // one kernel and its result fields.
        auto pass = [&](bool isMobile, bool with145) {
            k.setNeedDisconnect(true);
            k.setNeedSat(true);
            k.setTimeConnect(timeConnect);
            k.setIsSens_143(has143);
            k.setIsMobil(isMobile);
            k.setIsSens_145(with145);
            k.setStopped(&stopped);
            k.getLists();
            k.calculateMotion();
        };
        // With sensor 145 the first pass counts the object as mobile whatever its other sensors
        // say. Its totals are serialised before the second pass, which reuses the kernel with the
        // object's own mobile flag and without 145.
        pass(has145 ? true : mobile, has145);
        mileage.put(id, [&](QDataStream& s) { writeTotals(s, rows, k.mileageByRow); });
        time145.put(id, [&](QDataStream& s) { writeTotals(s, rows, k.sens145ByRow); });
        time143.put(id, [&](QDataStream& s) { writeTotals(s, rows, k.sens143ByRow); });
        if (has145) {
            // Cleared so that the work times sent below come from the second pass alone.
            k.workStartTime.clear();
            k.workEndTime.clear();
            pass(mobile, false);
            mileageNo145.put(id, [&](QDataStream& s) { writeTotals(s, rows, k.mileageByRow); });
        }
        if (stopped)
            break;

        QList<MessageProp> lines;
        {
            QSqlQuery q;
            if (exec(q, QStringLiteral("SELECT \"Time_unix\", \"Text\", \"Type\" FROM archive.\"Logs\" WHERE \"Time_unix\" > ? AND \"Time_unix\" < ? "
                                       "AND \"Id_object\" = ? AND \"Text\" != '' AND %1 ORDER BY \"Time_unix\" ASC")
                            .arg(LogKinds::ruleLinesReadableBy(idConnect)),
                     {qint64(periodFrom), qint64(periodTo), id}, id))
                while (q.next() && !stopped)
                    lines.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt()});
        }
        if (stopped)
            break;
        // A count followed by time, text and type per line, the stream form of a list.
        events.put(id, [&](QDataStream& s) {
            s << quint32(lines.size());
            for (const MessageProp& m : lines)
                s << qint32(m.time) << m.text << qint32(m.type);
        });
        // The first start and the last end within the period; -1 means there was none.
        workStart.put(id, [&](QDataStream& s) { s << qint32(k.workStartTime.value(0, -1)); });
        workEnd.put(id, [&](QDataStream& s) { s << qint32(k.workEndTime.isEmpty() ? -1 : k.workEndTime.last()); });

        // The size covers all objects so far, so the one that crosses the limit is refused: with a
        // limit of 100, objects of 60 and 50 lose the second. Later, smaller ones may still fit.
        const qint64 size = answerBytes();
        if (size > answerLimit.load()) {
            // One answer is all the player takes (a second would replace the first): the object
            // is refused with its first record and, as a message there, the reason.
            const int t0 = rows.integer(0, 0);
            const QString reason = tr("Route of %1 records from %2 to %3 is too large for one answer (%4 bytes, at most %5): "
                                      "ask for a shorter period or fewer objects")
                                       .arg(n)
                                       .arg(QDateTime::fromSecsSinceEpoch(periodFrom).toString(QStringLiteral("dd.MM.yyyy hh:mm")))
                                       .arg(QDateTime::fromSecsSinceEpoch(periodTo).toString(QStringLiteral("dd.MM.yyyy hh:mm")))
                                       .arg(size)
                                       .arg(answerLimit.load());
            logMessage(tr("Rushfeed (user %1), object %2: %3").arg(idConnect).arg(id).arg(reason));
            samples.put(id, [&](QDataStream& s) { writeSamples(s, rows, keyCols, 1); });
            // A streamed QHash has the same form as the output of writeTotals(), so the reader
            // sees an ordinary total with a single entry.
            mileage.put(id, [&](QDataStream& s) { s << QHash<int, double>{{t0, 0.0}}; });
            time145.put(id, [&](QDataStream& s) { s << QHash<int, int>{{t0, 0}}; });
            time143.put(id, [&](QDataStream& s) { s << QHash<int, int>{{t0, 0}}; });
            if (has145)
                mileageNo145.put(id, [&](QDataStream& s) { s << QHash<int, double>{{t0, 0.0}}; });
            events.put(id, [&](QDataStream& s) { s << quint32(1) << qint32(t0) << reason << qint32(0); });
            workStart.put(id, [](QDataStream& s) { s << qint32(-1); });
            workEnd.put(id, [](QDataStream& s) { s << qint32(-1); });
            // If even the short form does not fit, the object is reduced to its sensor list, like
            // one without records.
            if (answerBytes() > answerLimit.load()) {
                for (Item* i : items)
                    if (i != &sensorTypes)
                        i->entries.remove(id);
            }
        }
    }
    // The breaks in the loop on a stop lead here, and the objects already finished are discarded
    // with the rest.
    if (stopped) {
        finish(true, QByteArray());
        return;
    }
    QByteArray answer;
    answer.reserve(int(answerBytes()));
    QDataStream out(&answer, QIODevice::WriteOnly);
    stream11(out);
    // This order is the format itself: the maps carry no names, and the connect time sits between
    // the fourth and the fifth.
    sensorTypes.write(out);
    samples.write(out);
    mileage.write(out);
    events.write(out);
    out << timeConnectUsed;
    mileageNo145.write(out);
    time145.write(out);
    time143.write(out);
    workStart.write(out);
    workEnd.write(out);
    finish(false, answer);
}
