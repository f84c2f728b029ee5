#include "bus/servermain.h"
#include "servers/Talkhub/talkhub.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Talkhub>(argc, argv);
}
