/*
 * Runs the SOAP relay by handing its kernel class to runServerProgram.
 */
#include "bus/servermain.h"
#include "servers/SoapRelay/soaprelay.h"

int main(int argc, char* argv[])
{
    return runServerProgram<SoapRelay>(argc, argv);
}
