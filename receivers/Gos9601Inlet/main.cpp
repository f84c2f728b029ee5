#include "receivers/Gos9601Inlet/gos9601inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Gos9601Inlet>(argc, argv);
}
