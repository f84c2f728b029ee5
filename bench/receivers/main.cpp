// bench_receivers [seconds per decoder case, default 1] [name filter]
//
// Decoders: each registered case is fed its reads in a cycle on this one thread; the figure is
// messages decoded per second, once for the decode alone and once with every record encoded as
// the bus frame payload it becomes.
// End to end: the receiver program runs on an SQLite database holding 1,000 devices; 1,000
// loopback connections bind a device each, then send their reports in bursts; the figure is
// records per second arriving at a bus peer played by this program. Memory per idle connection
// is the growth of the program's resident memory from no connection to 1,000 bound, silent ones.

#include "bench/receivers/receiverbench.h"
#include "receivers/skeleton/testing/receiverharness.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <cstdio>
#include <map>

namespace {

std::map<QString, DecoderBenchFactory>& decoderCases()
{
    static std::map<QString, DecoderBenchFactory> cases;
    return cases;
}

std::map<QString, EndToEndBench>& endToEndCases()
{
    static std::map<QString, EndToEndBench> cases;
    return cases;
}

void figure(const QString& name, double value, const char* unit)
{
    std::printf("%s: %.0f %s\n", qPrintable(name), value, unit);
    std::fflush(stdout);
}

double runDecoder(DecoderBench& b, double seconds, bool encode)
{
    ReceiverDecoder& dec = b.decoder();
    std::unique_ptr<ConnectionState> conn = dec.newConnection();
    conn->peerAddress = QHostAddress(QStringLiteral("10.0.0.1"));
    conn->peerPort = 40000;
    DecodeEnv env;
    env.now = 1714600000;
    env.localTime = QTime(12, 0, 0);
    DecodeOutput out;
    qint64 packets = 0;
    qint64 bytes = 0;
    QElapsedTimer t;
    t.start();
    const qint64 limit = qint64(seconds * 1e9);
    while (t.nsecsElapsed() < limit) {
        for (int rep = 0; rep < 100; ++rep) {
            for (const QByteArray& read : qAsConst(b.reads)) {
                conn->buffer.append(read);
                dec.decode(*conn, env, out);
                if (encode) {
                    for (const OutRecord& r : qAsConst(out.records))
                        bytes += r.message.encode().size();
                }
                out.clear();
            }
            packets += qint64(b.reads.size()) * b.packetsPerRead;
        }
    }
    Q_UNUSED(bytes);
    return double(packets) / (double(t.nsecsElapsed()) / 1e9);
}

qint64 residentKiB(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray& l : lines) {
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool makeDatabase(const QString& path, const EndToEndBench& e, int devices)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench_setup"));
    db.setDatabaseName(path);
    if (!db.open())
        return false;
    QSqlQuery q(db);
    bool ok = q.exec(QStringLiteral("CREATE TABLE \"Objects_property\" (\"Id\" INTEGER PRIMARY KEY, \"Id_objects\" INTEGER,"
                                    " \"Name\" TEXT, \"Description\" TEXT, \"Type\" INTEGER, \"Value\" BLOB, \"Visible\" TEXT)"))
        && q.exec(QStringLiteral("CREATE TABLE \"Sensors\" (\"Id\" INTEGER PRIMARY KEY, \"Id_objects\" INTEGER, \"Name\" TEXT,"
                                 " \"Measure\" TEXT, \"Type\" INTEGER, \"Calculate\" TEXT, \"Vid\" TEXT, \"Quality\" INTEGER,"
                                 " \"Enum\" TEXT, \"Rate\" BLOB)"))
        && q.exec(QStringLiteral("CREATE INDEX p_idx ON \"Objects_property\" (\"Id_objects\", \"Name\")"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO \"Objects_property\" (\"Id_objects\", \"Name\", \"Value\") VALUES (?, 'modem', ?)"));
    for (int i = 0; ok && i < devices; ++i) {
        q.addBindValue(i + 1);
        q.addBindValue(e.modem(i));
        ok = q.exec();
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_setup"));
    return ok;
}

bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(2);
    return done();
}

void runEndToEnd(const QString& name, const EndToEndBench& e)
{
    const QString program = QStringLiteral(TESSIL_BIN_DIR "/") + e.program;
    if (!QFileInfo::exists(program)) {
        std::printf("# %s end to end skipped: %s not built\n", qPrintable(name), qPrintable(program));
        return;
    }
    constexpr int devices = 1000;
    constexpr int rounds = 20;
    constexpr int burst = 5;

    QTemporaryDir dir;
    const QString dbPath = dir.path() + QStringLiteral("/devices.sqlite");
    if (!makeDatabase(dbPath, e, devices)) {
        std::printf("# %s end to end skipped: no SQLite database\n", qPrintable(name));
        return;
    }
    ReceiverHarness h(e.program);
    h.base.insert(QStringLiteral("DBType"), QStringLiteral("sqlite3"));
    h.base.insert(QStringLiteral("BaseName"), dbPath);
    h.base.insert(QStringLiteral("Log"), QStringLiteral("0"));
    h.main.insert(QStringLiteral("LogLevel"), QStringLiteral("0"));
    h.main.insert(QStringLiteral("DefiniteConnectionTimeout"), QStringLiteral("600"));
    h.main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("600"));
    h.bus.keepRecords = false;
    if (!h.start()) {
        std::printf("# %s end to end skipped: the program did not start\n", qPrintable(name));
        return;
    }
    QTest::qWait(300);
    const qint64 before = residentKiB(h.processId());

