/*
 * Hands the command line to runServerProgram, instantiated for the WialonRelay server.
 */
#include "bus/servermain.h"
#include "servers/WialonRelay/wialonrelay.h"

int main(int argc, char* argv[])
{
    return runServerProgram<WialonRelay>(argc, argv);
}
