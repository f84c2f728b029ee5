#include "receivers/Gos7707Inlet/gos7707inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Gos7707Inlet>(argc, argv);
}
