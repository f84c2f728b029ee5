#include "bus/servermain.h"
#include "servers/Watchserver/tkernelwatchserver.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelWatchserver>(argc, argv);
}
