/*
 * Passes the event loop's exit code back to the system.
 */
#include "Zorvane.h"

int main(int argc, char *argv[])
{
    return RunZorvane(argc, argv);
}
