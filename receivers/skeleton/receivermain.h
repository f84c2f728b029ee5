#pragma once

#include "bus/servermain.h"

// main() of every receiver program:
//
//   #include "receivers/skeleton/receivermain.h"
//   #include "receivers/MyInlet/myinlet.h"
//   int main(int argc, char* argv[]) { return runReceiverProgram<MyInlet>(argc, argv); }
//
// The kernel needs a constructor Kernel(QObject* parent) and a static receiverProfile().
// Command line: every "-settings <path>" loads the settings from that path, in order; a
// "-settings" with nothing or another option after it is ignored; without any "-settings <path>"
// the default ini loads once.

#include "receivers/skeleton/epolldispatcher.h"
#include "receivers/skeleton/receiverkernel.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTranslator>

// The settings paths the command line asks for, in order (an empty path: the default ini).
QStringList receiverSettingsLoads(const QStringList& args);

template <class Kernel>
int runReceiverProgram(int argc, char* argv[])
{
    // One pass of the loop costs what is ready, not what is open: thousands of devices.
    if (!EpollEventDispatcher::installForMainThread())
        preferPlainEventDispatcher();
    QCoreApplication app(argc, argv);
    const ReceiverProfile profile = Kernel::receiverProfile();

    // Looked up by its bare name in the working directory, then beside the executable.
    QTranslator translator;
    if (translator.load(profile.translation) || translator.load(profile.translation, QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);

    // Never destroyed: the supervisor restarts the program, and the template file stays.
    auto* kernel = new Kernel(nullptr);
    const QStringList loads = receiverSettingsLoads(QCoreApplication::arguments());
    for (const QString& path : loads)
        kernel->LoadSettings(path);
    return runReceiverLoop(*kernel);
}
