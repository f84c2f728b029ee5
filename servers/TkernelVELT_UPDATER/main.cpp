#include "bus/servermain.h"
#include "common/tlog.h"
#include "servers/TkernelVELT_UPDATER/tkernelvelt_updater.h"

#include <QCoreApplication>
#include <QTranslator>

#include <malloc.h>

int main(int argc, char* argv[])
{
    preferPlainEventDispatcher();
    // An archive passes through the socket buffer (pieces of 16 KiB and more), the frame and the
    // command's data, up to 49 MB each. With fixed low thresholds every piece goes back to the
    // system when freed; glibc's sliding ones keep the socket buffer's pieces in the heap (store's
    // peak 115 MB instead of 125 to 160 MB for a 45 MB archive, bench_updater_store).
    mallopt(M_MMAP_THRESHOLD, 16 << 10);
    mallopt(M_TRIM_THRESHOLD, 16 << 10);
    QCoreApplication app(argc, argv);

    // Beside the program, which is the supervisor's working folder as well.
    QTranslator translator;
    if (translator.load(QStringLiteral("TkernelVELT_UPDATER.qm"), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);

    StopSignals stops;
    TkernelVELT_UPDATER kernel(nullptr);
    stopOnSignals(stops, kernel);
    kernel.LoadSettings(serverSettingsPath(QCoreApplication::arguments()));
    logMessage(QStringLiteral("Start TkernelVELT_UPDATER Ok!"));
    return app.exec();
}
