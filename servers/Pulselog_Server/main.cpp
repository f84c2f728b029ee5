/*
 * Hands the process over to runServerProgram with Pulselog as the server.
 */
#include "bus/servermain.h"
#include "servers/Pulselog_Server/pulselog.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Pulselog>(argc, argv);
}
