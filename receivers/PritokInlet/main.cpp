#include "receivers/PritokInlet/pritokinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<PritokInlet>(argc, argv);
}
