#include "bus/servermain.h"
#include "inputs/NavisetInlet/navisetinlet.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelInputPoint>(argc, argv, QStringLiteral("NavisetInlet"));
}
