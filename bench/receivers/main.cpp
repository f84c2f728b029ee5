// bench_receivers [seconds per decoder case, default 1] [name filter] [log: only the log's cost,
//                 archive: only the load with the Archive]
//
// Decoders: each registered case is fed its reads in a cycle on this one thread; the figure is
// messages decoded per second, once for the decode alone and once with every record encoded as
// the bus frame payload it becomes.
// End to end: the receiver program runs on an SQLite database holding 1,000 devices; 1,000
// loopback connections bind a device each, then send their reports in bursts; the figure is
// records per second arriving at a bus peer played by this program. Memory per idle connection
// is the growth of the program's resident memory from no connection to 1,000 bound, silent ones.
// At a site's load (cases that ask for it): 5,000 loopback connections bind a device each and
// send 10,000 records a second between them for 10 s; the figure is the receiver's processor
// time (user and system) per 10,000 records and its share of one core, and the delay from each
// report's send to its answer (p50, p99: the answer waits until the bus peer has taken the record),
// beside the same rate over 50 connections, and their ratio, and the processor time when those 5,000 close at once, and again with the devices sending batches and keep-alives as a
// site's do (Traffic); then a burst of 30,000 records a second for 60 s (records sent, stored, stored once,
// seconds, the receiver's memory); before them, the time until 5,000 devices connecting at once
// all have their login answered; after them, a reconnect storm of 5,000 devices with 100-record
// backlogs on a fresh receiver (logins and backlogs answered, seconds, records stored once, the
// receiver's peak resident memory, a supervisor's command answered meanwhile); and the
// end-to-end rate with every message logged (LogLevel 2); and the receiver's processor time per
// 10,000 records with its log on at LogLevel 0 and at LogLevel 2, and their ratio.
// With the Archive (a database given as bench/run-with-db.sh gives it, else skipped): the same
// site's load with the real Archive program as the receiver's second bus peer, so that a device's
// answer waits for the Archive's synced journal (answer delay p50, p99, processor time per 10,000
// records of the receiver and of the Archive, rows stored once); then the Archive killed for 20 s
// under that load and started again: the receiver holds input once its unconfirmed records reach
// its bound and drains them after (answer delay p50, p99 of every report across the outage, the
// seconds from the restart until every report was answered, rows stored once).

#include "bench/receivers/receiverbench.h"
#include "receivers/skeleton/testing/receiverharness.h"
#include "receivers/skeleton/testing/reconnectstorm.h"
#include "testsupport/plainsockets.h"
#include "testsupport/processtime.h"
#include "testsupport/testdb.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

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

// The program on an SQLite database of `devices` devices, its log off and its time-outs long;
// null, with a line saying why, when it cannot run.
std::unique_ptr<ReceiverHarness> startOnSqlite(const QString& title, const EndToEndBench& e, int devices,
                                               const QTemporaryDir& dir, const QString& tag = QString(),
                                               int logLevel = 0, bool logOn = false,
                                               const std::function<void(ReceiverHarness&)>& tune = {})
{
    const QString program = QStringLiteral(TESSIL_BIN_DIR "/") + e.program;
    if (!QFileInfo::exists(program)) {
        std::printf("# %s skipped: %s not built\n", qPrintable(title), qPrintable(program));
        return nullptr;
    }
    const QString dbPath = dir.path() + QStringLiteral("/devices.sqlite");
    if (!makeDatabase(dbPath, e, devices)) {
        std::printf("# %s skipped: no SQLite database\n", qPrintable(title));
        return nullptr;
    }
    auto h = std::make_unique<ReceiverHarness>(e.program, tag);
    h->base.insert(QStringLiteral("DBType"), QStringLiteral("sqlite3"));
    h->base.insert(QStringLiteral("BaseName"), dbPath);
    h->base.insert(QStringLiteral("Log"), logOn ? QStringLiteral("1") : QStringLiteral("0"));
    if (logOn)
        h->base.insert(QStringLiteral("LogName"), dir.path() + QStringLiteral("/logs"));
    h->main.insert(QStringLiteral("LogLevel"), QString::number(logLevel));
    h->main.insert(QStringLiteral("DefiniteConnectionTimeout"), QStringLiteral("600"));
    h->main.insert(QStringLiteral("IndefiniteConnectionTimeout"), QStringLiteral("600"));
    h->bus.keepRecords = false;
    if (tune)
        tune(*h);
    if (!h->start()) {
        std::printf("# %s skipped: the program did not start\n", qPrintable(title));
        return nullptr;
    }
    QTest::qWait(300);
    return h;
}

