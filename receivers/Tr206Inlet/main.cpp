#include "receivers/Tr206Inlet/tr206inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Tr206Inlet>(argc, argv);
}
