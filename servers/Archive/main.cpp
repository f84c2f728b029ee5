/*
 * Hands the process to runServerProgram with TKernelArchive as its kernel.
 */
#include "bus/servermain.h"
#include "servers/Archive/tkernelarchive.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelArchive>(argc, argv);
}