// `logLevel` 2 and up: every message is a log entry as well (the memory figure only at 0).
void runEndToEnd(const QString& name, const EndToEndBench& e, int logLevel = 0)
{
    constexpr int devices = 1000;
    constexpr int rounds = 20;
    constexpr int burst = 5;
    const QString title = logLevel ? name + QStringLiteral(" end to end at LogLevel %1").arg(logLevel)
                                   : name + QStringLiteral(" end to end");

    QTemporaryDir dir;
    const std::unique_ptr<ReceiverHarness> started =
        startOnSqlite(title, e, devices, dir, logLevel ? e.program + QStringLiteral("_log") : QString(), logLevel);
    if (!started)
        return;
    ReceiverHarness& h = *started;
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
    if (before > 0 && idle > 0 && logLevel == 0)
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
    // A rate over records that never came is no figure of the program's.
    if (all)
        figure(title, double(h.bus.recordFrames - start) / secs, "records/s");
    else
        std::printf("# %s: %lld of %lld records arrived\n", qPrintable(title), h.bus.recordFrames - start, total);
    qDeleteAll(socks);
}

struct LoadFigures
{
    bool complete = false;
    double cpuPer10k = 0; // ms of processor time per 10,000 records
    double coreShare = 0; // per cent of one core while the load ran
    qint64 sent = 0;      // records
    qint64 stored = 0;    // records that reached the bus peer
    double seconds = 0;   // from the first send until the last record arrived
    qint64 startKiB = 0;  // the receiver's resident memory when the load began, and its peak
    qint64 peakKiB = 0;
    double closeCpuMs = 0; // the receiver's processor time for every device going at once
    // From a report's send to its answer's arrival (plain reports with a fixed answer only).
    qint64 answered = 0;
    double answerP50Ms = -1;
    double answerP99Ms = -1;
    // When asked for: each answered report's send and answer, in ms since the load began.
    std::vector<std::pair<double, double>> answerTimes;
};

// The name a load's figures go out under: those of a load that did not run whole go out as a
// comment, so that no reader takes them for the program's.
QString figureName(const QString& name, bool whole)
{
    return whole ? name : QStringLiteral("# (the load did not run whole) ") + name;
}

// The answers to plain reports as they arrive: each connection's answers come in the order of its
// reports, so the n-th answer belongs to the n-th report sent.
class AnswerClock
{
public:
    AnswerClock(const std::vector<int>& fds, int answerBytes)
        : fds(fds)
        , answerBytes(answerBytes)
        , sentAt(fds.size())
        , pending(fds.size(), 0)
    {
        poller = ::epoll_create1(0);
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i] < 0)
                continue;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = i;
            ::epoll_ctl(poller, EPOLL_CTL_ADD, fds[i], &ev);
        }
    }
    ~AnswerClock() { ::close(poller); }
    void sent(size_t i, qint64 ns) { sentAt[i].push_back(ns); }
    void read(qint64 ns)
    {
        epoll_event ready[512];
        char sink[4096];
        for (;;) {
            const int n = ::epoll_wait(poller, ready, 512, 0);
            if (n <= 0)
                return;
            for (int k = 0; k < n; ++k) {
                const size_t i = size_t(ready[k].data.u64);
                ssize_t got;
                while ((got = ::recv(fds[i], sink, sizeof sink, MSG_DONTWAIT)) > 0) {
                    pending[i] += int(got);
                    while (pending[i] >= answerBytes && !sentAt[i].empty()) {
                        pending[i] -= answerBytes;
                        delays.push_back(double(ns - sentAt[i].front()) / 1e6);
                        if (keepTimes)
                            times.emplace_back(double(sentAt[i].front()) / 1e6, double(ns) / 1e6);
                        sentAt[i].pop_front();
                    }
                }
            }
            if (n < 512)
                return;
        }
    }
    // Reports sent whose answer has not come.
    qint64 outstanding() const
    {
        qint64 n = 0;
        for (const std::deque<qint64>& q : sentAt)
            n += qint64(q.size());
        return n;
    }
    void figures(LoadFigures& f)
    {
        f.answerTimes = std::move(times);
        f.answered = qint64(delays.size());
        if (delays.empty())
            return;
        std::sort(delays.begin(), delays.end());
        f.answerP50Ms = delays[delays.size() / 2];
        f.answerP99Ms = delays[std::min(delays.size() - 1, delays.size() * 99 / 100)];
    }

