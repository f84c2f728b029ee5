/*
 * Runs the TransNavigationRelay server and returns its exit code.
 */
#include "bus/servermain.h"
#include "servers/TransNavigationRelay/transnavigationrelay.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TransNavigationRelay>(argc, argv);
}
