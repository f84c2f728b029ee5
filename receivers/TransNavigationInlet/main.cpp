#include "receivers/TransNavigationInlet/transnavigationinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<TransNavigationInlet>(argc, argv);
}
