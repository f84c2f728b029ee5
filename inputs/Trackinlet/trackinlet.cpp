#include "inputs/Trackinlet/trackinlet.h"

Trackinlet::Trackinlet(QObject* parent)
    : TKernelInputPoint(BlockCore::TextReports, parent)
{
}
