// Rows per second that the Archive program stores from records with 16 sensors fed over the bus
// as fast as it takes them, with its write-ahead log on and off, beside a raw COPY of the same
// rows into the same table by psql in the same run; then the records lost when the program is
// killed (SIGKILL) under load: of those sent before its last sync of the log, and of those after.
// Between them: a black box's dump of records the archive holds already (each looked up in the
// table), beside the same records stored live, and a dump of 10,000 records of one second of one
// object (a device whose clock stands still; BENCH_ARCHIVE_ONE_SECOND sets the count), stored
// and then sent again.
// Arguments: [records (default 300000)] [worker counts, comma-separated (default 1,4)].
//
// The database: the test cluster of scripts/test when its TESSIL_TEST_* variables are set,
// otherwise a private cluster started here (and removed afterwards) with scripts/lib/pg.sh.
// With BENCH_ARCHIVE_LOG set to a folder, the Archive program logs there and the time the feed
// took is printed on stderr.

#include "bus/busframe.h"
#include "bus/tconnector.h"
#include "common/recordmessage.h"
#include "servers/Archive/archivecopy.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int T0 = 1700000000;
constexpr int kObjects = 1000;

void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (ms > 0)
            QThread::usleep(200);
    } while (t.elapsed() < ms);
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        pump(5);
    }
    return true;
}

RecordMessage makeRecord(int i)
{
    RecordMessage m;
    m.record.id = i % kObjects;
    m.record.time_unix = T0 + i / kObjects;
    m.record.sens_1 = 375000000 + i % 100000;
    m.record.sens_2 = 551000000 - i % 77777;
    m.record.sens_3 = i % 120;
    m.record.sens_4 = i % 360;
    for (int n = 0; n < 16; ++n)
        m.record.sensors.append(Sensor(255, qint16(10 + n), float((i * 7 + n * 13) % 1000) / 8.0f, qint8(n & 1)));
    m.packet = QByteArray(40, char('A' + i % 26));
    m.kind = 'r';
    return m;
}

struct Cluster
{
    QString dir;
    bool own = false;

    bool start(QString* error)
    {
        if (TestDatabase::available())
            return true;
        dir = QDir::tempPath() + QStringLiteral("/bench-archive-%1").arg(QCoreApplication::applicationPid());
        const QString script = QStringLiteral(
            ". '" TESSIL_SOURCE_DIR "/scripts/lib/pg.sh'; pg_prepare_user; mkdir -p '%1'; chmod 755 '%1'; "
            "pg_init '%1/data' || exit 1; "
            "pg_start_free '%1/data' '%1/sock' '%1/postgres.log' fsync=off synchronous_commit=off "
            "full_page_writes=off >&2 || exit 1; PORT=$PG_PORT; "
            "pg_load_schema \"$PORT\" tessil_template >/dev/null || exit 1; echo \"$PORT\"")
                                   .arg(dir);
        QProcess p;
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), script});
        if (!p.waitForFinished(180000) || p.exitCode() != 0) {
            *error = QString::fromLocal8Bit(p.readAllStandardError());
            return false;
        }
        own = true;
        const QByteArray port = p.readAllStandardOutput().trimmed().split('\n').last();
        qputenv("TESSIL_TEST_PGHOST", "127.0.0.1");
        qputenv("TESSIL_TEST_PGPORT", port);
        qputenv("TESSIL_TEST_PGUSER", "postgres");
        qputenv("TESSIL_TEST_TEMPLATE", "tessil_template");
        return true;
    }

    ~Cluster()
    {
        if (!own)
            return;
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral("-c"),
                                                   QStringLiteral(". '" TESSIL_SOURCE_DIR "/scripts/lib/pg.sh'; "
                                                                  "pg_stop '%1/data'; rm -rf '%1'")
                                                       .arg(dir)});
    }
};

