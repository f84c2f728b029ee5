// The live road from a device to every dispatcher's screen, as a site runs it: the supervisor
// Keldrun starts the TR-206 receiver, Watchserver, Routewatch (whose "NavData" the clients show;
// "noroutewatch" leaves it out) and the Archive on a real database; 5,000 simulated devices, one
// connection each, send positions at a steady rate; M clients (this program again, offscreen,
// with Linkgate and Monitoring, each logged in over TLS as a user of its own who sees every
// object) note when each position reaches their object model. Per case one line
//
//   live road RATE/s to M clients: p50 X ms, p99 Y ms, worst Z ms, backlog flat (or growing)
//
// then the records a second that reached the clients and the processor time of each process per
// 10,000 records. A position counts from the moment its packet was written to the device socket
// to the moment the client's model took it. The backlog grows when positions of the last quarter
// of a case wait clearly longer than those of the first, or when not all arrive.
//
//   bench/run-with-db.sh bench_live_road [BUILD_DIR] [quick] [noroutewatch] [seconds=N]
//     [rates=500,1000,...] [clients=1,5]
// quick: 1,000 and 5,000 a second to 1 and 5 clients for 8 s each.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <vector>

#include <arpa/inet.h>
#include <sched.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/clientprompter.h"
#include "common/records.h"
#include "plugins/Linkgate/tests/fakegateway.h"
#include "shell/mainwindow.h"
#include "testsupport/builders.h"
#include "testsupport/freeport.h"
#include "testsupport/plainsockets.h"
#include "testsupport/processwithini.h"
#include "testsupport/processtime.h"
#include "testsupport/testdb.h"

namespace {

// Device i, counted from 0, stands for object i + 1 in the database; runCase relies on that when
// it builds its keys.
constexpr int Objects = 5000;
// Under this role the tree's items carry the address of their MobData as an integer; runClient
// turns it back into a pointer.
constexpr int RoleRecord = Qt::UserRole + 1;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The prefix and 13 padded digits make 15 characters: device 42 becomes 860000000000042.
QByteArray modem(int i)
{
    return "86" + QByteArray::number(i).rightJustified(13, '0');
}

// The sum is the XOR of the body's bytes as two upper-case hex digits; the '*' and '!' around it
// are not part of it. For the body "AB", 0x41 ^ 0x42 = 0x03, so the result is "AB*03!".
QByteArray withSum(const QByteArray& body)
{
    quint8 x = 0;
    for (char c : body)
        x ^= quint8(c);
    return body + '*' + QByteArray::number(x, 16).rightJustified(2, '0').toUpper() + '!';
}

// Builds the packet for record k of a device. The time goes out in UTC and to the second, so two
// records of one device need different seconds to be told apart. The first coordinate moves by 10
// per record, so k = 3 gives 37617560.
QByteArray position(int device, qint64 t, int k)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
    return withSum("GSr," + modem(device) + ",4,0,00,3," + d.toString(QStringLiteral("ddMMyy")).toLatin1() + ','
                   + d.toString(QStringLiteral("hhmmss")).toLatin1() + ',' + QByteArray::number(37617530 + k * 10)
                   + ",55755820,0,45,270,9,0");
}

// Sender and clients match a position by object and second alone. The object takes the upper 32
// bits, the time the lower; the step through quint32 keeps a sign from spreading into the object's
// half. Object 1 at time 5 gives 4294967301.
quint64 key(int object, int time)
{
    return (quint64(quint32(object)) << 32) | quint32(time);
}

// Answers yes to questions and drops notices, because nobody sits at an offscreen client to close
// a dialog.
class Silent : public ClientPrompter
{
public:
    bool question(QWidget*, const QString&, const QString&) override { return true; }
    void information(QWidget*, const QString&, const QString&) override {}
};

// ---------------------------------------------------------------------------------------------
// The client: a host with Linkgate and Monitoring; every position its model takes is noted as
// "object time ms" in the output file, flushed every 200 ms. "ready" on stdout once every object
// is in the tree.

