#pragma once

// The main() of every server program:
//
//   #include "bus/servermain.h"
//   #include "mykernel.h"
//   int main(int argc, char* argv[]) { return runServerProgram<TMyKernel>(argc, argv); }
//
// The kernel needs a constructor callable as Kernel(QObject* parent) and a LoadSettings(QString).
// The exit code is the event loop's: 5 when the supervisor link closes.
//
// SIGTERM and SIGINT stop the program as "QuitSignal" does: the event loop takes no further work
// and ends with 0, then the kernel is destroyed (flushing and closing its database) before main
// returns. A kernel with a slower stop of its own (a writer to drain) declares stopOnSignal() and
// ends the event loop itself.

#include "bus/stopsignals.h"
#include "common/tlog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <type_traits>
#include <utility>

// Every path given after "-settings", in order. A flag without a path names nothing, and a value
// starting with '-' is the next option, not a file name ("-settings -settings a.ini" names a.ini).
inline QStringList settingsPathsOf(const QStringList& args)
{
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) != QLatin1String("-settings"))
            continue;
        if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-')))
            paths.append(args.at(i + 1));
        else
            qWarning("-settings without a path: ignored");
    }
    return paths;
}

// The last path given after "-settings"; empty when there is none (the default ini is used).
inline QString serverSettingsPath(const QStringList& args)
{
    const QStringList paths = settingsPathsOf(args);
    return paths.isEmpty() ? QString() : paths.last();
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

template <class Kernel, class = void>
struct HasOwnSignalStop : std::false_type
{
};

template <class Kernel>
struct HasOwnSignalStop<Kernel, std::void_t<decltype(std::declval<Kernel&>().stopOnSignal())>> : std::true_type
{
};

// Handles the stop signals from now on and stops the kernel on them, logged.
template <class Kernel>
void stopOnSignals(StopSignals& stops, Kernel& kernel)
{
    stops.install();
    QObject::connect(&stops, &StopSignals::received, &stops, [&kernel](int number) {
        logMessage(QCoreApplication::translate("ServerMain", "Stop signal %1 received: stopping").arg(number));
        if constexpr (HasOwnSignalStop<Kernel>::value) {
            kernel.stopOnSignal();
        } else {
            (void)kernel;
            QCoreApplication::exit(0);
        }
    });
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
    StopSignals stops;
    Kernel kernel(nullptr);
    stopOnSignals(stops, kernel);
    kernel.LoadSettings(ini);
    kernel.Start();
    logMessage(QCoreApplication::translate("ServerMain", "Start %1, library version %2, settings \"%3\"")
                   .arg(name, getTessilVersion(), ini));
    return app.exec();
}
