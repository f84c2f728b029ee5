/*
 * Hands Wattregistry to the shared server runner, whose result becomes the exit code.
 */
#include "bus/servermain.h"
#include "servers/Wattregistry/wattregistry.h"

int main(int argc, char* argv[])
{
    return runServerProgram<Wattregistry>(argc, argv, QStringLiteral("Objectkeep"));
}
