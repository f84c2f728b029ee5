/*
 * Process entry point: runServerProgram gets the kernel type, and its result becomes the exit
 * code.
 */
#include "bus/servermain.h"
#include "servers/Fixsieve/tkernelfixsieve.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelFixsieve>(argc, argv);
}
