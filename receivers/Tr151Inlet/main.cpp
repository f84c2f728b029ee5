#include "receivers/Tr151Inlet/tr151inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Tr151Inlet>(argc, argv);
}
