/*
 * Supplies two fixed strings to TStreamPeer, which does all the work; nothing is overridden.
 */
#include "servers/Fixsieve/tkernelfixsieve.h"

TKernelFixsieve::TKernelFixsieve(QObject* parent)
    : TStreamPeer(QStringLiteral("Fixsieve"), QStringLiteral("29:c40e91a7b3d5"), parent)
{
}
