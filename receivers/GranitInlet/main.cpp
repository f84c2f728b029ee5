#include "receivers/GranitInlet/granitinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<GranitInlet>(argc, argv);
}
