#include "receivers/EgtsInlet/egtsinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<EgtsInlet>(argc, argv);
}
