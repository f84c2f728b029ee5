#include "receivers/IntelliInlet/intelliinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<IntelliInlet>(argc, argv);
}