private:
    const std::vector<int>& fds;
    int answerBytes;
    int poller = -1;
    std::vector<std::deque<qint64>> sentAt;
    std::vector<int> pending;
    std::vector<double> delays;
    std::vector<std::pair<double, double>> times;

public:
    bool keepTimes = false;
};

// What the devices send. Plain: one report per message. As at a site: every BatchEvery-th message
// a batch of BatchRecords reports, and every device a keep-alive each KeepAliveMs as well.
struct Traffic
{
    bool siteMix = false;
    static constexpr int BatchEvery = 4;
    static constexpr int BatchRecords = 4;
    static constexpr int KeepAliveMs = 2500;
};

// `connections` devices send `rate` records a second between them, round robin, for `seconds`.
// `during` runs on every turn with the seconds since the load began; answers are awaited for up
// to `answerTailMs` after the last record reached the bus peer (and kept one by one with
// `answerTimes`).
LoadFigures runLoad(ReceiverHarness& h, const EndToEndBench& e, int connections, int rate, int seconds,
                    const Traffic& traffic = Traffic(), const std::function<void(double)>& during = {},
                    int answerTailMs = 2000, bool answerTimes = false)
{
    LoadFigures f;
    QString why;
    const std::vector<int> fds = PlainSockets::openAll(h.port(), connections, [&e](int i) { return e.hello(i); }, &why);
    if (fds.empty()) {
        // Not the load asked for: its figures would be taken for the program's.
        std::printf("# %s; the program %s\n", qPrintable(why), h.running() ? "runs" : "has ended");
        return f;
    }
    QTest::qWait(2000);
    PlainSockets::drain(fds);

    const bool mix = traffic.siteMix && e.batch && e.keepAlive;
    const qint64 total = qint64(rate) * seconds;
    const qint64 start = h.bus.recordFrames;
    const double cpu0 = ProcessTime::cpuMs(h.processId());
    f.startKiB = f.peakKiB = residentKiB(h.processId());
    std::vector<int> nextReport(size_t(connections), 0);
    std::vector<int> messages(size_t(connections), 0);
    qint64 keepAlives = 0;
    QElapsedTimer t;
    QElapsedTimer sampled;
    const bool timed = !mix && e.reportAnswerBytes > 0;
    AnswerClock answers(fds, timed ? e.reportAnswerBytes : 1);
    answers.keepTimes = answerTimes;
    t.start();
    sampled.start();
    qint64 sent = 0;
    qint64 turn = 0;
    while (sent < total) {
        const qint64 due = qMin(total, qint64(double(rate) * double(t.nsecsElapsed()) / 1e9));
        while (sent < due) {
            const size_t i = size_t(turn++ % connections);
            int n = mix && messages[i]++ % Traffic::BatchEvery == Traffic::BatchEvery - 1 ? int(qMin<qint64>(Traffic::BatchRecords, total - sent)) : 1;
            PlainSockets::sendAll(fds[i], n == 1 ? e.report(int(i), nextReport[i]) : e.batch(int(i), nextReport[i], n));
            if (timed)
                answers.sent(i, t.nsecsElapsed());
            nextReport[i] += n;
            sent += n;
        }
        if (timed)
            answers.read(t.nsecsElapsed());
        if (mix) {
            const qint64 pings = qint64(double(connections) * double(t.elapsed()) / Traffic::KeepAliveMs);
            for (; keepAlives < pings; ++keepAlives)
                PlainSockets::sendAll(fds[size_t(keepAlives % connections)], e.keepAlive(int(keepAlives % connections)));
        }
        if (sampled.elapsed() >= 500) {
            f.peakKiB = qMax(f.peakKiB, residentKiB(h.processId()));
            if (!timed)
                PlainSockets::drain(fds);
            sampled.restart();
        }
        if (during)
            during(double(t.nsecsElapsed()) / 1e9);
        QTest::qWait(1);
    }
    f.complete = waitUntil([&] {
        if (timed)
            answers.read(t.nsecsElapsed());
        if (during)
            during(double(t.nsecsElapsed()) / 1e9);
        return h.bus.recordFrames - start >= total;
    }, 120000);
    if (timed) {
        QElapsedTimer tail;
        tail.start();
        while (tail.elapsed() < answerTailMs && answers.outstanding() > 0) {
            answers.read(t.nsecsElapsed());
            QTest::qWait(1);
        }
        answers.figures(f);
    }
    f.seconds = double(t.nsecsElapsed()) / 1e9;
    const double cpu = ProcessTime::cpuMs(h.processId()) - cpu0;
    f.peakKiB = qMax(f.peakKiB, residentKiB(h.processId()));
    f.sent = sent;
    f.stored = h.bus.recordFrames - start;
    f.cpuPer10k = cpu * 10000.0 / double(total);
    f.coreShare = 100.0 * cpu / (f.seconds * 1000.0);
    if (!f.complete)
        std::printf("# %d connections: %lld of %lld records arrived\n", connections, f.stored, total);
    PlainSockets::drain(fds);
    const double closing0 = ProcessTime::cpuMs(h.processId());
    for (int fd : fds) {
        if (fd >= 0)
            ::close(fd);
    }
    QTest::qWait(2000);
    f.closeCpuMs = ProcessTime::cpuMs(h.processId()) - closing0;
    return f;
}

