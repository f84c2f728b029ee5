#include "receivers/MercurialInlet/mercurialinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<MercurialInlet>(argc, argv);
}
