/*
 * Hands start-up to the shared server runner, with TKernelReplay as kernel.
 */
#include "bus/servermain.h"
#include "servers/Replayserver/tkernelreplay.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelReplay>(argc, argv);
}
