#pragma once

// The e-mail notifications server as a stage on the record road: it joins the bus under its "ServerName", so the
// programs that send to it find it, and passes every data frame it takes on unchanged to its
// "Connections". It sends no e-mail. "About" and "QuitSignal" are answered.

#include "servers/StreamPeer/streampeer.h"

class TKernelMailherald : public TStreamPeer
{
    Q_OBJECT
public:
    explicit TKernelMailherald(QObject* parent = nullptr);
};