int runClient(const QString& dir, const QString& out)
{
    // Declared before the host, so it is destroyed after it and can still answer while the host
    // shuts down.
    Silent silent;
    ClientPrompter::setActive(&silent);
    qputenv("TESSIL_CLIENT_DIR", dir.toUtf8());
    MainWindow host(dir);
    host.setFlushInterval(50);
    host.start();
    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QByteArray pending;
    // The newest time noted per object: every row of an object and every other role it changes
    // report too, and this observer must cost the client next to nothing.
    QHash<int, int> newest;
    QStandardItemModel* model = nullptr;
    auto note = [&](const QModelIndex& from, const QModelIndex& to, const QVector<int>& roles) {
        // In Qt an empty role list means that anything may have changed, so such a signal has to
        // be looked at too.
        if (!roles.isEmpty() && !roles.contains(RoleRecord))
            return;
        // One time stamp serves the whole signal, taken on entry, so the work in the loop does not
        // lengthen the delays of later rows.
        const qint64 ms = nowMs();
        for (int row = from.row(); row <= to.row(); ++row) {
            // The record is read from column 0, whichever column the signal named.
            const QModelIndex index = from.sibling(row, 0);
            const auto* r = reinterpret_cast<const MobData*>(quintptr(index.data(RoleRecord).toULongLong()));
            if (!r || r->id <= 0)
                continue;
            int& last = newest[r->id];
            // A new object starts at 0, so its first record is noted. Times 105, 105, 104, 106
            // leave lines for 105 and 106. A record that comes after a newer one of the same
            // object is not noted, and runCase counts it as missing.
            if (r->time_unix <= last)
                continue;
            last = r->time_unix;
            pending += QByteArray::number(r->id) + ' ' + QByteArray::number(r->time_unix) + ' ' + QByteArray::number(ms) + '\n';
        }
    };
    QTimer flush;
    // The same timer first looks for the filled tree and then writes out the notes. The 200 ms it
    // may hold a line back do not enter the figures, because the line already carries its receipt
    // time.
    QObject::connect(&flush, &QTimer::timeout, [&] {
        if (!model) {
            QMultiHash<uint, QStandardItem*>* items = host.GetObjectItems();
            if (items && items->size() >= Objects) {
                // Any item leads to the model. Once it is set this branch is not entered again, so
                // dataChanged is connected once.
                model = items->begin().value()->model();
                // Connected before "ready" is printed: the parent starts its cases after that
                // word, so their positions find the observer in place.
                QObject::connect(model, &QStandardItemModel::dataChanged, note);
                std::printf("ready\n");
                std::fflush(stdout);
            }
        }
        if (!pending.isEmpty()) {
            file.write(pending);
            file.flush();
            pending.clear();
        }
    });
    flush.start(200);
    return qApp->exec();
}

// ---------------------------------------------------------------------------------------------
// The server side

struct Site
{
    // First member, so it is destroyed last: the directory goes after the QProcess that works in
    // it.
    QTemporaryDir tmp;
    QString server;
    QString hub;
    quint16 gatewayPort = 0;
    quint16 devicePort = 0;
    QProcess keldrun;
    QStringList buses;
    QMap<QString, qint64> pids; // process name -> pid

    // The path does double duty: startSite writes the settings there and later finds the running
    // server by it.
    QString ini(const QString& bus) const { return server + "/Settings/" + bus + ".ini"; }
};

// Runs before the servers start, so they find a filled database. User names count from live1, and
// main gives client c the login of user c; names and password here must agree with the ones
// written there.
bool seed(const QSqlDatabase& db, int users)
{
    TestBuild::Fleet fleet;
    fleet.objects = Objects;
    fleet.groups = 50;
    fleet.sensors = 5;
    fleet.modems = true;
    if (!TestBuild::addFleet(db, fleet))
        return false;
    for (int u = 1; u <= users; ++u) {
        const int user = TestBuild::addUser(db, QStringLiteral("live%1").arg(u), QStringLiteral("pw"));
        if (user <= 0 || !TestBuild::watchFleet(db, user, Objects))
            return false;
    }
    return true;
}

