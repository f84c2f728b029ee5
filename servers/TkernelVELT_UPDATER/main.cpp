#include "bus/servermain.h"
#include "common/tlog.h"
#include "servers/TkernelVELT_UPDATER/tkernelvelt_updater.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char* argv[])
{
    preferPlainEventDispatcher();
    QCoreApplication app(argc, argv);

    // Beside the program, which is the supervisor's working folder as well.
    QTranslator translator;
    if (translator.load(QStringLiteral("TkernelVELT_UPDATER.qm"), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);

    TkernelVELT_UPDATER kernel(nullptr);
    kernel.LoadSettings(serverSettingsPath(QCoreApplication::arguments()));
    logMessage(QStringLiteral("Start TkernelVELT_UPDATER Ok!"));
    return app.exec();
}
