#pragma once

// The time corrector server as a stage on the record road: it joins the bus under its "ServerName", so the
// programs that send to it find it, and passes every data frame it takes on unchanged to its
// "Connections". It corrects no record times. "About" and "QuitSignal" are answered.

#include "servers/StreamPeer/streampeer.h"

class TKernelClockmend : public TStreamPeer
{
    Q_OBJECT
public:
    explicit TKernelClockmend(QObject* parent = nullptr);
};
