#pragma once

// The virtual sensors server as a stage on the record road: it joins the bus under its "ServerName", so the
// programs that send to it find it, and passes every data frame it takes on unchanged to its
// "Connections". It computes no virtual sensors: no formula is read or evaluated. "About" and "QuitSignal" are answered.

#include "servers/StreamPeer/streampeer.h"

class TKernelFormulasense : public TStreamPeer
{
    Q_OBJECT
public:
    explicit TKernelFormulasense(QObject* parent = nullptr);
};
