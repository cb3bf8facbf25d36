// The game's start-up exactly as main runs it; FirstIdleProbe.cpp ends it at
// the first idle moment after the window is painted. Run by bench/startup.sh.

#include "Zorvane.h"

int main(int argc, char *argv[])
{
    return RunZorvane(argc, argv);
}
