#include "supervisor/tplugin.h"

TPlugin::TPlugin(QObject* parent)
    : QProcess(parent)
{
    // Output the supervisor never reads would pile up in memory: hand it to our own channels.
    setProcessChannelMode(QProcess::ForwardedChannels);
    setStandardInputFile(QProcess::nullDevice());
}

TPlugin::~TPlugin() = default;

void TPlugin::startProgram()
{
    start(path, arguments, QIODevice::ReadWrite);
}

void TPlugin::stop()
{
    enabled = false;
    if (state() == QProcess::NotRunning)
        return;
    terminate();
    if (!waitForFinished(stopWaitMs)) {
        kill();
        waitForFinished(stopWaitMs);
    }
}
