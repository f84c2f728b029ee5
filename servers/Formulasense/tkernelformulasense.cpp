#include "servers/Formulasense/tkernelformulasense.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>

TKernelFormulasense::TKernelFormulasense(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

bool TKernelFormulasense::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    logMessage(tr("Formulasense takes the frames of its peers and does nothing more with them"));
    return true;
}

void TKernelFormulasense::NewData(uchar type, QByteArray&, TMyLocalSocket*)
{
    ++taken[type];
}

void TKernelFormulasense::AdminCommand(QByteArray& command, QByteArray&, int, TMyLocalSocket*)
{
    if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        if (exitOnQuit)
            QCoreApplication::exit(0);
    }
}
