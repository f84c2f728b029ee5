// A stand-in relay sends readings in bodies of 100 (1,000 meters, 1 % missed) over the site link
// to a Wattserver kernel; the rate at which they are committed stands beside a batched INSERT of
// the same rows into a fresh database.
//   metering readings: readings committed per second over the site link
//   metering batched insert: rows per second of INSERT ... SELECT unnest, 10,000 rows a statement
//   metering ratio: the first over the second

#include "servers/Wattserver/wattserver.h"
#include "servers/metering/meterbody.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

struct Row
{
    quint32 id;
    QString when;
    float pwr;
    quint16 status;
};

std::vector<Row> makeRows(int n)
{
    std::vector<Row> rows;
    rows.reserve(size_t(n));
    const QDateTime start(QDate(2014, 1, 1), QTime(0, 0));
    for (int i = 0; i < n; ++i) {
        const int meter = i % 1000;
        const int step = i / 1000;
        const bool missed = (i * 7919) % 100 == 0;
        rows.push_back({quint32(100000 + meter), start.addSecs(qint64(step) * 1800).toString("yyyy-MM-dd hh:mm:ss"),
                        missed ? 0.0f : float(step) * 1.5f + float(meter) / 10.0f, quint16(missed ? 1 : 0)});
    }
    return rows;
}

QByteArray frame(const std::vector<Row>& rows, size_t from, size_t to)
{
    QByteArray body = "tempdb";
    for (size_t i = from; i < to; ++i) {
        MeterReading r;
        r.objectId = rows[i].id;
        r.registers[0] = rows[i].pwr;
        r.date = rows[i].when.left(10);
        r.time = rows[i].when.mid(11);
        r.status = rows[i].status;
        body += encodeReading(r);
    }
    QByteArray f(4, '\0');
    const quint32 n = quint32(body.size());
    for (int k = 0; k < 4; ++k)
        f[k] = char((n >> (8 * k)) & 0xFF);
    return f + body;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    if (!TestDatabase::available()) {
        std::fprintf(stderr, "bench_metering: no database (run through bench/run-with-db.sh)\n");
        return 1;
    }
    const std::vector<Row> rows = makeRows(n);

    double served = 0;
    {
        TestDatabase tdb(QStringLiteral("served"));
        QTemporaryDir dir;
        const QString ini = dir.filePath("Wattserver.ini");
        {
            QSettings s(ini, QSettings::IniFormat);
            tdb.writeBaseKeys(s);
            s.setValue("Main/TCP_Port", 0);
            s.setValue("Main/UDP_Port", 0);
            s.setValue("Main/ReceiveDir", dir.filePath("mail"));
            s.setValue("Main/SpoolDir", dir.filePath("spool"));
        }
        Wattserver kernel;
        kernel.LoadSettings(ini);
        kernel.Start();
        QTcpSocket relay;
        relay.connectToHost(QHostAddress(QHostAddress::LocalHost), kernel.tcpListenPort());
        if (!relay.waitForConnected(5000))
            return 1;
        QElapsedTimer t;
        t.start();
        std::vector<int> bodySizes;
        for (size_t i = 0; i < rows.size(); i += 100) {
            const size_t end = qMin(rows.size(), i + 100);
            relay.write(frame(rows, i, end));
            bodySizes.push_back(int(end - i));
        }
        // Bodies are committed in order, each with its closing log row: counting the new log rows
        // since the last look costs an index range, not a count of the whole archive.
        int stored = 0;
        size_t bodies = 0;
        qint64 seen = 0;
        QElapsedTimer poll;
        poll.start();
        QSqlQuery q(tdb.db());
        q.prepare("SELECT count(*), coalesce(max(id), ?) FROM archive.main_logs WHERE id > ? AND "
                  "message = 'Data writed in database'");
        while (stored < n && t.elapsed() < 600000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (poll.elapsed() >= 10) {
                q.bindValue(0, seen);
                q.bindValue(1, seen);
                if (q.exec() && q.next()) {
                    for (int k = q.value(0).toInt(); k > 0 && bodies < bodySizes.size(); --k)
                        stored += bodySizes[bodies++];
                    seen = q.value(1).toLongLong();
                }
                q.finish();
                poll.restart();
            }
        }
        served = double(stored) / (double(t.elapsed()) / 1000.0);
    }

    double batched = 0;
    {
        TestDatabase tdb(QStringLiteral("batched"));
        QElapsedTimer t;
        t.start();
        tdb.db().transaction();
        for (size_t i = 0; i < rows.size(); i += 10000) {
            QStringList ids, times, pwr, status;
            for (size_t k = i; k < qMin(rows.size(), i + 10000); ++k) {
                ids << QString::number(rows[k].id);
                times << QLatin1Char('"') + rows[k].when + QLatin1Char('"');
                pwr << shortestDecimal(rows[k].pwr);
                status << QString::number(rows[k].status);
            }
            QSqlQuery q(tdb.db());
            q.prepare("INSERT INTO archive.main_arch (id_object, datetime_data, pwr, status) "
                      "SELECT * FROM unnest(?::int[], ?::timestamp[], ?::numeric[], ?::int[])");
            q.addBindValue("{" + ids.join(',') + "}");
            q.addBindValue("{" + times.join(',') + "}");
            q.addBindValue("{" + pwr.join(',') + "}");
            q.addBindValue("{" + status.join(',') + "}");
            q.exec();
        }
        tdb.db().commit();
        batched = double(n) / (double(t.elapsed()) / 1000.0);
    }
    std::printf("metering readings: %.0f readings/s\n", served);
    std::printf("metering batched insert: %.0f rows/s\n", batched);
    std::printf("metering ratio: %.3f\n", batched > 0 ? served / batched : 0.0);
    return 0;
}