bool startSite(Site& s, const TestDatabase& tdb, const fake::Certificates& certs, bool routewatch)
{
    s.server = s.tmp.path() + "/server";
    QDir().mkpath(s.server + "/Settings");
    QDir().mkpath(s.server + "/Certificates");
    QDir().mkpath(s.tmp.path() + "/state");
    // program, bus, links, [Main] keys
    struct Entry
    {
        QString program, bus, links;
        QMap<QString, QString> main;
    };
    // The port is chosen here because the receiver's settings and the devices must both use it.
    s.devicePort = TestPorts::tcp();
    QList<Entry> entries{
        {"Archive", "DOvariro1", "", {}},
        {"Watchserver", "Watchserver1", routewatch ? "Routewatch1" : "", {}},
        // As the default scheme lays it out: with Routewatch, records reach the Archive through
        // Watchserver and Routewatch.
        {"Tr206Inlet", "Tr206Inlet1", routewatch ? "Watchserver1" : "DOvariro1 Watchserver1",
         {{"TCP_Port", QString::number(s.devicePort)}, {"LogLevel", "0"}, {"DefiniteConnectionTimeout", "600"},
          {"IndefiniteConnectionTimeout", "600"}}},
    };
    // Slot 1 puts Routewatch after the Archive and before Watchserver, so that with or without it
    // an entry links to buses listed before it.
    if (routewatch)
        entries.insert(1, {"Routewatch", "Routewatch1", "DOvariro1", {}});
    for (const Entry& e : entries) {
        // QFile::copy does not overwrite, so a program already in place is left alone. The copy
        // keeps the file's permissions, which leaves it executable.
        if (!QFile::exists(s.server + "/" + e.program)
            && !QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/") + e.program, s.server + "/" + e.program)) {
            fprintf(stderr, "bench_live_road: %s not built\n", qPrintable(e.program));
            return false;
        }
    }
    // A missing supervisor is not reported here; it shows when waitForStarted fails below.
    QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/Keldrun"), s.server + "/Keldrun");
    QFile::copy(certs.path("ca.pem"), s.server + "/Certificates/ca.pem");
    QFile::copy(certs.path("gateway.pem"), s.server + "/Certificates/server.pem");
    QFile::copy(certs.path("gateway-key.pem"), s.server + "/Certificates/server-key.pem");
    // The process id in the name keeps two runs at the same time on hubs of their own.
    s.hub = "LiveRoad" + QString::number(QCoreApplication::applicationPid());
    s.gatewayPort = TestPorts::tcp();
    QSettings k(s.ini("keldrun"), QSettings::IniFormat);
    tdb.writeBaseKeys(k);
    k.setValue("Base/AdminServerName", s.hub);
    k.setValue("Base/AdminPort", s.gatewayPort);
    k.setValue("Base/RequestCertificates", 1);
    k.setValue("Base/DelayedStartTimeout", 30);
    // Has to match the number of Plugin groups the loop writes: 4 with Routewatch, 3 without.
    k.setValue("Base/CountPlugins", entries.size());
    QString scheme;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries.at(i);
        k.setValue(QStringLiteral("Plugin%1/PluginName").arg(i), e.program);
        k.setValue(QStringLiteral("Plugin%1/PluginPath").arg(i), "./" + e.program);
        // This object ends with its loop pass, and its destructor writes the file out, so the
        // servers' settings are on disk before the supervisor starts.
        QSettings ini(s.ini(e.bus), QSettings::IniFormat);
        tdb.writeBaseKeys(ini);
        ini.setValue("Base/ServerName", e.bus);
        ini.setValue("Base/AdminServerName", s.hub);
        ini.setValue("Base/Connections", e.links);
        ini.setValue("Base/Log", 1);
        ini.setValue("Base/LogName", s.tmp.path() + "/logs/" + e.bus);
        ini.setValue("Keldrun/Enabled", "True");
        for (auto it = e.main.cbegin(); it != e.main.cend(); ++it)
            ini.setValue("Main/" + it.key(), it.value());
        // One line per server, with the index giving a place 60 further on. With Routewatch, entry
        // 2 becomes "Watchserver Watchserver1 0 120 100 50 0 0".
        scheme += QStringLiteral("%1 %2 0 %3 100 50 0 0\n").arg(e.program, e.bus).arg(60 * i);
        s.buses << e.bus;
    }
    // Unlike the settings in the loop, k lives to the end of the function, so it must be written
    // out by hand before Keldrun reads it.
    k.sync();
    QFile file(s.server + "/Settings/shema.conf");
    file.open(QIODevice::WriteOnly);
    file.write(scheme.trimmed().toUtf8());
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Temporary files that follow TMPDIR land in the site's directory and go with it.
    env.insert("TMPDIR", s.tmp.path() + "/state");
    s.keldrun.setProcessEnvironment(env);
    s.keldrun.setWorkingDirectory(s.server);
    s.keldrun.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.keldrun.start(s.server + "/Keldrun", {"-e"});
    if (!s.keldrun.waitForStarted(30000))
        return false;
    // Every server and the device port up.
    const bool up = fake::waitFor(
        [&] {
            for (const QString& bus : qAsConst(s.buses)) {
                const qint64 pid = processWithIni(s.ini(bus));
                if (pid <= 0)
                    return false;
                // Each poll notes the pids afresh, so a server that was started again while others
                // were still coming up is held by its latest pid.
                s.pids[bus] = pid;
            }
            // Asked last: the port is tried once each server has a process.
            return TestPorts::answers(s.devicePort);
        },
        600000);
    s.pids["Keldrun"] = s.keldrun.processId();
    return up;
}

