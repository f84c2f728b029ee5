/*
 * Starts the report kernel in a Qt event loop, with the stop signals tied to it before its
 * settings load.
 */
#include "servers/ReckonServer/tkernelreport.h"

#include "bus/servermain.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char* argv[])
{
    // Comes before QCoreApplication, whose constructor creates the main thread's event dispatcher.
    preferPlainEventDispatcher();
    QCoreApplication app(argc, argv);
    QTranslator translator;
    if (translator.load(QStringLiteral("VuduvAvavero.qm")))
        QCoreApplication::installTranslator(&translator);
    StopSignals stops;
    TkernelReport kernel;
    stopOnSignals(stops, kernel);
    kernel.LoadSettings(serverSettingsPath(QCoreApplication::arguments()));
    logMessage(QStringLiteral("Start ReckonServer Ok!"));
    return app.exec();
}
