#pragma once

// The position filter server as a stage on the record road: it joins the bus under its "ServerName", so the
// programs that send to it find it, and passes every data frame it takes on unchanged to its
// "Connections". It filters no positions: no record is dropped or changed. "About" and "QuitSignal" are answered.

#include "servers/StreamPeer/streampeer.h"

class TKernelFixsieve : public TStreamPeer
{
    Q_OBJECT
public:
    explicit TKernelFixsieve(QObject* parent = nullptr);
};
