// The update archive store's "Addition" of a 45 MB archive: the store runs as a process in a
// temporary installation root (root/velt_server/, archives in root/Updates/), linked to a hub in
// this program that plays the supervisor. Prints the time from sending the command to its answer
// (aim 2 s), beside one plain write and fsync of the same bytes by this program, and the store's
// peak resident memory (VmHWM) against the archive's size (aim at most 3). Median of three runs,
// each replacing the archive. BENCH_STORE_MB sets the archive size in MB (10^6 bytes).

#include "bus/tconnector.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

// Serves both as the command sent and as the mark of its answer, which comes back under the same
// name.
const QByteArray kAdd = QByteArrayLiteral("Addition_OneArchives_from_Server_AdminVELTUpdater");

// The hub lives in this thread, so its sockets and timers work only while events are processed; a
// plain sleep would stall the very link being waited for. The loop runs in slices of about 1 ms,
// which is also the resolution of the measured times. The last check after the time limit still
// accepts a condition met in the final slice.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// A link can be listed before its socket is connected, so the state of each one is checked.
bool linkUp(TConnector* hub, const QString& peer)
{
    for (const TMyLocalSocket* s : hub->links(peer)) {
        if (s->state() == QLocalSocket::ConnectedState)
            return true;
    }
    return false;
}

// Peak resident set of a process in bytes, -1 when unreadable.
qint64 peakResident(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // A line "VmHWM: 46080 kB" gives 46080 after the label and the unit are cut off, and
        // 47185920 bytes as the result.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

double plainWrite(const QString& path, const QByteArray& bytes)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    // The order matters: flush hands Qt's buffer to the system, and only then can fsync force all
    // of it to disk. Any step that fails gives -1.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0)
        return -1;
    f.close();
    return t.nsecsElapsed() / 1e9;
}