// Every device at once, as after a restart of the receiver: each sends its hello as soon as its
// handshake completes and, once answered, a backlog of `backlog` reports in one write.
// `during` runs on every turn of the devices' loop.
StormResult reconnectStorm(const ReceiverHarness& h, const EndToEndBench& e, int count, int backlog,
                           const std::function<void(const StormResult&)>& during = {})
{
    StormDevices d;
    d.login = e.hello;
    d.loginAnswerBytes = e.helloAnswerBytes;
    if (backlog > 0) {
        d.backlog = [&e, backlog](int i) {
            QByteArray all;
            for (int k = 0; k < backlog; ++k)
                all += e.report(i, k);
            return all;
        };
        d.backlogAnswerBytes = e.reportAnswerBytes * backlog;
    }
    const StormResult r = runReconnectStorm(h.port(), d, count, 300000, during);
    QTest::qWait(1000);
    return r;
}

// 5,000 devices with 100-record backlogs on a fresh receiver: when every login and every backlog
// was answered, the records that reached the bus (once each), and how long a supervisor's
// command sent after the first fifth of the logins waited for its answer.
void runStormWithBacklogs(const QString& name, const EndToEndBench& e, int many)
{
    constexpr int backlog = 100;
    QTemporaryDir dir;
    const std::unique_ptr<ReceiverHarness> started = startOnSqlite(name + QStringLiteral(" reconnect storm"), e, many,
                                                                   dir, e.program + QStringLiteral("_storm"));
    if (!started)
        return;
    ReceiverHarness& h = *started;
    QSet<QByteArray> stored;
    qint64 doubled = 0;
    h.bus.recordSink = [&](const QByteArray& payload) {
        RecordMessage m;
        if (!RecordMessage::decode(payload, m))
            return;
        const QByteArray key = QByteArray::number(m.record.id) + ':' + m.packet;
        if (stored.contains(key))
            ++doubled;
        else
            stored.insert(key);
    };
    QElapsedTimer command;
    double commandMs = -1;
    qint64 peakKiB = residentKiB(h.processId());
    QElapsedTimer sampled;
    sampled.start();
    const StormResult r = reconnectStorm(h, e, many, backlog, [&](const StormResult& now) {
        if (sampled.elapsed() >= 50) {
            peakKiB = qMax(peakKiB, residentKiB(h.processId()));
            sampled.restart();
        }
        if (!command.isValid() && now.loginsAnswered >= many / 5 && h.bus.sendCommand("About", QByteArray(), 7))
            command.start();
        if (command.isValid() && commandMs < 0) {
            for (const CollectedAction& a : qAsConst(h.bus.actions)) {
                if (a.command == "About")
                    commandMs = double(command.nsecsElapsed()) / 1e6;
            }
        }
    });
    const qint64 total = qint64(many) * backlog;
    waitUntil([&] { return h.bus.recordFrames >= total; }, 60000);
    std::printf("%s reconnect storm, %d devices with %d-record backlogs: logins answered %d in %.1f s,"
                " backlogs answered %d in %.1f s, records stored once %d of %lld (%lld doubled)\n",
                qPrintable(name), many, backlog, r.loginsAnswered, r.loginsMs / 1000.0, r.backlogsAnswered,
                r.backlogsMs / 1000.0, int(stored.size()), total, doubled);
    std::printf("%s reconnect storm peak resident memory: %.0f MiB\n", qPrintable(name), double(peakKiB) / 1024.0);
    if (commandMs >= 0)
        std::printf("%s command answered during the reconnect storm after: %.0f ms\n", qPrintable(name), commandMs);
    else
        std::printf("# %s: the command sent during the reconnect storm had no answer\n", qPrintable(name));
    std::fflush(stdout);
}

