#include "bus/servermain.h"
#include "servers/Clockmend/tkernelclockmend.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelClockmend>(argc, argv);
}
