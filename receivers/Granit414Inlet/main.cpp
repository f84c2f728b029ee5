#include "receivers/Granit414Inlet/granit414inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<Granit>(argc, argv);
}