// A site's devices at three times the load for a minute: every record stored once, the bus peer
// reading as it comes (as the Archive does), the receiver's memory flat.
void runBurst(const QString& name, ReceiverHarness& h, const EndToEndBench& e, int connections, const Traffic& traffic)
{
    constexpr int rate = 30000;
    constexpr int seconds = 60;
    QSet<QByteArray> stored;
    stored.reserve(rate * seconds);
    h.bus.recordSink = [&](const QByteArray& payload) {
        RecordMessage m;
        if (RecordMessage::decode(payload, m))
            stored.insert(QByteArray::number(m.record.id) + ':' + m.packet);
    };
    const LoadFigures f = runLoad(h, e, connections, rate, seconds, traffic);
    h.bus.recordSink = nullptr;
    const QString shown = figureName(name, f.complete);
    std::printf("%s burst of %d records/s for %d s over %d connections: records sent %lld, stored %lld,"
                " stored once %d, in %.1f s\n",
                qPrintable(shown), rate, seconds, connections, f.sent, f.stored, int(stored.size()), f.seconds);
    std::printf("%s burst CPU per 10000 records: %.0f ms\n", qPrintable(shown), f.cpuPer10k);
    std::printf("%s burst resident memory at the start: %.0f MiB, peak: %.0f MiB\n", qPrintable(shown),
                double(f.startKiB) / 1024.0, double(f.peakKiB) / 1024.0);
    std::fflush(stdout);
}

void runManyConnections(const QString& name, const EndToEndBench& e)
{
    constexpr int many = 5000;
    constexpr int few = 50;
    constexpr int rate = 10000;
    constexpr int seconds = 10;
    // Thousands of connections need as many descriptors here and in the program, which inherits the limit.
    PlainSockets::raiseFileLimit();

    QTemporaryDir dir;
    const std::unique_ptr<ReceiverHarness> started =
        startOnSqlite(name + QStringLiteral(" at a site's load"), e, many, dir, e.program + QStringLiteral("_load"));
    if (!started)
        return;
    ReceiverHarness& h = *started;
    const StormResult logins = reconnectStorm(h, e, many, 0);
    if (logins.loginsMs >= 0 && logins.loginsAnswered == many)
        std::printf("%s %d connections at once, every login answered after: %.0f ms\n", qPrintable(name), many,
                    logins.loginsMs);
    else
        std::printf("# %s %d connections at once: %d logins answered\n", qPrintable(name), many, logins.loginsAnswered);
    const LoadFigures fewFig = runLoad(h, e, few, rate, seconds);
    const LoadFigures manyFig = runLoad(h, e, many, rate, seconds);
    const auto line = [&](int n, const LoadFigures& f) {
        const QString shown = figureName(name, f.complete);
        std::printf("%s %d connections CPU per 10000 records: %.0f ms\n", qPrintable(shown), n, f.cpuPer10k);
        std::printf("%s %d connections core share at %d records/s: %.0f %%\n", qPrintable(shown), n, rate, f.coreShare);
        if (f.answered > 0) {
            std::printf("%s %d connections answer delay p50: %.1f ms\n", qPrintable(shown), n, f.answerP50Ms);
            std::printf("%s %d connections answer delay p99: %.1f ms\n", qPrintable(shown), n, f.answerP99Ms);
        }
    };
    line(few, fewFig);
    line(many, manyFig);
    std::printf("%s %d connections closed at once, processor time: %.0f ms\n",
                qPrintable(figureName(name, manyFig.complete)), many, manyFig.closeCpuMs);
    if (fewFig.cpuPer10k > 0)
        std::printf("%s CPU per record ratio (%d/%d connections): %.2f\n",
                    qPrintable(figureName(name, manyFig.complete && fewFig.complete)), many, few,
                    manyFig.cpuPer10k / fewFig.cpuPer10k);
    std::fflush(stdout);
    if (e.batch && e.keepAlive) {
        Traffic site;
        site.siteMix = true;
        const LoadFigures mixFig = runLoad(h, e, many, rate, seconds, site);
        const QString shown = figureName(name, mixFig.complete);
        std::printf("%s %d connections with batches and keep-alives CPU per 10000 records: %.0f ms\n", qPrintable(shown),
                    many, mixFig.cpuPer10k);
        std::printf("%s %d connections with batches and keep-alives core share at %d records/s: %.0f %%\n",
                    qPrintable(shown), many, rate, mixFig.coreShare);
        std::fflush(stdout);
        runBurst(name, h, e, many, site);
    }
    runStormWithBacklogs(name, e, many);
}

