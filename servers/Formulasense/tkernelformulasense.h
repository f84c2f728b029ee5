#pragma once

// The virtual sensors server as a bus peer only: it joins the bus under its "ServerName", so the
// programs that send to it find it, and takes their frames. It computes no virtual sensors: no formula is read or evaluated.
// "QuitSignal" ends it.

#include "bus/tserverplugin.h"

#include <QHash>

class TKernelFormulasense : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TKernelFormulasense(QObject* parent = nullptr);

    bool LoadSettings(QString iniPath);
    void setExitOnQuit(bool on) { exitOnQuit = on; }

    // Data frames taken, by type.
    qint64 framesTaken(uchar type) const { return taken.value(type); }

public slots:
    void AdminCommand(QByteArray& command, QByteArray& data, int id, TMyLocalSocket* link);
    void NewData(uchar type, QByteArray& data, TMyLocalSocket* link);

private:
    QHash<uchar, qint64> taken;
    bool exitOnQuit = true;
};
