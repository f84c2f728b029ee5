/*
 * Runs Profilekeep inside the shared server runner and returns its exit code.
 */
#include "bus/servermain.h"
#include "servers/Profilekeep/profilekeep.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Profilekeep>(argc, argv);
}
