#include "receivers/CuberInlet/cuberinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<CuberInlet>(argc, argv);
}