qint64 rowCount(QSqlDatabase db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT count(*) FROM archive.master_table")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

// The counter named line in an "About" text, -1 when missing.
qint64 aboutCounter(const QByteArray& text, const QString& line)
{
    const QRegularExpression re(QRegularExpression::escape(line) + QStringLiteral(": (\\d+)"));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(text));
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

struct KillResult
{
    qint64 synced = -1;       // records on disk at the last "About" before the kill
    qint64 lostSynced = -1;   // of those, not stored after the next start
    qint64 lostLater = -1;    // of those sent after it, not stored
    qint64 duplicates = -1;
};

// Feeds the Archive program and returns rows per second, from the first frame to the last row.
// With kill set, the program is killed halfway through the feed instead, started again, and what
// it lost is counted.
double runArchive(TestDatabase& tdb, const std::vector<QByteArray>& payloads, int workers, bool wal, QString* error,
                  KillResult* kill = nullptr, qint64 expectRows = -1)
{
    QTemporaryDir dir;
    static int run = 0;
    const QString prefix = QStringLiteral("b%1_%2_").arg(QCoreApplication::applicationPid()).arg(++run);
    const QString archiveName = prefix + QStringLiteral("DOvariro1");
    auto* admin = new TConnector;
    admin->setTickInterval(20);
    admin->SetServerName(prefix + QStringLiteral("Admin"));
    auto* device = new TConnector;
    device->setTickInterval(20);
    device->setPeerQueueLimit(1 << 30);
    device->addOutServerName(archiveName);
    device->SetServerName(prefix + QStringLiteral("Device"));

    const QString ini = dir.filePath(QStringLiteral("Archive.ini"));
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/ServerName"), archiveName);
        s.setValue(QStringLiteral("Base/AdminServerName"), prefix + QStringLiteral("Admin"));
        s.setValue(QStringLiteral("Base/Connections"), QString());
        s.setValue(QStringLiteral("Base/Log"), qEnvironmentVariableIsSet("BENCH_ARCHIVE_LOG") ? 1 : 0);
        s.setValue(QStringLiteral("Base/LogName"), qEnvironmentVariableIsSet("BENCH_ARCHIVE_LOG") ? qEnvironmentVariable("BENCH_ARCHIVE_LOG") : dir.filePath(QStringLiteral("logs")));
        s.setValue(QStringLiteral("Base/BusTickInterval"), 20);
        s.setValue(QStringLiteral("Main/DBConnectionsCount"), workers);
        s.setValue(QStringLiteral("Main/WriteAheadLog"), wal);
        tdb.writeBaseKeys(s);
    }
    QByteArray about;
    QObject::connect(admin, &TConnector::NewAction,
                     [&](QByteArray& command, QByteArray& second, QByteArray&, QColor&, int, TMyLocalSocket*) {
                         if (command == "About")
                             about = second;
                     });
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
    double rate = 0;
    auto linked = [&] {
        for (const TMyLocalSocket* s : device->outConnections) {
            if (s->state() == QLocalSocket::ConnectedState)
                return true;
        }
        return false;
    };
    // Asks "About" and waits for the answer.
    auto askAbout = [&] {
        about.clear();
        device->SetCommand(archiveName, QByteArrayLiteral("About"), QByteArray(), 0);
        return waitFor([&] { return !about.isEmpty(); }, 20000);
    };
    const QString journal = QStringLiteral(TESSIL_BIN_DIR "/Journal_") + archiveName;
    if (!proc.waitForStarted(5000) || !waitFor(linked, 20000)) {
        *error = QStringLiteral("Archive did not start or link");
    } else {
        TMyLocalSocket* link = device->outConnections.first();
        const qint64 total = qint64(payloads.size());
        QElapsedTimer t;
        t.start();
        for (size_t i = 0; i < payloads.size(); ++i) {
            device->SetOutDataAll(BusDataRecord, payloads[i]);
            // Keep a few megabytes in flight: as fast as the program takes them.
            if (i % 512 == 511) {
                while (link->bytesToWrite() > 8 * 1024 * 1024)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                QCoreApplication::processEvents();
            }
            if (kill && i == payloads.size() / 2) {
                // Under load: what is on disk now, then the kill while records keep coming.
                if (!askAbout()) {
                    *error = QStringLiteral("no About answer");
                    break;
                }
                kill->synced = aboutCounter(about, QString::fromUtf8("Из них на диске"));
                for (size_t j = i + 1; j < std::min(payloads.size(), i + 2000); ++j)
                    device->SetOutDataAll(BusDataRecord, payloads[j]);
                QCoreApplication::processEvents();
                proc.kill();
                proc.waitForFinished(5000);
                pump(50);
                proc.start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
                if (!proc.waitForStarted(5000) || !waitFor(linked, 20000)) {
                    *error = QStringLiteral("Archive did not start again");
                    break;
                }
                // What was taken is written; then nothing waits.
                waitFor([&] { return askAbout() && aboutCounter(about, QString::fromUtf8("Ожидают записи")) == 0; }, 600000);
                QSqlQuery q(tdb.db());
                q.prepare(QStringLiteral("SELECT count(DISTINCT (id_object, time_unix)) FILTER (WHERE (time_unix - ?) * ? + id_object < ?), "
                                         "count(DISTINCT (id_object, time_unix)) FILTER (WHERE (time_unix - ?) * ? + id_object >= ?), "
                                         "count(*) - count(DISTINCT (id_object, time_unix)) FROM archive.master_table"));
                for (const qint64 v : {qint64(T0), qint64(kObjects), kill->synced, qint64(T0), qint64(kObjects), kill->synced})
                    q.addBindValue(v);
                if (q.exec() && q.next()) {
                    kill->lostSynced = kill->synced - q.value(0).toLongLong();
                    kill->lostLater = qint64(std::min(payloads.size(), i + 2000)) - kill->synced - q.value(1).toLongLong();
                    kill->duplicates = q.value(2).toLongLong();
                } else {
                    *error = q.lastError().text();
                }
                break;
            }
        }
        if (kill) {
            device->SetCommand(archiveName, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
            waitFor([&] { return proc.state() == QProcess::NotRunning; }, 20000);
            if (proc.state() != QProcess::NotRunning) {
                proc.kill();
                proc.waitForFinished(5000);
            }
            QDir(journal).removeRecursively();
            delete device;
            delete admin;
            return error->isEmpty() ? 1 : 0;
        }
        waitFor([&] { return link->bytesToWrite() == 0; }, 600000);
        const qint64 fedMs = t.elapsed();
        if (qEnvironmentVariableIsSet("BENCH_ARCHIVE_LOG"))
            std::fprintf(stderr, "fed in %lld ms, %lld rows stored then\n", fedMs, rowCount(tdb.db()));
        const qint64 rows = expectRows < 0 ? total : expectRows;
        if (!waitFor([&] { return rowCount(tdb.db()) >= rows; }, 600000))
            *error = QStringLiteral("not every row arrived");
        else
            rate = double(total) * 1000.0 / double(t.elapsed());
        device->SetCommand(archiveName, QByteArrayLiteral("QuitSignal"), QByteArrayLiteral("QuitSignal"), -1);
        waitFor([&] { return proc.state() == QProcess::NotRunning; }, 20000);
    }
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(5000);
    }
    QDir(journal).removeRecursively();
    delete device;
    delete admin;
    return rate;
}