// ---------------------------------------------------------------------------------------------
// The devices

// Every device connected, or none: a load short of devices would give figures for a smaller site.
std::vector<int> openDevices(quint16 port, qint64 t)
{
    // One process holds 5,000 sockets here, more than the 1,024 open files that are a common
    // default limit.
    PlainSockets::raiseFileLimit();
    QString why;
    // Each device opens with its record 0, stamped t. The place of a socket in the result is its
    // device number.
    const std::vector<int> fds = PlainSockets::openAll(port, Objects, [t](int i) { return position(i, t, 0); }, &why);
    if (fds.empty())
        fprintf(stderr, "bench_live_road: %s\n", qPrintable(why));
    return fds;
}

// ---------------------------------------------------------------------------------------------
// Cases

struct Client
{
    QProcess process;
    QString out;
    // Moves past whole lines only, so a later take() starts at the beginning of a line.
    qint64 read = 0; // bytes of out taken
    // Kept from case to case; record numbers run on through the cases, so old entries do not match
    // new keys.
    QHash<quint64, qint64> got;
    bool ready = false;

    // Reads what the client added since the last call. It may have been caught in the middle of a
    // line: from "1 100 5", a newline and "2 10", the last newline is at 7, read grows by 8 and "2
    // 10" waits for the next call. A file not yet there is simply no news.
    void take()
    {
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(read))
            return;
        const QByteArray bytes = f.readAll();
        const int end = bytes.lastIndexOf('\n');
        if (end < 0)
            return;
        read += end + 1;
        for (const QByteArray& line : bytes.left(end).split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3)
                got.insert(key(parts[0].toInt(), parts[1].toInt()), parts[2].toLongLong());
        }
    }
};

// Nearest rank on a sorted copy, so the caller's order stays. The index is p * (n - 1) rounded: of
// 10, 20, 30, 40 the median is index 2, that is 30. An empty list gives 0.
double percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return double(v[size_t(std::min<double>(double(v.size() - 1), p * double(v.size() - 1) + 0.5))]);
}

struct Feed
{
    std::vector<int> fds;
    // Not reset between cases. A repeated number would repeat a time, and the clients note an
    // object's record only when it is newer than the last.
    std::vector<int> next; // per device: its next record's number
    qint64 base = 0;       // time of record 0 of every device
};

