/*
 * Starts the shared receiver program with the FM4XXX receiver as its kernel.
 */
#include "receivers/Fm4xxxInlet/fm4xxxinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Fm4xxxInlet>(argc, argv);
}
