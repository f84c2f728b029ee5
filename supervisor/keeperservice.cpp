#include "supervisor/keeperservice.h"

#include <QDir>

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