// Feeds one case, waits for the stragglers and prints the figures. The clients are already
// running; m says that the first m of them are counted.
void runCase(Site& site, Feed& feed, std::vector<std::unique_ptr<Client>>& clients, int m, int rate, int seconds)
{
    // Sent positions of this case: key -> ms, in send order.
    std::vector<std::pair<quint64, qint64>> sent;
    // Room for the whole case at once, so the list does not have to grow and copy itself while the
    // feed is being timed.
    sent.reserve(size_t(rate) * size_t(seconds));
    QMap<QString, double> cpu0;
    for (auto it = site.pids.cbegin(); it != site.pids.cend(); ++it)
        cpu0[it.key()] = ProcessTime::cpuMs(it.value());
    // These names must begin with "client" and a number from 1, because the printing loop at the
    // end finds the process again from the name.
    for (int c = 0; c < m; ++c)
        cpu0[QStringLiteral("client%1").arg(c + 1)] = ProcessTime::cpuMs(clients[size_t(c)]->process.processId());

    const qint64 total = qint64(rate) * seconds;
    QElapsedTimer t;
    t.start();
    qint64 done = 0;
    int turn = 0;
    QElapsedTimer drained;
    drained.start();
    while (done < total) {
        // The count due comes from the time passed, not from the number of loop passes, so a late
        // pass catches up: at 1,000 a second, 10 ms late means 10 records in a row. The cap ends
        // the case at exactly total.
        const qint64 due = qMin(total, qint64(double(rate) * double(t.nsecsElapsed()) / 1e9));
        while (done < due) {
            // Round robin from device 0. At 500 a second for 15 s, 7,500 records give the first
            // 2,500 devices two each and the others one.
            const int i = turn++ % Objects;
            // Counted up before use, because record 0 went out when the device connected.
            const int k = ++feed.next[size_t(i)];
            const qint64 time = feed.base + k;
            PlainSockets::sendAll(feed.fds[size_t(i)], position(i, time, k));
            // The clients are other processes, so both ends use the wall clock; an elapsed timer
            // of this process could not be compared with their stamps.
            sent.emplace_back(key(i + 1, int(time)), nowMs());
            ++done;
        }
        // Draining concerns the whole set of 5,000 sockets, so it is done at most every 300 ms and
        // not on every pass.
        if (drained.elapsed() >= 300) {
            PlainSockets::drain(feed.fds);
            drained.restart();
        }
        // Gives up the processor between bursts and lets Qt handle the events of the child
        // processes.
        QTest::qWait(1);
    }
    const double feedSeconds = double(t.nsecsElapsed()) / 1e9;
    // Wait until every client has every position, or 30 s of nothing new.
    auto missing = [&](Client& c) {
        c.take();
        qint64 n = 0;
        for (const auto& s : sent)
            n += c.got.contains(s.first) ? 0 : 1;
        return n;
    };
    QElapsedTimer quiet;
    quiet.start();
    // No real count is -1, so the first pass registers as a change and starts the quiet time anew.
    qint64 lastMissing = -1;
    for (;;) {
        qint64 miss = 0;
        for (int c = 0; c < m; ++c)
            miss += missing(*clients[size_t(c)]);
        if (miss == 0)
            break;
        // Any change in the count starts the 30 s again, so a slow but moving backlog is waited
        // for to its end, while a lost position ends the wait.
        if (miss != lastMissing) {
            lastMissing = miss;
            quiet.restart();
        } else if (quiet.elapsed() > 30000) {
            break;
        }
        PlainSockets::drain(feed.fds);
        QTest::qWait(250);
    }

    std::vector<qint64> delays, first, last;
    qint64 arrived = 0;
    // Starts at the first send, so the span used for the rate below cannot be negative.
    qint64 lastReceipt = sent.empty() ? 0 : sent.front().second;
    // Quarters go by send order: of 15,000 positions, 0 to 3,749 are the first and 11,250 to
    // 14,999 the last. With fewer than four positions both stay empty.
    const size_t quarter = sent.size() / 4;
    for (int c = 0; c < m; ++c) {
        const Client& cl = *clients[size_t(c)];
        for (size_t i = 0; i < sent.size(); ++i) {
            const auto it = cl.got.constFind(sent[i].first);
            if (it == cl.got.constEnd())
                continue;
            // The send stamp is taken after the write, so a receipt stamp could come out earlier;
            // such a delay counts as 0.
            const qint64 d = qMax<qint64>(0, *it - sent[i].second);
            lastReceipt = qMax(lastReceipt, *it);
            ++arrived;
            delays.push_back(d);
            if (i < quarter)
                first.push_back(d);
            else if (i >= sent.size() - quarter)
                last.push_back(d);
        }
    }
    const qint64 expected = qint64(sent.size()) * m;
    const double p50 = percentile(delays, 0.5);
    const double p99 = percentile(delays, 0.99);
    const double worst = delays.empty() ? 0 : double(*std::max_element(delays.begin(), delays.end()));
    // The 250 ms keep small medians from tipping the verdict: with 40 ms in the first quarter, the
    // last may reach 2 * 40 + 250 = 330 ms and still be flat.
    const bool growing = arrived < expected || percentile(last, 0.5) > 2 * percentile(first, 0.5) + 250;
    std::printf("live road %d/s to %d clients: p50 %.0f ms, p99 %.0f ms, worst %.0f ms, backlog %s\n", rate, m, p50, p99,
                worst, growing ? "growing" : "flat");
    // Divides by the longer of the feeding time and the time from first send to last receipt.
    // 15,000 records fed in 15 s whose last one arrives after 20 s give 750 a second, not 1,000.
    std::printf("live road %d/s to %d clients received: %.0f records/s per client (%lld of %lld)\n", rate, m,
                double(arrived) / m / qMax(feedSeconds, double(lastReceipt - sent.front().second) / 1000.0),
                arrived, expected);
    for (auto it = cpu0.cbegin(); it != cpu0.cend(); ++it) {
        qint64 pid = site.pids.value(it.key());
        if (it.key().startsWith("client"))
            pid = clients[size_t(it.key().mid(6).toInt() - 1)]->process.processId();
        // The second reading is taken here, so the work on the backlog after the feed is included.
        // It is spread over the records sent, not over the copies delivered: 3,000 ms for 15,000
        // records print as 2,000.
        std::printf("live road %d/s to %d clients %s cpu: %.0f ms per 10000 records\n", rate, m, qPrintable(it.key()),
                    (ProcessTime::cpuMs(pid) - it.value()) * 10000.0 / double(total));
    }
    std::fflush(stdout);
}

