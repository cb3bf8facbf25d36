#pragma once

// The whole program: application, main window, About box, message loop.
// main runs it, and so does the start-up benchmark.
int RunZorvane(int &argc, char **argv);