// The Archive program on the benchmark's database, with a supervisor of its own played here.
class ArchivePeer
{
public:
    ArchivePeer(const TestDatabase& tdb, const QString& tag)
        : name(QStringLiteral("%1_DOvariro1").arg(tag))
        , journal(QStringLiteral(TESSIL_BIN_DIR "/Journal_") + name)
    {
        admin.setTickInterval(20);
        admin.SetServerName(tag + QStringLiteral("_ArchiveAdmin"));
        admin.tick();
        ini = dir.filePath(QStringLiteral("Archive.ini"));
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/ServerName"), name);
        s.setValue(QStringLiteral("Base/AdminServerName"), admin.GetServerName());
        s.setValue(QStringLiteral("Base/Connections"), QString());
        s.setValue(QStringLiteral("Base/Log"), 0);
        s.setValue(QStringLiteral("Base/LogName"), dir.filePath(QStringLiteral("logs")));
        s.setValue(QStringLiteral("Base/BusTickInterval"), 50);
        tdb.writeBaseKeys(s);
        QDir(journal).removeRecursively();
    }
    ~ArchivePeer()
    {
        stop(SIGTERM);
        QDir(journal).removeRecursively();
    }
    // Started and linked to its supervisor (then it takes peers within a tick).
    bool start()
    {
        const int linksBefore = admin.inConnections.size();
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.start(QStringLiteral(TESSIL_BIN_DIR "/Archive"), {QStringLiteral("-settings"), ini});
        return proc.waitForStarted(10000)
            && waitUntil([&] { return admin.inConnections.size() > linksBefore; }, 30000)
            && (QTest::qWait(300), true);
    }
    void stop(int signalNumber)
    {
        if (proc.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(proc.processId()), signalNumber);
        if (!proc.waitForFinished(30000)) {
            proc.kill();
            proc.waitForFinished(5000);
        }
        QTest::qWait(100); // its supervisor link's end is read
    }
    qint64 processId() const { return proc.processId(); }

    const QString name;

private:
    const QString journal;
    QTemporaryDir dir;
    QString ini;
    TConnector admin;
    QProcess proc;
};