// Empty parts are skipped, so "500,,1000" gives two numbers.
QList<int> numbers(const QString& text)
{
    QList<int> r;
    for (const QString& p : text.split(',', Qt::SkipEmptyParts))
        r << p.toInt();
    return r;
}

} // namespace

int main(int argc, char* argv[])
{
    // Must come before QApplication, which picks its platform when it is built. The clients
    // started below inherit it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
    const QStringList args = app.arguments();
    // Branches off before the database and the certificates, which belong to the measuring process
    // alone.
    if (args.size() == 4 && args.at(1) == QLatin1String("--client"))
        return runClient(args.at(2), args.at(3));

    QList<int> rates{500, 1000, 2000, 5000, 10000};
    QList<int> counts{1, 5};
    int seconds = 15;
    bool routewatch = true;
    // Options apply from left to right, and a later one wins: "quick seconds=20" runs 20 s a case,
    // "seconds=20 quick" runs 8.
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("quick")) {
            rates = {1000, 5000};
            seconds = 8;
        } else if (a == QLatin1String("noroutewatch")) {
            routewatch = false;
        } else if (a.startsWith(QLatin1String("seconds="))) {
            seconds = a.mid(8).toInt();
        } else if (a.startsWith(QLatin1String("rates="))) {
            rates = numbers(a.mid(6));
        } else if (a.startsWith(QLatin1String("clients="))) {
            counts = numbers(a.mid(8));
        }
    }
    if (!TestDatabase::available()) {
        fprintf(stderr, "bench_live_road: no test database; run bench/run-with-db.sh bench_live_road\n");
        return 1;
    }
    fake::Certificates certs;
    if (!certs.make()) {
        fprintf(stderr, "bench_live_road: %s\n", qPrintable(certs.error));
        return 1;
    }
    // Users and clients are set up once, for the largest case; smaller cases use the first of
    // them.
    const int most = *std::max_element(counts.begin(), counts.end());
    TestDatabase tdb(QStringLiteral("live_road"));
    if (!tdb.isOpen() || !seed(tdb.db(), most))
        return 1;
    Site site;
    // Setting LIVE_ROAD_KEEP to any non-empty value keeps the directory with its logs and settings
    // for a look afterwards.
    site.tmp.setAutoRemove(qEnvironmentVariableIsEmpty("LIVE_ROAD_KEEP"));
    fprintf(stderr, "# site in %s\n", qPrintable(site.tmp.path()));
    if (!startSite(site, tdb, certs, routewatch)) {
        fprintf(stderr, "bench_live_road: the server side did not start\n");
        return 1;
    }
    auto stopSite = [&] {
        site.keldrun.terminate();
        if (!site.keldrun.waitForFinished(30000))
            site.keldrun.kill();
        // A server the supervisor did not see end in time goes too.
        for (auto it = site.pids.cbegin(); it != site.pids.cend(); ++it) {
            // Signal 0 delivers nothing and merely tells whether the process is there. Keldrun is
            // left out because its QProcess has dealt with it above.
            if (it.key() != QLatin1String("Keldrun") && ::kill(pid_t(it.value()), 0) == 0) {
                fprintf(stderr, "# %s still ran after the supervisor's stop\n", qPrintable(it.key()));
                ::kill(pid_t(it.value()), SIGKILL);
            }
        }
    };

    fprintf(stderr, "# servers up\n");
    Feed feed;
    // Device times start 20 s behind the clock and then move one second per record, whatever the
    // rate. Over 5,000 devices, 10,000 records a second move them two seconds each second, faster
    // than the clock.
    feed.base = QDateTime::currentSecsSinceEpoch() - 20;
    feed.fds = openDevices(site.devicePort, feed.base);
    if (feed.fds.empty()) {
        stopSite();
        return 1;
    }
    feed.next.assign(size_t(Objects), 0);
    QTest::qWait(2000);
    PlainSockets::drain(feed.fds);

    // Held by pointer because a QProcess cannot be moved, and because the ready handler below
    // keeps the address of its Client while the vector grows.
    std::vector<std::unique_ptr<Client>> clients;
    for (int c = 1; c <= most; ++c) {
        auto cl = std::make_unique<Client>();
        const QString dir = site.tmp.path() + QStringLiteral("/client%1").arg(c);
        QDir().mkpath(dir + "/plugins");
        QFile::copy(QStringLiteral(LINKGATE_PLUGIN), dir + "/plugins/libLinkgate.so");
        QFile::copy(QStringLiteral(MONITORING_PLUGIN), dir + "/plugins/libMonitoring.so");
        certs.installClient(dir);
        QSettings s(dir + "/Settings/Linkgate.ini", QSettings::IniFormat);
        s.setValue("Base/Connection", QStringLiteral("localhost:%1").arg(site.gatewayPort));
        s.setValue("Base/Login", QStringLiteral("live%1").arg(c));
        s.setValue("Base/Password", "pw");
        s.setValue("Base/AuthorizationAtStartUp", true);
        s.setValue("Base/CheckingUpdatesEnabled", false);
        // The settings must be on disk before the process starts; s itself lives until the end of
        // the loop pass.
        s.sync();
        cl->out = site.tmp.path() + QStringLiteral("/client%1.txt").arg(c);
        cl->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&cl->process, &QProcess::readyReadStandardOutput, [p = cl.get()] {
            if (p->process.readAllStandardOutput().contains("ready"))
                p->ready = true;
        });
        // With the program name these make the four arguments that main checks for client mode.
        cl->process.start(args.at(0), {"--client", dir, cl->out});
        clients.push_back(std::move(cl));
    }
    if (!fake::waitFor([&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->ready; }); },
                       120000)) {
        fprintf(stderr, "bench_live_road: not every client filled its tree\n");
        stopSite();
        return 1;
    }
    fprintf(stderr, "# clients ready\n");
    // The logins' own work (trees, last states, rights) ends before the first case counts.
    QTest::qWait(15000);
    // Counts the cores this process may run on, which can be fewer than the machine has.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    sched_getaffinity(0, sizeof cores, &cores);
    std::printf("# %d objects, %d s a case%s; cores: %d\n", Objects, seconds, routewatch ? "" : ", without Routewatch",
                CPU_COUNT(&cores));
    for (int m : qAsConst(counts)) {
        for (int rate : qAsConst(rates))
            runCase(site, feed, clients, m, rate, seconds);
    }
    // The clients end first and the device sockets close next, so the servers are stopped with no
    // load left on them.
    for (auto& c : clients) {
        c->process.terminate();
        if (!c->process.waitForFinished(10000))
            c->process.kill();
    }
    for (int fd : feed.fds) {
        if (fd >= 0)
            ::close(fd);
    }
    stopSite();
    return 0;
}
