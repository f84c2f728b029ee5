/*
 * Runs Gatelog_Server through runServerProgram, whose result becomes the process exit code.
 */
#include "bus/servermain.h"
#include "servers/Filekeep/gatelog_server.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Gatelog_Server>(argc, argv);
}
