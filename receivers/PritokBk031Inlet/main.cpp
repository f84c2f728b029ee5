#include "receivers/PritokBk031Inlet/pritokbk031inlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<PritokBk031Inlet>(argc, argv);
}
