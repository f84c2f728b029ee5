#include "bus/servermain.h"
#include "servers/Wattreckon/wattreckon.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Wattreckon>(argc, argv);
}
