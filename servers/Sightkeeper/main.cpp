/*
 * Runs the visibility keeper by handing its kernel class to runServerProgram.
 */
#include "bus/servermain.h"
#include "servers/Sightkeeper/tkernelsightkeeper.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelSightkeeper>(argc, argv);
}
