#include "receivers/S2115Inlet/s2115inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<S2115Inlet>(argc, argv);
}
