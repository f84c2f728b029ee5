/*
 * Starts the server program with TKernelInputPoint as its kernel.
 */
#include "bus/servermain.h"
#include "inputs/Radioinlet/radioinlet.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelInputPoint>(argc, argv, QStringLiteral("Ruzidarov"));
}
