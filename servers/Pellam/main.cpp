#include "bus/servermain.h"
#include "servers/Pellam/provider.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Provider>(argc, argv, QStringLiteral("pellam"));
}
