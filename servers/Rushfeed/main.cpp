/*
 * Runs the Rushfeed server by handing its kernel type to runServerProgram.
 */
#include "bus/servermain.h"
#include "servers/Rushfeed/tkernelrushfeedserver.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelRushfeedServer>(argc, argv);
}
