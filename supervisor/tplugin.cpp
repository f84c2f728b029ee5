#include "supervisor/tplugin.h"

#include "supervisor/schemefile.h"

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
    const QString file = path.startsWith(QLatin1String("./")) ? path.mid(2) : path;
    return isPlainFileName(file) ? file : QString();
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
