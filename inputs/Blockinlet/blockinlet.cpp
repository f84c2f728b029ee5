#include "inputs/Blockinlet/blockinlet.h"

Blockinlet::Blockinlet(QObject* parent)
    : TKernelInputPoint(BlockCore::BlockProtocol, parent)
{
}