// The site's load with the real Archive confirming what its journal holds, then the Archive
// away for 20 s under that load.
void runWithArchive(const QString& name, const EndToEndBench& e)
{
    constexpr int many = 5000;
    constexpr int rate = 10000;
    constexpr int seconds = 10;
    constexpr int outageFrom = 5;
    constexpr int outageSeconds = 20;
    constexpr int outageRun = 40;
    if (!TestDatabase::available()) {
        std::printf("# %s with the Archive skipped: no database (bench/run-with-db.sh bench_receivers)\n",
                    qPrintable(name));
        return;
    }
    if (e.reportAnswerBytes <= 0)
        return;
    PlainSockets::raiseFileLimit();
    TestDatabase tdb(QStringLiteral("bench_receivers"));
    if (!tdb.isOpen()) {
        std::printf("# %s with the Archive skipped: %s\n", qPrintable(name), qPrintable(tdb.error()));
        return;
    }
    const QString tag = QStringLiteral("rb%1").arg(QCoreApplication::applicationPid());
    ArchivePeer archive(tdb, tag);
    if (!archive.start()) {
        std::printf("# %s with the Archive skipped: the Archive did not start\n", qPrintable(name));
        return;
    }
    QTemporaryDir dir;
    const std::unique_ptr<ReceiverHarness> started = startOnSqlite(
        name + QStringLiteral(" with the Archive"), e, many, dir, e.program + QStringLiteral("_archive"), 0, false,
        [&](ReceiverHarness& h) {
            h.base.insert(QStringLiteral("Connections"), h.bus.peerName() + QLatin1Char(' ') + archive.name);
        });
    if (!started)
        return;
    ReceiverHarness& h = *started;
    const auto storedOnce = [&](qint64 sent) {
        const auto rows = [&] {
            return tdb.scalar(QStringLiteral("SELECT count(*) FROM archive.master_table")).toLongLong();
        };
        waitUntil([&] { return rows() >= sent; }, 120000);
        QTest::qWait(500);
        const qint64 distinct =
            tdb.scalar(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT id_object, time_unix FROM archive.master_table) d"))
                .toLongLong();
        return qMakePair(distinct, rows() - distinct);
    };

    // Beside it, the same load on a receiver whose only peer confirms at once.
    double standInCpu = 0;
    {
        QTemporaryDir baseDir;
        const std::unique_ptr<ReceiverHarness> baseline = startOnSqlite(
            name + QStringLiteral(" beside the Archive"), e, many, baseDir, e.program + QStringLiteral("_beside"));
        if (baseline) {
            const LoadFigures b = runLoad(*baseline, e, many, rate, seconds);
            standInCpu = b.complete ? b.cpuPer10k : 0;
            const QString shown = figureName(name, b.complete);
            std::printf("%s %d connections, peer confirming at once, CPU per 10000 records: %.0f ms\n", qPrintable(shown),
                        many, b.cpuPer10k);
            std::printf("%s %d connections, peer confirming at once, answer delay p99: %.1f ms\n", qPrintable(shown),
                        many, b.answerP99Ms);
        }
    }
    const double archiveCpu0 = ProcessTime::cpuMs(archive.processId());
    const LoadFigures f = runLoad(h, e, many, rate, seconds, Traffic(), {}, 30000);
    const double archiveCpu = ProcessTime::cpuMs(archive.processId()) - archiveCpu0;
    const QPair<qint64, qint64> once = storedOnce(f.sent);
    const QString title = figureName(name, f.complete) + QStringLiteral(" %1 connections with the Archive").arg(many);
    std::printf("%s CPU per 10000 records: %.0f ms\n", qPrintable(title), f.cpuPer10k);
    std::printf("%s Archive CPU per 10000 records: %.0f ms\n", qPrintable(title),
                archiveCpu * 10000.0 / double(qMax<qint64>(1, f.sent)));
    std::printf("%s answer delay p50: %.1f ms\n", qPrintable(title), f.answerP50Ms);
    std::printf("%s answer delay p99: %.1f ms\n", qPrintable(title), f.answerP99Ms);
    if (standInCpu > 0)
        std::printf("%s CPU per record ratio (with the Archive / peer confirming at once): %.2f\n",
                    qPrintable(figureName(name, f.complete)),
                    f.cpuPer10k / standInCpu);
    std::printf("%s: records sent %lld, answered %lld, stored once %lld, stored twice %lld\n", qPrintable(title),
                f.sent, f.answered, once.first, once.second);
    std::fflush(stdout);

    // Away: killed, as a crash leaves it, and started again 20 s later.
    tdb.exec(QStringLiteral("TRUNCATE archive.master_table"));
    bool killed = false;
    bool back = false;
    double backAt = 0;
    const LoadFigures o = runLoad(h, e, many, rate, outageRun, Traffic(), [&](double at) {
        if (!killed && at >= outageFrom) {
            killed = true;
            archive.stop(SIGKILL);
        }
        if (killed && !back && at >= outageFrom + outageSeconds) {
            back = true;
            backAt = at;
            if (!archive.start())
                std::printf("# %s: the Archive did not start again\n", qPrintable(name));
        }
    }, 120000, true);
    const QPair<qint64, qint64> onceAfter = storedOnce(o.sent);
    // Caught up: the last answer to a report sent while the Archive was away.
    double caughtUpMs = -1;
    for (const std::pair<double, double>& a : o.answerTimes) {
        if (a.first < backAt * 1000.0)
            caughtUpMs = std::max(caughtUpMs, a.second - backAt * 1000.0);
    }
    const QString outage = figureName(name, o.complete)
        + QStringLiteral(" %1 connections, the Archive away for %2 s").arg(many).arg(outageSeconds);
    std::printf("%s answer delay p50: %.1f ms\n", qPrintable(outage), o.answerP50Ms);
    std::printf("%s answer delay p99: %.1f ms\n", qPrintable(outage), o.answerP99Ms);
    if (back && caughtUpMs >= 0)
        std::printf("%s reports sent while it was away all answered after its restart: %.1f s\n", qPrintable(outage),
                    caughtUpMs / 1000.0);
    std::printf("%s: records sent %lld, answered %lld, stored once %lld, stored twice %lld\n", qPrintable(outage),
                o.sent, o.answered, onceAfter.first, onceAfter.second);
    std::printf("%s receiver resident memory at the start: %.0f MiB, peak: %.0f MiB\n", qPrintable(outage),
                double(o.startKiB) / 1024.0, double(o.peakKiB) / 1024.0);
    std::fflush(stdout);
}

