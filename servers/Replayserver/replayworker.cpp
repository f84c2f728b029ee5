/*
 * Merges the stored rows of several objects into one stream in time order and emits it in pages at
 * a chosen rate. run() buffers up to RowsPerQuery rows for each object and keeps the object with
 * the earliest front row on top of a heap. A page goes out only after waitForTurn has taken a
 * credit, which the receiver gives back through pageSent, so a slow receiver slows the reading.
 * Pause, stop and credits are shared between threads under one mutex and condition.
 */
#include "servers/Replayserver/replayworker.h"

#include <QDeadlineTimer>

#include "common/recordmessage.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QVariant>

#include <algorithm>
#include <deque>
#include <map>
#include <queue>
#include <vector>

namespace {

struct Row
{
    qint32 time = 0;
    qint64 idTime = 0;
    QByteArray payload;
};

// One object's part of the merge: the rows read but not yet sent, and the time and id of the last
// row read, from which the next query goes on.
struct Source
{
    qint32 object = 0;
    std::deque<Row> rows;
    qint32 lastTime = 0;
    // Starts below the ids from 0 up, so that rows in the very first second pass the test
    // "time_unix = ? AND id_time > ?".
    qint64 lastId = -1;
    // Set when a query brought fewer rows than its limit, so that no further one is made.
    bool exhausted = false;
};

// Where the columns of a master_table row are, by name (the sensor pairs follow at run time).
struct Layout
{
    int idObject = -1;
    int time = -1;
    int idTime = -1;
    int packet = -1;
    int base[4] = {-1, -1, -1, -1};
    struct Pair
    {
        qint16 number;
        int value;
        int status;
    };
    std::vector<Pair> pairs;
    bool ready = false;

    void build(const QSqlRecord& rec)
    {
        std::map<int, std::pair<int, int>> found;
        for (int i = 0; i < rec.count(); ++i) {
            const QString name = rec.fieldName(i);
            if (name == QLatin1String("id_object"))
                idObject = i;
            else if (name == QLatin1String("time_unix"))
                time = i;
            else if (name == QLatin1String("id_time"))
                idTime = i;
            else if (name == QLatin1String("source_packet"))
                packet = i;
            else if (name.startsWith(QLatin1String("sens_")) || name.startsWith(QLatin1String("status_"))) {
                const bool value = name.startsWith(QLatin1String("sens_"));
                bool ok = false;
                // The number follows the prefix: "sens_30" cut at 5 and "status_30" cut at 7 both
                // give 30, which brings the two columns into one pair.
                const int n = name.mid(value ? 5 : 7).toInt(&ok);
                if (!ok || n < -32768 || n > 32767)
                    continue;
                // sens_1 to sens_4 have fields of their own in the record and are kept out of the
                // sensor list.
                if (value && n >= 1 && n <= 4) {
                    base[n - 1] = i;
                    continue;
                }
                auto& p = found.emplace(n, std::make_pair(-1, -1)).first->second;
                (value ? p.first : p.second) = i;
            }
        }
        // The map yields the pairs by rising number, whatever the column order. A status without
        // its value column, such as status_2, is left out.
        for (const auto& f : found) {
            if (f.second.first >= 0)
                pairs.push_back({qint16(f.first), f.second.first, f.second.second});
        }
        ready = true;
    }
};

QByteArray toPayload(const QSqlQuery& q, const Layout& l)
{
    RecordMessage msg;
    msg.record.id = q.value(l.idObject).toInt();
    msg.record.time_unix = q.value(l.time).toInt();
    int* base[4] = {&msg.record.sens_1, &msg.record.sens_2, &msg.record.sens_3, &msg.record.sens_4};
    for (int k = 0; k < 4; ++k) {
        if (l.base[k] >= 0)
            *base[k] = q.value(l.base[k]).toInt();
    }
    for (const Layout::Pair& p : l.pairs) {
        const QVariant v = q.value(p.value);
        // A null means that the row has no value for this sensor; it is skipped instead of being
        // sent as 0. The base values above have no such mark, and a null there becomes 0.
        if (v.isNull())
            continue;
        const int status = p.status >= 0 ? q.value(p.status).toInt() : 0;
        // The mask keeps the low byte and the cast restores its sign: -1 becomes 255 and then -1
        // again.
        msg.record.sensors.append(Sensor(255, p.number, v.toFloat(), qint8(status & 0xFF)));
    }
    if (l.packet >= 0)
        msg.packet = q.value(l.packet).toByteArray();
    msg.kind = RecordMessage::KindStored;
    // Replayed records are not new data: never handed on to other platforms.
    msg.flag = 1;
    return msg.encode();
}

} // namespace

