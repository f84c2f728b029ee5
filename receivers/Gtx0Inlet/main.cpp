#include "receivers/Gtx0Inlet/gtx0inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Gtx0Inlet>(argc, argv);
}
