#pragma once

// The main() of every server program:
//
//   #include "bus/servermain.h"
//   #include "mykernel.h"
//   int main(int argc, char* argv[]) { return runServerProgram<TMyKernel>(argc, argv); }
//
// The kernel needs a constructor callable as Kernel(QObject* parent) and a LoadSettings(QString).
// The exit code is the event loop's: 5 when the supervisor link closes.

#include "common/tlog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTranslator>

// The path after "-settings"; empty when the option or its value is missing (the default ini is used).
inline QString serverSettingsPath(const QStringList& args)
{
    const int i = args.indexOf(QStringLiteral("-settings"));
    if (i < 0 || i + 1 >= args.size())
        return QString();
    return args.at(i + 1);
}

// translationName: base name of the .qm file in the application directory; the program's own
// name when empty.
// Servers wait on many sockets at once; Qt's plain Unix dispatcher scales better with them than
// the GLib one (measured: about 1.5 times the records per second with 1,000 device links).
inline void preferPlainEventDispatcher()
{
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB"))
        qputenv("QT_NO_GLIB", "1");
}

template <class Kernel>
int runServerProgram(int argc, char* argv[], const QString& translationName = QString())
{
    preferPlainEventDispatcher();
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).baseName();

    QTranslator translator;
    if (translator.load(translationName.isEmpty() ? name : translationName, QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);

    const QString ini = serverSettingsPath(QCoreApplication::arguments());
    Kernel kernel(nullptr);
    kernel.LoadSettings(ini);
    kernel.Start();
    logMessage(QCoreApplication::translate("ServerMain", "Start %1, library version %2, settings \"%3\"")
                   .arg(name, getTessilVersion(), ini));
    return app.exec();
}
