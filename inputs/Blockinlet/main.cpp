#include "inputs/Blockinlet/blockinlet.h"

int main(int argc, char* argv[])
{
    return runInputPoint([] { return new Blockinlet(nullptr); }, argc, argv);
}