ReplayWorker::ReplayWorker(const QString& connectionName, const ReplayRequest& request, int rate, QObject* parent)
    : QThread(parent)
    , sourceConnection(connectionName)
    , req(request)
    , recordsPerSecond(std::max(0, rate))
{
}

// A QThread must not be destroyed while it runs, and run() uses the members, so the stop is waited
// for.
ReplayWorker::~ReplayWorker()
{
    requestStop();
    wait();
}

bool ReplayWorker::togglePause()
{
    QMutexLocker lock(&mutex);
    paused = !paused;
    cond.wakeAll();
    return paused;
}

bool ReplayWorker::isPaused() const
{
    QMutexLocker lock(&mutex);
    return paused;
}

void ReplayWorker::requestStop()
{
    QMutexLocker lock(&mutex);
    stopRequested = true;
    cond.wakeAll();
}

void ReplayWorker::pageSent()
{
    QMutexLocker lock(&mutex);
    ++credits;
    cond.wakeAll();
}

// Blocks while paused or out of credits. A stop wins over both, and a credit is used up only when
// the page may really go out. Starting from 2, at most two pages are unacknowledged.
bool ReplayWorker::waitForTurn()
{
    QMutexLocker lock(&mutex);
    while (!stopRequested && (paused || credits <= 0))
        cond.wait(&mutex);
    if (stopRequested)
        return false;
    --credits;
    return true;
}

bool ReplayWorker::waitMs(qint64 ms)
{
    // The condition also wakes for every page sent: wait out the whole time, or the rate is lost.
    const QDeadlineTimer deadline(std::max<qint64>(ms, 0));
    QMutexLocker lock(&mutex);
    while (!stopRequested && !deadline.hasExpired())
        cond.wait(&mutex, deadline);
    return !stopRequested;
}

