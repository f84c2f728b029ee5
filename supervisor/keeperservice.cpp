#include "supervisor/keeperservice.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <cstdio>

namespace {

// What a cut-off update leaves: its journal, its stage, or backups it had not packed.
bool cutUpdateLeft(const QString& appDir)
{
    const QString root = appDir + QStringLiteral("/../");
    if (QFileInfo::exists(root + QStringLiteral("Updates/.update.journal")) || QFileInfo::exists(root + QStringLiteral(".velt.stage")))
        return true;
    const QStringList hidden{QStringLiteral(".velt-*")};
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    return !QDir(root + QStringLiteral("Backups")).entryList(hidden, all).isEmpty()
        || !QDir(root + QStringLiteral(".velt.backups")).entryList(hidden, all).isEmpty();
}

// Before the kernel starts a single server: an update cut off by a kill or a power loss is
// undone or finished by the updater, so the servers never run a mix of two revisions. False
// when an update holds the installation with the server down: the service must not start.
bool recoverCutUpdate(const QString& appDir)
{
    const QString updater = appDir + QStringLiteral("/../Updates/VeltUpdater");
    if (!cutUpdateLeft(appDir) || !QFileInfo(updater).isExecutable())
        return true;
    std::fprintf(stderr, "An unfinished update was found: %s --recover\n", QFile::encodeName(updater).constData());
    QProcess recovery;
    recovery.setProcessChannelMode(QProcess::ForwardedChannels);
    recovery.start(updater, {QStringLiteral("--recover")});
    while (!recovery.waitForFinished(30000) && recovery.state() != QProcess::NotRunning) {
    }
    const bool ran = recovery.error() != QProcess::FailedToStart && recovery.exitStatus() == QProcess::NormalExit;
    if (ran && recovery.exitCode() == 3) {
        std::fprintf(stderr, "An update holds the installation with the server stopped: the service does not start now.\n");
        return false;
    }
    if (!ran || recovery.exitCode() != 0)
        std::fprintf(stderr, "The unfinished update could not be recovered; see the updater's log in %s\n",
                     QFile::encodeName(QDir::cleanPath(appDir + QStringLiteral("/../Updates/log"))).constData());
    return true;
}

} // namespace

KeeperService::KeeperService(int argc, char** argv)
    : ServiceBase<QCoreApplication>(argc, argv, QStringLiteral("Velt5 Keldrun"), QStringLiteral("keldrundaemon"))
{
    setServiceDescription(QStringLiteral("Velt5 Keldrun Daemon"));
    setServiceFlags(CanBeSuspended);
    setStartupType(AutoStartup);
}

KeeperService::~KeeperService()
{
    delete kernel;
    kernel = nullptr;
}

void KeeperService::start()
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!recoverCutUpdate(QCoreApplication::applicationDirPath())) {
        QTimer::singleShot(0, QCoreApplication::instance(), []() { QCoreApplication::exit(3); });
        return;
    }
    TKernelKeldrun::Options options = TKernelKeldrun::defaultOptions();
    // Test-only: a shorter watchdog tick, so tests of the running service take seconds.
    const int tickMs = qEnvironmentVariableIntValue("KELDRUN_TICK_MS");
    if (tickMs >= 10 && tickMs <= 1000)
        options.tickMs = tickMs;
    kernel = new TKernelKeldrun(options);
}

void KeeperService::stop()
{
    if (kernel) {
        kernel->PluginsSelfStop();
        delete kernel;
        kernel = nullptr;
    }
}

void KeeperService::pause()
{
    if (kernel)
        kernel->PluginsSelfStop();
}

void KeeperService::resume()
{
}
