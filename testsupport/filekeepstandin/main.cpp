#include "bus/servermain.h"
#include "testsupport/filekeepstandin/filekeepstandin.h"

int main(int argc, char* argv[])
{
    return runServerProgram<FilekeepStandin>(argc, argv);
}
