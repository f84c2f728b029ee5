/*
 * Runs the WialonInlet receiver through the shared receiver main and hands its result back as the
 * process's exit code.
 */
#include "receivers/WialonInlet/wialoninlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<WialonInlet>(argc, argv);
}