void ReplayWorker::run()
{
    // A QSqlDatabase connection may be used only in the thread that made it, so the worker clones
    // one under a unique name.
    const QString name = QStringLiteral("replay_") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, name);
        if (!db.open()) {
            emit failed(db.lastError().text());
        } else {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Each object is read in time order by its own index range and the streams are merged,
            // so every statement is short and no transaction outlives a page.
            const bool prepared = q.prepare(QStringLiteral(
                "SELECT * FROM archive.master_table WHERE id_object = ? AND time_unix >= ? AND time_unix <= ? "
                "AND (time_unix > ? OR (time_unix = ? AND id_time > ?)) ORDER BY time_unix, id_time LIMIT %1")
                                                .arg(RowsPerQuery));
            Layout layout;
            std::vector<Source> sources;
            QList<qint32> seen;
            for (const qint32 id : qAsConst(req.objects)) {
                // An object named twice would otherwise be merged with itself and each of its rows
                // sent twice.
                if (seen.contains(id))
                    continue;
                seen.append(id);
                Source s;
                s.object = id;
                s.lastTime = req.from;
                sources.push_back(s);
            }
            QString error;
            // Reads the next rows of one object from where the last query ended. Comparing time
            // and id together neither repeats nor loses rows that share a second. The values are
            // bound in the order of the question marks.
            auto refill = [&](Source& s) {
                q.addBindValue(s.object);
                q.addBindValue(req.from);
                q.addBindValue(req.to);
                q.addBindValue(s.lastTime);
                q.addBindValue(s.lastTime);
                q.addBindValue(s.lastId);
                if (!q.exec()) {
                    error = q.lastError().text();
                    return false;
                }
                // Even an empty result has its columns, so the first query that succeeds settles
                // the layout for all objects.
                if (!layout.ready)
                    layout.build(q.record());
                int n = 0;
                while (q.next()) {
                    Row r;
                    r.time = q.value(layout.time).toInt();
                    r.idTime = q.value(layout.idTime).toLongLong();
                    r.payload = toPayload(q, layout);
                    s.lastTime = r.time;
                    s.lastId = r.idTime;
                    s.rows.push_back(std::move(r));
                    ++n;
                }
                // Ends the statement before any wait for a turn or for the rate.
                q.finish();
                // 1000 matching rows take three queries: 500, 500 and then 0, which is the first
                // one below the limit.
                s.exhausted = n < RowsPerQuery;
                return true;
            };

            // Reversed on purpose: priority_queue puts the largest on top, and the earliest row is
            // wanted there. It reads front rows, so an index may be in the heap only while its
            // source has rows, and those must not change meanwhile.
            auto later = [&](size_t a, size_t b) {
                const Row& x = sources[a].rows.front();
                const Row& y = sources[b].rows.front();
                return x.time != y.time ? x.time > y.time : x.idTime > y.idTime;
            };
            std::priority_queue<size_t, std::vector<size_t>, decltype(later)> heap(later);
            bool ok = prepared;
            if (!prepared)
                error = q.lastError().text();
            for (size_t i = 0; ok && i < sources.size(); ++i) {
                ok = refill(sources[i]);
                if (ok && !sources[i].rows.empty())
                    heap.push(i);
            }

            QElapsedTimer pace;
            pace.start();
            qint64 paced = 0;
            QList<QByteArray> pageRows;
            auto flush = [&]() {
                if (pageRows.isEmpty())
                    return true;
                const bool wasPaused = isPaused();
                if (!waitForTurn())
                    return false;
                // Time spent paused must not count as time in hand: at 100 records a second, a
                // ten-second pause would let 1000 records out in a burst. The clock and the count
                // start anew together.
                if (wasPaused || isPaused()) {
                    pace.restart();
                    paced = 0;
                }
                emit page(pageRows);
                sent += pageRows.size();
                pageRows.clear();
                return true;
            };
            while (ok && !heap.empty() && !stopRequested) {
                const size_t i = heap.top();
                heap.pop();
                Source& s = sources[i];
                pageRows.append(std::move(s.rows.front().payload));
                s.rows.pop_front();
                // Refilled before the source is compared again; otherwise it would drop out of the
                // merge with rows still in the table.
                if (s.rows.empty() && !s.exhausted)
                    ok = refill(s);
                if (ok && !s.rows.empty())
                    heap.push(i);
                ++paced;
                // With a rate set, a page holds at most a twentieth of a second: 5 records at 100
                // a second, 1 at 5 a second, and never more than PageSize.
                if (pageRows.size() >= PageSize || (recordsPerSecond > 0 && pageRows.size() >= std::max(1, recordsPerSecond / 20))) {
                    if (!flush())
                        break;
                }
                if (recordsPerSecond > 0) {
                    // When the records taken so far should be out, in milliseconds since the clock
                    // started: at 5 a second the third is due at 600. If that is still ahead, the
                    // collected rows are sent first and the thread sleeps for the rest.
                    const qint64 due = paced * 1000 / recordsPerSecond;
                    if (due > pace.elapsed() && !pageRows.isEmpty()) {
                        if (!flush())
                            break;
                    }
                    if (due > pace.elapsed() && !waitMs(due - pace.elapsed()))
                        break;
                }
            }
            // The last page is rarely full. After a stop or a failed query, what is left in it is
            // not sent.
            if (ok && !stopRequested)
                flush();
            if (!ok)
                emit failed(error);
        }
        db.close();
    }
    // Outside the block, because the connection may be removed only once db and q, which use it,
    // are gone.
    QSqlDatabase::removeDatabase(name);
}
