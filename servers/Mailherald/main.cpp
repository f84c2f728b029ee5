/*
 * Hands main's arguments unchanged to runServerProgram, which is told the kernel class by template
 * argument.
 */
#include "bus/servermain.h"
#include "servers/Mailherald/tkernelmailherald.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelMailherald>(argc, argv);
}
