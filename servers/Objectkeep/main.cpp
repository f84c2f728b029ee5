/*
 * Hands the command line to runServerProgram, instantiated for TKernelObjectkeep.
 */
#include "bus/servermain.h"
#include "servers/Objectkeep/tkernelobjectkeep.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelObjectkeep>(argc, argv);
}
