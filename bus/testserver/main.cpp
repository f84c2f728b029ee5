#include "bus/servermain.h"
#include "bus/testserver/ttestserver.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TTestServer>(argc, argv);
}
