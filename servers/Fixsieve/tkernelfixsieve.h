#pragma once

// The position filter server as a bus peer only: it joins the bus under its "ServerName", so the
// programs that send to it find it, and takes their frames. It filters no positions and hands no record on.
// "QuitSignal" ends it.

#include "bus/tserverplugin.h"

#include <QHash>

class TKernelFixsieve : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TKernelFixsieve(QObject* parent = nullptr);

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
