#include "inputs/Trackinlet/trackinlet.h"

int main(int argc, char* argv[])
{
    return runInputPoint([] { return new Trackinlet(nullptr); }, argc, argv);
}
