#include "supervisor/keeperservice.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>

namespace {

// What a cut-off update leaves: its journal, or backups it had not packed.
bool cutUpdateLeft(const QString& appDir)
{
    if (QFileInfo::exists(appDir + QStringLiteral("/../Updates/.update.journal")))
        return true;
    return !QDir(appDir + QStringLiteral("/../Backups"))
                .entryList(QStringList{QStringLiteral(".velt-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                .isEmpty();
}

// Before the kernel starts a single server: an update cut off by a kill or a power loss is
// undone or finished by the updater, so the servers never run a mix of two revisions.
void recoverCutUpdate(const QString& appDir)
{
    const QString updater = appDir + QStringLiteral("/../Updates/VeltUpdater");
    if (!cutUpdateLeft(appDir) || !QFileInfo(updater).isExecutable())
        return;
    std::fprintf(stderr, "An unfinished update was found: %s --recover\n", QFile::encodeName(updater).constData());
    QProcess recovery;
    recovery.setProcessChannelMode(QProcess::ForwardedChannels);
    recovery.start(updater, {QStringLiteral("--recover")});
    while (!recovery.waitForFinished(30000) && recovery.state() != QProcess::NotRunning) {
    }
    if (recovery.error() == QProcess::FailedToStart || recovery.exitStatus() != QProcess::NormalExit || recovery.exitCode() != 0)
        std::fprintf(stderr, "The unfinished update could not be recovered; see the updater's log in %s\n",
                     QFile::encodeName(QDir::cleanPath(appDir + QStringLiteral("/../Updates/log"))).constData());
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
    recoverCutUpdate(QCoreApplication::applicationDirPath());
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
