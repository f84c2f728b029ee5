// Client start-up: time from the start of the program's work to its first window shown, and the
// resident memory after start, with every built client plug-in loaded; the baseline is the bare
// host with an empty plugins folder. Each run is a fresh process (plug-in libraries load once per
// process); medians of the runs are printed.
//
//   bench_client_start [runs=5]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>

#include "shell/mainwindow.h"

namespace {

double rssMiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// One start in this process: prints "<ms> <MiB> <plug-ins>".
int child(int argc, char* argv[], const QString& appDir)
{
    QElapsedTimer t;
    t.start();
    QApplication app(argc, argv);
    auto* window = new MainWindow(appDir);
    window->setFlushInterval(0);
    const int plugins = window->start();
    window->resize(1280, 800);
    window->show();
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (t.elapsed() > 60000)
            return 2;
    }
    QCoreApplication::processEvents();
    const double ms = t.nsecsElapsed() / 1e6;
    std::printf("%.3f %.1f %d\n", ms, rssMiB(), plugins);
    std::fflush(stdout);
    delete window;
    return 0;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(v.size() / 2);
}

struct Runs
{
    QList<double> ms, mib;
    int plugins = 0;
};

bool runOnce(const QString& self, const QString& appDir, Runs& r)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(self, {QStringLiteral("--child"), appDir});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return false;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 3)
        return false;
    r.ms << f.at(0).toDouble();
    r.mib << f.at(1).toDouble();
    r.plugins = f.at(2).toInt();
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc >= 3 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv, QString::fromLocal8Bit(argv[2]));

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    QTemporaryDir full, bare;
    QDir(full.path()).mkpath(QStringLiteral("plugins"));
    QDir(bare.path()).mkpath(QStringLiteral("plugins"));
    // Every built client plug-in, as the client's own folder holds them.
    const QDir built(QStringLiteral(CLIENT_BIN_DIR "/plugins"));
    for (const QString& name : built.entryList({QStringLiteral("*.so")}, QDir::Files))
        QFile::link(built.filePath(name), full.filePath(QStringLiteral("plugins/") + name));

    const QString self = QCoreApplication::applicationFilePath();
    Runs withPlugins, baseline;
    for (int i = 0; i < runs; ++i) {
        if (!runOnce(self, full.path(), withPlugins) || !runOnce(self, bare.path(), baseline)) {
            std::fprintf(stderr, "bench_client_start: a client run failed\n");
            return 1;
        }
    }
    const double ms = median(withPlugins.ms), msBare = median(baseline.ms);
    const double mib = median(withPlugins.mib), mibBare = median(baseline.mib);
    std::printf("client_start plugins: %d count\n", withPlugins.plugins);
    std::printf("client_start: %.1f ms\n", ms);
    std::printf("client_start_bare: %.1f ms\n", msBare);
    std::printf("client_start ratio: %.2f\n", msBare > 0 ? ms / msBare : 0.0);
    std::printf("client_memory: %.1f MiB\n", mib);
    std::printf("client_memory_bare: %.1f MiB\n", mibBare);
    std::printf("client_memory ratio: %.2f\n", mibBare > 0 ? mib / mibBare : 0.0);
    return 0;
}
