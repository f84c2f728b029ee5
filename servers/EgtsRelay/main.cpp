#include "bus/servermain.h"
#include "servers/EgtsRelay/egtsrelay.h"

int main(int argc, char* argv[])
{
    // The texts are those of the Wialon relay, whose kernel this relay grew from.
    return runServerProgram<EgtsRelay>(argc, argv, QStringLiteral("WialonRelay"));
}
