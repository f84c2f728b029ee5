#include "supervisor/tplugin.h"

#include "supervisor/schemenames/schemenames.h"

TPlugin::TPlugin(QObject* parent)
    : QProcess(parent)
{
    // Output the supervisor never reads would pile up in memory: hand it to our own channels.
    setProcessChannelMode(QProcess::ForwardedChannels);
    setStandardInputFile(QProcess::nullDevice());
}

TPlugin::~TPlugin() = default;

QString TPlugin::programFile(const QString& path)
{
    return programFileOfPath(path);
}

void TPlugin::startProgram(const QString& appDir)
{
    const QString file = programFile(path);
    if (file.isEmpty())
        return;
    start(appDir + QLatin1Char('/') + file, arguments, QIODevice::ReadWrite);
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