    // Paced, so that the listening socket's short queue drops no handshake.
    QList<QTcpSocket*> socks;
    for (int i = 0; i < devices; ++i) {
        auto* s = new QTcpSocket;
        s->connectToHost(QHostAddress::LocalHost, h.port());
        socks.append(s);
        if (i % 20 == 19)
            QTest::qWait(5);
    }
    waitUntil(
        [&] {
            for (QTcpSocket* s : qAsConst(socks)) {
                if (s->state() != QAbstractSocket::ConnectedState)
                    return false;
            }
            return true;
        },
        30000);
    for (int i = 0; i < devices; ++i)
        socks.at(i)->write(e.hello(i));
    QTest::qWait(1500);
    for (QTcpSocket* s : qAsConst(socks))
        s->readAll();
    const qint64 idle = residentKiB(h.processId());
    if (before > 0 && idle > 0)
        std::printf("%s memory per idle connection: %.1f KiB\n", qPrintable(name), double(idle - before) / devices);

    const qint64 total = qint64(devices) * rounds * burst;
    const qint64 start = h.bus.recordFrames;
    QElapsedTimer t;
    t.start();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < devices; ++i) {
            QByteArray bytes;
            for (int k = 0; k < burst; ++k)
                bytes += e.report(i, r * burst + k);
            socks.at(i)->write(bytes);
        }
        QCoreApplication::processEvents();
    }
    const bool all = waitUntil([&] { return h.bus.recordFrames - start >= total; }, 120000);
    const double secs = double(t.nsecsElapsed()) / 1e9;
    figure(name + QStringLiteral(" end to end"), double(h.bus.recordFrames - start) / secs, "records/s");
    if (!all)
        std::printf("# %s end to end: %lld of %lld records arrived\n", qPrintable(name),
                    h.bus.recordFrames - start, total);
    qDeleteAll(socks);
}

} // namespace

bool registerDecoderBench(const QString& name, DecoderBenchFactory factory)
{
    decoderCases()[name] = std::move(factory);
    return true;
}

bool registerEndToEndBench(const QString& name, const EndToEndBench& bench)
{
    endToEndCases()[name] = bench;
    return true;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const double seconds = args.size() > 1 ? args.at(1).toDouble() : 1.0;
    const QString filter = args.size() > 2 ? args.at(2) : QString();

    for (const auto& c : decoderCases()) {
        if (!filter.isEmpty() && !c.first.contains(filter))
            continue;
        std::unique_ptr<DecoderBench> b = c.second();
        runDecoder(*b, 0.1, false); // warm up
        figure(c.first + QStringLiteral(" decode"), runDecoder(*b, seconds > 0 ? seconds : 1.0, false), "packets/s");
        std::unique_ptr<DecoderBench> b2 = c.second();
        figure(c.first + QStringLiteral(" decode and encode"), runDecoder(*b2, seconds > 0 ? seconds : 1.0, true),
               "packets/s");
    }
    for (const auto& c : endToEndCases()) {
        if (!filter.isEmpty() && !c.first.contains(filter))
            continue;
        runEndToEnd(c.first, c.second);
    }
    return 0;
}
