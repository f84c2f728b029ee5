// Rows per second of report 2 (mileage, one interval a day), report 13 (parking, stops of 5
// minutes, motion detail of an hour) and report 9 (fuel level curve and events) from request to
// answer over a generated month of 10 s records, beside a plain SELECT of the same rows and
// columns in the same run; then four report-13 jobs at once against one job
// over the same objects; the route data of every object as one-object tasks queued at once on the
// thread pool beside plain SELECT tasks of the same rows, and the peak memory of the process.
// Every time is the median of three runs (each plain SELECT and its report taken in turn), and
// every ratio is taken between medians of the same run of the program.
// Then the month of fuel: report 9 once over the first 50 objects (a 4 L step every hour, so
// some 720 events each over a month).
// Arguments: [objects (default 100)] [days (default 30)] [runs (default 3)] ["fuel": the month of
// fuel alone].
//
// The database: a throwaway cluster, as bench/run-with-db.sh bench_reports starts it.

#include "servers/ReckonServer/report.h"
#include "servers/Rushfeed/runreport.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QUuid>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int T0 = 1700006400; // a midnight

QByteArray stream11(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream o(&b, QIODevice::WriteOnly);
    o.setVersion(QDataStream::Qt_4_5);
    fill(o);
    return b;
}

DateList days(int n)
{
    DateList d;
    for (int i = 0; i < n; ++i) {
        d.starts << T0 + 86400 * i;
        d.ends << T0 + 86400 * (i + 1);
    }
    return d;
}

QByteArray request13(const QList<int>& objects, int nDays)
{
    const DateList d = days(nDays);
    return stream11([&](QDataStream& o) {
        // Stops of 5 minutes and more, motion merged up to an hour: a month of 100 objects then
        // fits one answer (without them it is 37 bytes a row, far past the frame limit).
        o << qint32(T0) << qint32(T0 + 86400 * nDays) << objects << d.starts << d.ends << qint32(300) << qint32(3600) << true << true
          << true << true;
    });
}

QByteArray request2(const QList<int>& objects, int nDays)
{
    const DateList d = days(nDays);
    return stream11([&](QDataStream& o) {
        o << qint32(T0) << qint32(T0 + 86400 * nDays) << objects << d.starts << d.ends << qint32(5) << qint32(5) << true << true << true;
    });
}

QByteArray request9(const QList<int>& objects, int nDays)
{
    const DateList d = days(nDays);
    return stream11([&](QDataStream& o) {
        o << qint32(T0) << qint32(T0 + 86400 * nDays) << objects << d.starts << d.ends << qint32(20) << qint32(20) << false;
    });
}

// One job from request to answer on its own thread; returns the answer's size.
qint64 runJob(const QSqlDatabase& source, const QByteArray& command, const QByteArray& request)
{
    qint64 size = -1;
    QThread* t = QThread::create([&] {
        Report job(command, request, 0);
        QObject::connect(&job, &Report::sendData, [&](QByteArray c, QByteArray d, QColor, int) {
            if (c == command)
                size = d.size();
        });
        job.openDataBase(source);
        job.run();
    });
    t->start();
    t->wait();
    delete t;
    return size;
}

// The plain SELECT of the rows and columns a report reads, every value read once.
qint64 plainSelect(const QSqlDatabase& db, const QList<int>& objects, int nDays, bool withFuel)
{
    qint64 rows = 0;
    for (int id : objects) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT \"time_unix\", \"sens_1\" AS \"X\", \"sens_2\" AS \"Y\", \"sens_3\" AS \"Speed\", \"sens_4\" AS \"Course\", "
                                 "\"sens_13\" AS \"Sat\", \"type\", \"sens_145\"%1 FROM archive.master_table WHERE time_unix >= ? "
                                 "AND time_unix < ? AND id_object = ? AND \"sens_1\" > 0 AND \"sens_2\" > 0 ORDER BY \"time_unix\" ASC")
                      .arg(withFuel ? QStringLiteral(", \"sens_150\" AS fuellevel") : QString()));
        q.addBindValue(T0);
        q.addBindValue(T0 + 86400 * nDays);
        q.addBindValue(id);
        if (!q.exec()) {
            fprintf(stderr, "plain select: %s\n", qPrintable(q.lastError().text()));
            return -1;
        }
        const int cols = withFuel ? 9 : 8;
        double sink = 0;
        while (q.next()) {
            for (int c = 0; c < cols; ++c)
                sink += q.value(c).toDouble();
            ++rows;
        }
        if (sink == -1)
            fprintf(stderr, "-");
    }
    return rows;
}

