#include "receivers/GalileoSkyInlet/galileoskyinlet.h"
#include "receivers/skeleton/receivermain.h"

int main(int argc, char* argv[])
{
    return runReceiverProgram<GalileoSky>(argc, argv);
}
