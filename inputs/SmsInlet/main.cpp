#include "bus/servermain.h"
#include "inputs/SmsInlet/smsinlet.h"

int main(int argc, char* argv[])
{
    return runServerProgram<TKernelInputPoint>(argc, argv, QStringLiteral("SmsInlet"));
}
