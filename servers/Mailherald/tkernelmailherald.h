#pragma once

// The e-mail notifications server as a bus peer only: it joins the bus under its "ServerName", so the
// programs that send to it find it, and takes their frames. It sends no e-mail and opens no SMTP connection.
// "QuitSignal" ends it.

#include "bus/tserverplugin.h"

#include <QHash>

class TKernelMailherald : public TServerPlugin
{
    Q_OBJECT
public:
    explicit TKernelMailherald(QObject* parent = nullptr);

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
