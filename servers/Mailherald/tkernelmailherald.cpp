#include "servers/Mailherald/tkernelmailherald.h"

#include "common/settings.h"
#include "common/tlog.h"

#include <QCoreApplication>

TKernelMailherald::TKernelMailherald(QObject* parent)
    : TServerPlugin(parent)
{
    connect(connector, SIGNAL(NewCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)), this,
            SLOT(AdminCommand(QByteArray&,QByteArray&,int,TMyLocalSocket*)));
    connect(connector, SIGNAL(NewData(uchar,QByteArray&,TMyLocalSocket*)), this,
            SLOT(NewData(uchar,QByteArray&,TMyLocalSocket*)));
}

bool TKernelMailherald::LoadSettings(QString iniPath)
{
    TServerPlugin::LoadSettings(iniPath);
    logMessage(tr("Mailherald takes the frames of its peers and does nothing more with them"));
    return true;
}

void TKernelMailherald::NewData(uchar type, QByteArray&, TMyLocalSocket*)
{
    ++taken[type];
}

void TKernelMailherald::AdminCommand(QByteArray& command, QByteArray&, int, TMyLocalSocket*)
{
    if (command == "QuitSignal") {
        logMessage(tr("QuitSignal: stopping"));
        if (exitOnQuit)
            QCoreApplication::exit(0);
    }
}
