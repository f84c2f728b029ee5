#include "servers/Clockmend/tkernelclockmend.h"

TKernelClockmend::TKernelClockmend(QObject* parent)
    : TStreamPeer(QStringLiteral("Clockmend"), QStringLiteral("18:5d7a2e9f0c63"), parent)
{
}
