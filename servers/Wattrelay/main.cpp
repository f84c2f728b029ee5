/*
 * Runs Wattrelay through the shared runServerProgram, whose result becomes the exit code.
 */
#include "bus/servermain.h"
#include "servers/Wattrelay/wattrelay.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Wattrelay>(argc, argv);
}
