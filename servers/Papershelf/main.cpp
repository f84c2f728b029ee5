/*
 * Hands the process over to the shared server runner with Papershelf as the server.
 */
#include "bus/servermain.h"
#include "servers/Papershelf/papershelf.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Papershelf>(argc, argv);
}
