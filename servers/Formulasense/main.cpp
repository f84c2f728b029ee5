/*
 * Starts the TKernelFormulasense process; whatever runServerProgram returns is the exit code.
 */
#include "bus/servermain.h"
#include "servers/Formulasense/tkernelformulasense.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelFormulasense>(argc, argv);
}