// Takes a copy, so sorting leaves the caller's run order alone. {0.9, 0.4, 0.5} gives 0.5; an even
// count gives the upper of the two middle values, an empty list -1.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 mb = qEnvironmentVariableIsSet("BENCH_STORE_MB") ? qEnvironmentVariableIntValue("BENCH_STORE_MB") : 45;
    QTemporaryDir dir;
    const QString server = dir.path() + QStringLiteral("/velt_server");
    QDir().mkpath(server);
    QDir().mkpath(dir.path() + QStringLiteral("/Updates"));
    const QString program = server + QStringLiteral("/TkernelVELT_UPDATER");
    if (!QFile::copy(QStringLiteral(TESSIL_BIN_DIR "/TkernelVELT_UPDATER"), program))
        return 1;

    // The process id keeps two benchmarks running at once from meeting on the same socket names.
    const QString prefix = QStringLiteral("b%1_").arg(QCoreApplication::applicationPid());
    TConnector admin;
    admin.setTickInterval(20);
    admin.setWaitTimeout(2000);
    int answers = 0;
    QObject::connect(&admin, &TConnector::NewAction,
                     [&](QByteArray& command, QByteArray&, QByteArray&, QColor&, int, TMyLocalSocket*) {
                         if (command == kAdd)
                             ++answers;
                     });
    // Named after the handler is connected and before the store starts; the store finds this hub
    // by the same name in its settings.
    admin.SetServerName(prefix + QStringLiteral("Admin"));

    // No database keys: the supervisor's commands (-1) need no administrator check.
    const QString ini = server + QStringLiteral("/TkernelVELT_UPDATER.ini");
    {
        // The inner scope matters: QSettings writes its file at the latest when destroyed, so the
        // settings are on disk before the store is started.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("Base/ServerName"), prefix + QStringLiteral("Store1"));
        s.setValue(QStringLiteral("Base/AdminServerName"), prefix + QStringLiteral("Admin"));
        s.setValue(QStringLiteral("Base/Connections"), QString());
        s.setValue(QStringLiteral("Base/Log"), 0);
        s.setValue(QStringLiteral("Base/BusTickInterval"), 20);
    }
    // Declared after the temporary folder and so destroyed before it: on an early return the
    // process is killed first, then its files are removed.
    QProcess store;
    store.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    store.setStandardOutputFile(QProcess::nullDevice());
    store.start(program, {QStringLiteral("-settings"), ini});
    const QString storeName = prefix + QStringLiteral("Store1");
    // A started process is not yet reachable, so the command has to wait for the link as well.
    if (!store.waitForStarted(10000) || !waitFor([&] { return linkUp(&admin, storeName); }, 60000))
        return 1;

    // Random bytes cannot be compressed. The size is a multiple of 4 for any whole number of MB,
    // so filling by 32-bit words leaves no tail: 45 MB is 11250000 words.
    QByteArray archive(int(mb * 1000 * 1000), Qt::Uninitialized);
    QRandomGenerator random(45);
    random.fillRange(reinterpret_cast<quint32*>(archive.data()), archive.size() / 4);
    QByteArray request;
    {
        // The name comes first, then the archive with its length in front. The stream version is
        // fixed because the reader has to use a matching format. At 45 MB the request is 45000042
        // bytes: 38 for the name, 4 for the length and the archive.
        QDataStream out(&request, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_5);
        out << QStringLiteral("velt-45-i686.tbz2") << archive;
    }
    // Read after the link is up and before the first command, as the base for the later peak.
    // VmHWM does not fall by itself, so one reading after the runs covers all three.
    const qint64 idle = peakResident(store.processId());

    std::vector<double> seconds;
    std::vector<double> plain;
    for (int run = 0; run < 3; ++run) {
        // Counting from here makes each run wait for its own answer: the second starts with 1 and
        // ends when the count reaches 2.
        const int before = answers;
        QElapsedTimer t;
        t.start();
        admin.SetCommand(storeName, kAdd, request, -1);
        if (!waitFor([&] { return answers > before; }, 120000))
            return 1;
        seconds.push_back(t.nsecsElapsed() / 1e9);
        // Writing the same bytes right after each addition lets both times meet similar disk
        // conditions.
        plain.push_back(plainWrite(dir.path() + QStringLiteral("/plain.bin"), archive));
    }
    // Must be read before the store quits, since its /proc entry goes away with the process.
    const qint64 peak = peakResident(store.processId());
    QFile written(dir.path() + QStringLiteral("/Updates/velt-45-i686.tbz2"));
    // Compares the file left by the last run byte for byte with what was sent.
    const bool whole = written.open(QIODevice::ReadOnly) && written.readAll() == archive;

    admin.SetCommand(storeName, QByteArrayLiteral("QuitSignal"), QByteArray(), -1);
    store.waitForFinished(10000);

    QTextStream out(stdout);
    out << "updater_store_archive: " << QString::number(archive.size() / 1e6, 'f', 1) << " MB\n";
    out << "updater_store_addition: " << QString::number(median(seconds), 'f', 3) << " s\n";
    out << "updater_store_plain_write: " << QString::number(median(plain), 'f', 3) << " s\n";
    out << "updater_store_addition ratio: " << QString::number(median(seconds) / median(plain), 'f', 2) << "\n";
    out << "updater_store_idle_vmhwm: " << QString::number(idle / 1e6, 'f', 1) << " MB\n";
    out << "updater_store_vmhwm: " << QString::number(peak / 1e6, 'f', 1) << " MB\n";
    // Both sizes are in bytes: a peak of 135 MB for a 45 MB archive gives 3.00.
    out << "updater_store_vmhwm ratio: " << QString::number(double(peak) / archive.size(), 'f', 2) << "\n";
    out << "updater_store_archive_whole: " << (whole ? 1 : 0) << " bool\n";
    // Only the archive's content decides the exit code; a missed time or memory aim shows just in
    // the figures.
    return whole ? 0 : 1;
}
