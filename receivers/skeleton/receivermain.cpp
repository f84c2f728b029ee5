#include "receivers/skeleton/receivermain.h"

#include "common/tlog.h"

QStringList receiverSettingsLoads(const QStringList& args)
{
    // A flag without a path names nothing: loading the default ini again would undo the paths
    // given before it.
    QStringList loads = settingsPathsOf(args);
    if (loads.isEmpty())
        loads.append(QString());
    return loads;
}

int runReceiverLoop(TReceiverKernel& kernel)
{
    StopSignals stops;
    stopOnSignals(stops, kernel);
    kernel.Start();
    const ReceiverProfile::MainForm form = kernel.profile().mainForm;
    if (form != ReceiverProfile::MainLeaveLog && pLog)
        pLog->Enabled(true);
    logMessage(form == ReceiverProfile::MainLogOnCapital ? QStringLiteral("Start OK!") : QStringLiteral("Start Ok!"));
    // The start is on disk at once, whatever the batching of later entries.
    if (pLog)
        pLog->flushEntries();
    const int code = QCoreApplication::exec();
    // A normal stop keeps every buffered entry.
    if (pLog)
        pLog->flushEntries();
    return code;
}
