#include "receivers/AscInlet/ascinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<AscInlet>(argc, argv);
}