// The cost of the log: the same load on a receiver with its log on, at LogLevel 0 (no detail
// lines) and at LogLevel 2 (a line for every message), and the bytes the log took.
void runLogCost(const QString& name, const EndToEndBench& e)
{
    constexpr int connections = 1000;
    constexpr int rate = 10000;
    constexpr int seconds = 10;
    PlainSockets::raiseFileLimit();
    double cost[2] = {0, 0};
    bool whole = true;
    for (int pass = 0; pass < 2; ++pass) {
        const int level = pass == 0 ? 0 : 2;
        QTemporaryDir dir;
        const std::unique_ptr<ReceiverHarness> started =
            startOnSqlite(name + QStringLiteral(" logged at LogLevel %1").arg(level), e, connections, dir,
                          e.program + QStringLiteral("_logcost%1").arg(level), level, true);
        if (!started)
            return;
        const LoadFigures f = runLoad(*started, e, connections, rate, seconds);
        cost[pass] = f.cpuPer10k;
        whole = whole && f.complete;
        const QString shown = figureName(name, f.complete);
        qint64 bytes = 0;
        const QFileInfoList files = QDir(dir.path() + QStringLiteral("/logs")).entryInfoList(QDir::Files);
        for (const QFileInfo& i : files)
            bytes += i.size();
        std::printf("%s log on, LogLevel %d, CPU per 10000 records: %.0f ms\n", qPrintable(shown), level, f.cpuPer10k);
        std::printf("%s log on, LogLevel %d, log bytes per 10000 records: %.0f\n", qPrintable(shown), level,
                    double(bytes) * 10000.0 / double(qMax<qint64>(1, f.stored)));
        std::fflush(stdout);
    }
    if (cost[0] > 0)
        std::printf("%s LogLevel 2 / LogLevel 0 CPU ratio: %.2f\n", qPrintable(figureName(name, whole)),
                    cost[1] / cost[0]);
    std::fflush(stdout);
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
    // A third argument "log": only the log's cost; "archive": only the load with the Archive.
    const bool logOnly = args.size() > 3 && args.at(3) == QLatin1String("log");
    const bool archiveOnly = args.size() > 3 && args.at(3) == QLatin1String("archive");

    for (const auto& c : decoderCases()) {
        if (logOnly || archiveOnly || (!filter.isEmpty() && !c.first.contains(filter)))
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
        if (logOnly || archiveOnly) {
            if (c.second.manyConnections && logOnly)
                runLogCost(c.first, c.second);
            else if (c.second.manyConnections)
                runWithArchive(c.first, c.second);
            continue;
        }
        runEndToEnd(c.first, c.second);
        if (c.second.manyConnections) {
            runEndToEnd(c.first, c.second, 2);
            runLogCost(c.first, c.second);
            runManyConnections(c.first, c.second);
            runWithArchive(c.first, c.second);
        }
    }
    return 0;
}
