#include "bus/servermain.h"
#include "servers/Routewatch/routewatch.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Routewatch>(argc, argv);
}
