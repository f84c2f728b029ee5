/*
 * The constructor only forwards to TStreamPeer, so a behaviour change there reaches this server
 * too.
 */
#include "servers/Mailherald/tkernelmailherald.h"

TKernelMailherald::TKernelMailherald(QObject* parent)
    : TStreamPeer(QStringLiteral("Mailherald"), QStringLiteral("44:e19b07c5a2f8"), parent)
{
}
