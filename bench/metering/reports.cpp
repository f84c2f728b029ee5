// Metering reports over a year of 30-minute readings (year.sql: 1,000 meters, 17.5 M rows with
// missed, restored and replaced meters; ten feeders of 99): parent and child consumption
// ("Report_7") and tariff consumption ("Report_10") over the year, from request to answer on a
// report thread, beside a plain SELECT of the same rows and columns in the same run.
//   metering report 7: readings covered per second
//   metering report 7 select: rows per second of the plain SELECT
//   metering report 7 ratio: the first over the second (aim: at least 1.0)
//   the same three for report 10, and the peak memory of the process before the plain SELECTs
//   (aim: under 200 MB)
// Arguments: [meters (default 1000)].
//
// The database: a throwaway cluster, as bench/run-with-db.sh bench_metering_reports starts it.

#include "servers/Wattreckon/reports.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/resource.h>

#include <cstdio>

namespace {

QByteArray stream12(const std::function<void(QDataStream&)>& fill)
{
    QByteArray b;
    QDataStream o(&b, QIODevice::WriteOnly);
    o.setVersion(QDataStream::Qt_4_6);
    fill(o);
    return b;
}

// Runs one report on its thread; the answer's size, or -1 when none came.
qint64 runReport(const MeterDbSettings& db, const QByteArray& command, const QByteArray& request)
{
    ReportThread t(command, request, 0, db); // 0: a request of the system itself, every meter
    qint64 size = -1;
    QObject::connect(&t.reports, &Reports::sendData, [&](QByteArray, QByteArray answer, int) { size = answer.size(); });
    t.start();
    t.wait();
    return size;
}

// Rows per second of a plain SELECT read to its end.
double plainSelect(TestDatabase& tdb, const QString& sql, qint64& rows)
{
    QSqlQuery q(tdb.db());
    q.setForwardOnly(true);
    QElapsedTimer t;
    t.start();
    if (!q.exec(sql)) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        return 0;
    }
    rows = 0;
    double sink = 0;
    while (q.next()) {
        sink += q.value(1).toDouble();
        ++rows;
    }
    if (sink < 0)
        std::printf("-");
    return double(rows) / (double(t.elapsed()) / 1000.0);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int meters = argc > 1 ? qMax(20, QByteArray(argv[1]).toInt()) : 1000;
    if (!TestDatabase::available()) {
        std::fprintf(stderr, "bench_metering_reports: no database (run through bench/run-with-db.sh)\n");
        return 1;
    }
    TestDatabase tdb(QStringLiteral("year"));
    QFile script(QStringLiteral(TESSIL_SOURCE_DIR "/bench/metering/year.sql"));
    if (!script.open(QIODevice::ReadOnly))
        return 1;
    QElapsedTimer fill;
    fill.start();
    QSqlQuery q(tdb.db());
    if (!q.exec(QString::fromUtf8(script.readAll()).replace(QStringLiteral("METERS"), QString::number(meters)))) {
        std::fprintf(stderr, "year.sql: %s\n", qPrintable(q.lastError().text()));
        return 1;
    }
    const qint64 total = tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.main_arch")).toLongLong();
    std::fprintf(stderr, "filled %lld readings in %.0f s\n", total, fill.elapsed() / 1000.0);

    MeterDbSettings db;
    db.type = QStringLiteral("postgres");
    db.host = TestDatabase::host();
    db.port = TestDatabase::port();
    db.login = TestDatabase::user();
    db.baseName = tdb.name();

    const qint32 from = qint32(QDateTime(QDate(2014, 1, 1), QTime(0, 0)).toSecsSinceEpoch());
    const qint32 to = qint32(QDateTime(QDate(2014, 12, 31), QTime(23, 30)).toSecsSinceEpoch());
    QList<int> feeders, all;
    QMultiMap<int, int> children;
    for (int m = 0; m < meters; ++m) {
        all << 900000 + m;
        if (m < 10)
            feeders << 900000 + m;
        else
            children.insert((m - 10) % 10, 900000 + m);
    }
    const QByteArray request7 = stream12([&](QDataStream& o) {
        o << feeders << static_cast<const QMap<int, int>&>(children) << from << to;
    });
    QMap<int, QString> titles{{0, QString::fromUtf8("Суммарно")}, {1, QString::fromUtf8("Тариф 1")},
                              {2, QString::fromUtf8("Тариф 2")}};
    const QByteArray request10 = stream12([&](QDataStream& o) { o << all << titles << from << to << true << qint32(2); });

    QElapsedTimer t;
    t.start();
    const qint64 answer7 = runReport(db, "Report_7", request7);
    const double rate7 = double(total) / (double(qMax<qint64>(1, t.elapsed())) / 1000.0);
    t.restart();
    const qint64 answer10 = runReport(db, "Report_10", request10);
    const double rate10 = double(total) / (double(qMax<qint64>(1, t.elapsed())) / 1000.0);
    if (answer7 < 0 || answer10 < 0) {
        std::fprintf(stderr, "a report did not answer\n");
        return 1;
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const long peak = ru.ru_maxrss;

    const QString window = QStringLiteral("FROM archive.main_arch WHERE id_object >= 900000 AND datetime_data >= '2014-01-01 00:00:00' "
                                          "AND datetime_data <= '2014-12-31 23:30:00'");
    qint64 rows7 = 0, rows10 = 0;
    const double select7 = plainSelect(tdb, QStringLiteral("SELECT id_object, pwr, status, restored, datetime_data ") + window, rows7);
    const double select10 = plainSelect(tdb, QStringLiteral("SELECT id_object, pwr, pwr1, pwr2, status, restored ") + window, rows10);

    std::printf("metering report 7: %.0f readings/s\n", rate7);
    std::printf("metering report 7 select: %.0f rows/s\n", select7);
    std::printf("metering report 7 ratio: %.3f\n", select7 > 0 ? rate7 / select7 : 0.0);
    std::printf("metering report 10: %.0f readings/s\n", rate10);
    std::printf("metering report 10 select: %.0f rows/s\n", select10);
    std::printf("metering report 10 ratio: %.3f\n", select10 > 0 ? rate10 / select10 : 0.0);
    std::printf("metering reports peak memory: %ld KiB\n", peak);
    return 0;
}