// The rows and columns of report 9's level curve, read forward only on one thread.
qint64 plainFuelSelect(const QSqlDatabase& db, const QList<int>& objects, int nDays)
{
    qint64 rows = 0;
    for (int id : objects) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT time_unix, sens_1 AS \"X\", sens_2 AS \"Y\", sens_145, sens_150 FROM archive.master_table "
                                 "WHERE time_unix >= ? AND time_unix < ? AND id_object = ? AND sens_150 IS NOT NULL AND status_150 = 0 "
                                 "AND sens_1 > 0 AND sens_2 > 0 ORDER BY time_unix ASC"));
        q.addBindValue(T0);
        q.addBindValue(T0 + 86400 * nDays);
        q.addBindValue(id);
        if (!q.exec()) {
            fprintf(stderr, "plain fuel select: %s\n", qPrintable(q.lastError().text()));
            return -1;
        }
        double sink = 0;
        while (q.next()) {
            for (int c = 0; c < 5; ++c)
                sink += q.value(c).toDouble();
            ++rows;
        }
        if (sink == -1)
            fprintf(stderr, "-");
    }
    return rows;
}

// The route data rows of one object read as a pool task reads them: its own connection opened
// on the pool thread, every value of the statement read once.
class PlainRouteTask : public QRunnable
{
public:
    PlainRouteTask(const QSqlDatabase& db, int id, int nDays, std::atomic<qint64>* rows)
        : source(db), id(id), nDays(nDays), rows(rows)
    {
    }
    void run() override
    {
        const QString name = QStringLiteral("plain_route_%1").arg(QUuid::createUuid().toString());
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(source, name);
            if (db.open()) {
                QSqlQuery q(db);
                q.setForwardOnly(true);
                q.prepare(QStringLiteral("SELECT \"time_unix\", \"sens_1\" AS \"X\", NULL::smallint AS \"status_1\", \"sens_2\" AS \"Y\", "
                                         "NULL::smallint AS \"status_2\", \"sens_3\" AS \"Speed\", NULL::smallint AS \"status_3\", "
                                         "\"sens_4\" AS \"Course\", NULL::smallint AS \"status_4\", \"sens_13\" AS \"Sat\", \"status_13\", "
                                         "\"sens_145\", \"status_145\", \"sens_150\", \"status_150\" FROM archive.master_table "
                                         "WHERE \"id_object\" = ? AND \"time_unix\" >= ? AND \"time_unix\" < ? ORDER BY \"time_unix\""));
                q.addBindValue(id);
                q.addBindValue(T0);
                q.addBindValue(T0 + 86400 * nDays);
                qint64 n = 0;
                double sink = 0;
                if (q.exec()) {
                    while (q.next()) {
                        for (int c = 0; c < 15; ++c)
                            sink += q.value(c).toDouble();
                        ++n;
                    }
                }
                if (sink == -1)
                    fprintf(stderr, "-");
                *rows += n;
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    QSqlDatabase source;
    int id;
    int nDays;
    std::atomic<qint64>* rows;
};

double seconds(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

int runs = 3;

// The median time of the runs of one measurement.
double medianSeconds(const std::function<void()>& measure)
{
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        measure();
        times.push_back(seconds(t));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int objects = argc > 1 ? atoi(argv[1]) : 100;
    const int nDays = argc > 2 ? atoi(argv[2]) : 30;
    runs = qMax(1, argc > 3 ? atoi(argv[3]) : 3);
    const bool fuelOnly = argc > 4 && QByteArray(argv[4]) == "fuel";
    if (!TestDatabase::available()) {
        fprintf(stderr, "bench_reports: no database; run it as bench/run-with-db.sh bench_reports\n");
        return 1;
    }
    TestDatabase tdb(QStringLiteral("bench"));
    if (!tdb.isOpen()) {
        fprintf(stderr, "bench_reports: %s\n", qPrintable(tdb.error()));
        return 1;
    }
    QFile script(QStringLiteral(TESSIL_SOURCE_DIR "/bench/reports/generate.sql"));
    if (!script.open(QIODevice::ReadOnly))
        return 1;
    QString sql = QString::fromUtf8(script.readAll());
    sql.replace(QStringLiteral(":objects"), QString::number(objects))
        .replace(QStringLiteral(":t0"), QString::number(T0))
        .replace(QStringLiteral(":rows_per_object"), QString::number(nDays * 8640));
    QElapsedTimer gen;
    gen.start();
    for (const QString& st : sql.split(QStringLiteral(";\n"), Qt::SkipEmptyParts)) {
        QString body;
        for (const QString& line : st.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                body += line + QLatin1Char('\n');
        if (!body.trimmed().isEmpty() && !tdb.exec(body))
            return 1;
    }
    const qint64 total = tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.master_table")).toLongLong();
    fprintf(stderr, "generated %lld rows in %.1f s\n", (long long)total, seconds(gen));

    QList<int> ids;
    for (int i = 1; i <= objects; ++i)
        ids << i;
    QSqlDatabase db = tdb.db();

    // The month of fuel: one run, the case is minutes long.
    {
        // Under the server's own answer limit: the answer must arrive whole.
        const QList<int> fleet = ids.mid(0, 50);
        QElapsedTimer t;
        t.start();
        const qint64 size = runJob(db, "Report_9", request9(fleet, nDays));
        const double tFuel = seconds(t);
        if (size < 0) {
            fprintf(stderr, "bench_reports: the month of fuel gave no answer\n");
            return 1;
        }
        printf("month of fuel, %d vehicles x %d days: %.1f s\n", int(fleet.size()), nDays, tFuel);
        printf("month of fuel answer: %lld bytes\n", (long long)size);
        if (fuelOnly)
            return 0;
    }

    // Report 13 and its plain SELECT, then report 2 and its own.
    qint64 plain13 = 0, size13 = 0, plain2 = 0, size2 = 0;
    const double tPlain13 = medianSeconds([&] { plain13 = plainSelect(db, ids, nDays, false); });
    const double tReport13 = medianSeconds([&] { size13 = runJob(db, "Report_13", request13(ids, nDays)); });
    const double tPlain2 = medianSeconds([&] { plain2 = plainSelect(db, ids, nDays, true); });
    const double tReport2 = medianSeconds([&] { size2 = runJob(db, "Report_2", request2(ids, nDays)); });
    if (size13 < 0 || size2 < 0 || plain13 != total) {
        fprintf(stderr, "bench_reports: a report gave no answer (%lld, %lld) or rows differ (%lld of %lld)\n", (long long)size13,
                (long long)size2, (long long)plain13, (long long)total);
        return 1;
    }
    printf("runs: %d, medians\n", runs);
    printf("plain select rows: %.0f rows/s\n", plain13 / tPlain13);
    printf("report 13: %.0f rows/s\n", total / tReport13);
    printf("report 13 ratio: %.2f\n", tPlain13 / tReport13);
    printf("report 13 answer: %lld bytes\n", (long long)size13);
    printf("plain select rows with fuel: %.0f rows/s\n", plain2 / tPlain2);
    printf("report 2: %.0f rows/s\n", total / tReport2);
    printf("report 2 ratio: %.2f\n", tPlain2 / tReport2);

    // Report 9 (level curve, fillings and discharges of the stored functions) on one report
    // thread beside a plain SELECT of the curve's rows, under the server's answer limit.
    qint64 plain9 = 0, size9 = 0;
    const double tPlain9 = medianSeconds([&] { plain9 = plainFuelSelect(db, ids, nDays); });
    const double tReport9 = medianSeconds([&] { size9 = runJob(db, "Report_9", request9(ids, nDays)); });
    if (size9 < 0 || plain9 <= 0) {
        fprintf(stderr, "bench_reports: report 9 gave no answer (%lld) or the plain select no rows (%lld)\n", (long long)size9,
                (long long)plain9);
        return 1;
    }
    printf("plain select fuel rows: %.0f rows/s\n", plain9 / tPlain9);
    printf("report 9: %.0f rows/s\n", plain9 / tReport9);
    printf("report 9 ratio: %.2f\n", tPlain9 / tReport9);
    printf("report 9 answer: %lld bytes\n", (long long)size9);

    // Four report-13 jobs at once, each over a quarter of the objects, against the one job above.
    std::atomic<int> answered{0};
    const double tFour = medianSeconds([&] {
        QList<QThread*> threads;
        for (int q = 0; q < 4; ++q) {
            QList<int> part;
            for (int i = q; i < ids.size(); i += 4)
                part << ids[i];
            const QByteArray req = request13(part, nDays);
            threads << QThread::create([&answered, db, req] {
                if (runJob(db, "Report_13", req) >= 0)
                    ++answered;
            });
        }
        for (QThread* th : threads)
            th->start();
        for (QThread* th : threads) {
            th->wait();
            delete th;
        }
    });
    printf("four reports at once: %.0f rows/s\n", total / tFour);
    printf("four reports at once ratio: %.2f\n", tReport13 / tFour);

    // Route data: one one-object "Get_routes" task per object queued at once on the pool, beside
    // plain SELECT tasks of the same rows and columns queued the same way.
    QThreadPool* pool = QThreadPool::globalInstance();
    std::atomic<qint64> plainRouteRows{0};
    const double tPlainRoutes = medianSeconds([&] {
        plainRouteRows = 0;
        for (int id : ids)
            pool->start(new PlainRouteTask(db, id, nDays, &plainRouteRows));
        pool->waitForDone();
    });
    std::atomic<int> routeAnswers{0};
    std::atomic<qint64> routeBytes{0};
    const double tRoutes = medianSeconds([&] {
        routeAnswers = 0;
        routeBytes = 0;
        QList<RunReport*> tasks;
        for (int id : ids) {
            auto* task = new RunReport(unsigned(T0), unsigned(T0 + 86400 * nDays), {id}, db, 0);
            QObject::connect(task, &RunReport::SendDataSignal, task, [&](bool stopped, QByteArray data, int) {
                if (!stopped && data.size() > RunReport::emptyAnswer().size())
                    ++routeAnswers;
                routeBytes += data.size();
            }, Qt::DirectConnection);
            tasks << task;
        }
        for (RunReport* task : tasks)
            pool->start(task);
        pool->waitForDone();
    });
    printf("plain route select rows: %.0f rows/s\n", plainRouteRows / tPlainRoutes);
    printf("route data: %.0f rows/s\n", total / tRoutes);
    printf("route data ratio: %.2f\n", tPlainRoutes / tRoutes);
    printf("route data answers: %d of %d, %lld bytes\n", routeAnswers.load(), int(ids.size()), (long long)routeBytes.load());

    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    printf("peak memory: %ld KiB\n", ru.ru_maxrss);
    return answered == 4 * runs && routeAnswers == ids.size() ? 0 : 1;
}
