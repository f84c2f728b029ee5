/*
 * Hands the command line to runServerProgram for Wattserver and returns its result as the exit
 * code.
 */
#include "bus/servermain.h"
#include "servers/Wattserver/wattserver.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Wattserver>(argc, argv);
}