// The records as a black box's dump ('a'), each looked up in the table, then one new live record
// of an object of its own: once its row is there (one worker, one queue) every record before it
// has been dealt with.
std::vector<QByteArray> asDump(const std::vector<RecordMessage>& records, int markerTime)
{
    std::vector<QByteArray> out;
    out.reserve(records.size() + 1);
    for (RecordMessage m : records) {
        m.kind = 'a';
        out.push_back(m.encode());
    }
    RecordMessage marker;
    marker.record.id = kObjects + 1;
    marker.record.time_unix = markerTime;
    marker.kind = 'r';
    out.push_back(marker.encode());
    return out;
}

// A device whose clock stands still: n records of one object at one second and position, each
// with readings of its own.
std::vector<RecordMessage> oneSecond(int n)
{
    std::vector<RecordMessage> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        RecordMessage m = makeRecord(0);
        m.record.id = kObjects + 2;
        m.record.time_unix = T0 - 100;
        m.record.sensors[0].value = float(i);
        m.packet = "#B#" + QByteArray::number(i);
        out.push_back(m);
    }
    return out;
}

double runCopy(TestDatabase& tdb, const std::vector<RecordMessage>& records, QString* error)
{
    std::vector<ArchiveItem> items(records.size());
    std::vector<const ArchiveItem*> ptrs;
    for (size_t i = 0; i < records.size(); ++i) {
        items[i].rec = records[i].record;
        items[i].packet = records[i].packet;
        items[i].type = 'r';
        ptrs.push_back(&items[i]);
    }
    const QVector<qint16> numbers = ArchiveCopyBatch::sensorNumbers(ptrs);
    ArchiveCopyBatch batch(numbers);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("rows.copy"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) {
            *error = f.errorString();
            return 0;
        }
        QByteArray chunk;
        for (const ArchiveItem& it : items) {
            batch.appendRow(chunk, it);
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
    }
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther);
    QByteArray columns = ArchiveCopyBatch::statement(numbers);
    columns = columns.mid(columns.indexOf('('));
    columns = columns.left(columns.indexOf(')') + 1);
    QProcess psql;
    psql.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer t;
    t.start();
    psql.start(QStringLiteral("psql"), {QStringLiteral("-h"), TestDatabase::host(), QStringLiteral("-p"),
                                        QString::number(TestDatabase::port()), QStringLiteral("-U"), TestDatabase::user(),
                                        QStringLiteral("-d"), tdb.name(), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                        QStringLiteral("-q"), QStringLiteral("-c"),
                                        QStringLiteral("\\copy archive.master_table ") + QString::fromLatin1(columns)
                                            + QStringLiteral(" FROM '") + file + QStringLiteral("'")});
    if (!psql.waitForFinished(600000) || psql.exitCode() != 0) {
        *error = QStringLiteral("psql failed");
        return 0;
    }
    const qint64 ms = t.elapsed();
    if (rowCount(tdb.db()) != qint64(records.size())) {
        *error = QStringLiteral("psql stored %1 rows").arg(rowCount(tdb.db()));
        return 0;
    }
    return double(records.size()) * 1000.0 / double(std::max<qint64>(1, ms));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int total = args.size() > 1 ? qMax(1000, args.at(1).toInt()) : 300000;
    QList<int> workerCounts{1, 4};
    if (args.size() > 2) {
        workerCounts.clear();
        for (const QString& w : args.at(2).split(QLatin1Char(','), Qt::SkipEmptyParts))
            workerCounts << qBound(1, w.toInt(), 64);
    }

    Cluster cluster;
    QString error;
    if (!cluster.start(&error)) {
        std::fprintf(stderr, "bench_archive: no database: %s\n", qPrintable(error));
        return 1;
    }
    TestDatabase tdb(QStringLiteral("bench"));
    if (!tdb.isOpen()) {
        std::fprintf(stderr, "bench_archive: %s\n", qPrintable(tdb.error()));
        return 1;
    }
    // Sensor columns exist for both runs alike.
    for (int n = 10; n < 26; ++n)
        tdb.exec(QStringLiteral("ALTER TABLE archive.master_table ADD COLUMN IF NOT EXISTS sens_%1 real, "
                                "ADD COLUMN IF NOT EXISTS status_%1 smallint")
                     .arg(n));

    std::vector<RecordMessage> records;
    std::vector<QByteArray> payloads;
    records.reserve(size_t(total));
    payloads.reserve(size_t(total));
    for (int i = 0; i < total; ++i) {
        records.push_back(makeRecord(i));
        payloads.push_back(records.back().encode());
    }

    auto copyOnce = [&]() {
        tdb.exec(QStringLiteral("TRUNCATE archive.master_table"));
        tdb.exec(QStringLiteral("VACUUM ANALYZE archive.master_table"));
        return runCopy(tdb, records, &error);
    };
    // The baseline runs before and after the Archive runs; the better one counts, so a busy
    // machine makes the ratio smaller, not larger.
    const double copyBefore = copyOnce();
    if (copyBefore <= 0) {
        std::fprintf(stderr, "bench_archive: COPY baseline failed: %s\n", qPrintable(error));
        return 1;
    }

    int status = 0;
    struct Rate
    {
        int workers;
        double on;
        double off;
    };
    QList<Rate> rates;
    for (const int workers : qAsConst(workerCounts)) {
        Rate r{workers, 0, 0};
        // Log off, then on, each on an empty table.
        for (const bool wal : {false, true}) {
            tdb.exec(QStringLiteral("TRUNCATE archive.master_table"));
            tdb.exec(QStringLiteral("VACUUM ANALYZE archive.master_table"));
            error.clear();
            const double rate = runArchive(tdb, payloads, workers, wal, &error);
            if (rate <= 0) {
                std::fprintf(stderr, "bench_archive: Archive with %d workers, log %s, failed: %s\n", workers,
                             wal ? "on" : "off", qPrintable(error));
                status = 1;
            }
            (wal ? r.on : r.off) = rate;
        }
        rates.append(r);
    }
    // A dump of records the archive holds already: each is looked up in the table and none added.
    // Beside it, the same records stored live on an empty table in the same run.
    double dumpRate = 0;
    double dumpBaseline = 0;
    {
        tdb.exec(QStringLiteral("TRUNCATE archive.master_table"));
        tdb.exec(QStringLiteral("VACUUM ANALYZE archive.master_table"));
        error.clear();
        dumpBaseline = runArchive(tdb, payloads, 1, true, &error);
        const qint64 stored = rowCount(tdb.db());
        dumpRate = runArchive(tdb, asDump(records, T0 + 1), 1, true, &error, nullptr, stored + 1);
        if (dumpBaseline <= 0 || dumpRate <= 0 || rowCount(tdb.db()) != stored + 1) {
            std::fprintf(stderr, "bench_archive: dump of stored records failed: %s (%lld rows of %lld)\n",
                         qPrintable(error), rowCount(tdb.db()), stored + 1);
            status = 1;
        }
    }
    // A device whose clock stands still, read from its black box: 10,000 records of one second
    // (BENCH_ARCHIVE_ONE_SECOND) stored, then the same dump again, all of it held.
    double stillFirst = 0;
    double stillAgain = 0;
    const int stillCount = qEnvironmentVariableIntValue("BENCH_ARCHIVE_ONE_SECOND") > 0
        ? qEnvironmentVariableIntValue("BENCH_ARCHIVE_ONE_SECOND")
        : 10000;
    {
        const int n = stillCount;
        const std::vector<RecordMessage> still = oneSecond(n);
        tdb.exec(QStringLiteral("TRUNCATE archive.master_table"));
        error.clear();
        stillFirst = runArchive(tdb, asDump(still, T0 + 2), 1, true, &error, nullptr, n + 1);
        stillAgain = runArchive(tdb, asDump(still, T0 + 3), 1, true, &error, nullptr, n + 2);
        if (stillFirst <= 0 || stillAgain <= 0 || rowCount(tdb.db()) != n + 2) {
            std::fprintf(stderr, "bench_archive: one second's dump failed: %s (%lld rows of %d)\n", qPrintable(error),
                         rowCount(tdb.db()), n + 2);
            status = 1;
        }
    }
    tdb.exec(QStringLiteral("TRUNCATE archive.master_table"));
    KillResult kill;
    error.clear();
    if (runArchive(tdb, payloads, 1, true, &error, &kill) <= 0) {
        std::fprintf(stderr, "bench_archive: kill run failed: %s\n", qPrintable(error));
        status = 1;
    }
    const double copyRate = std::max(copyBefore, copyOnce());
    std::printf("psql copy rows per second: %.0f rows/s\n", copyRate);
    for (const Rate& r : qAsConst(rates)) {
        const char* plural = r.workers == 1 ? "" : "s";
        std::printf("archive rows per second (%d worker%s, log off): %.0f rows/s\n", r.workers, plural, r.off);
        std::printf("archive rows per second (%d worker%s, log on): %.0f rows/s\n", r.workers, plural, r.on);
        std::printf("archive (%d worker%s, log on) ratio: %.2f\n", r.workers, plural, r.on / copyRate);
        if (r.off > 0)
            std::printf("archive log on to off (%d worker%s) ratio: %.2f\n", r.workers, plural, r.on / r.off);
    }
    std::printf("archive dump of stored records (1 worker, log on): %.0f records/s\n", dumpRate);
    std::printf("archive dump of stored records to live rows (1 worker, log on) ratio: %.2f\n",
                dumpBaseline > 0 ? dumpRate / dumpBaseline : 0.0);
    std::printf("archive dump of one second, %d records, stored: %.0f records/s\n", stillCount, stillFirst);
    std::printf("archive dump of one second, %d records, held: %.0f records/s\n", stillCount, stillAgain);
    std::printf("archive kill: records on disk before the kill: %lld records\n", kill.synced);
    std::printf("archive kill: records lost of those on disk: %lld records\n", kill.lostSynced);
    std::printf("archive kill: records lost of those sent after the last sync: %lld records\n", kill.lostLater);
    std::printf("archive kill: records stored twice: %lld records\n", kill.duplicates);
    std::fflush(stdout);
    return status;
}
