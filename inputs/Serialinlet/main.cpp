/*
 * Starts the server program with the Serialinlet kernel as its type argument.
 */
#include "bus/servermain.h"
#include "inputs/Serialinlet/serialinlet.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelInputPoint>(argc, argv, QStringLiteral("Ruzidarov"));
}
