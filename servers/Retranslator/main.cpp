/*
 * Runs the Retranslator plugin as a server program.
 */
#include "bus/servermain.h"
#include "servers/Retranslator/retranslator.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Retranslator>(argc, argv);
}
