#pragma once
// Start-up: cuts the command line, sets up the process and the folder layout, chooses the mode
// and runs it. Returns the process's exit code: 1 after a failed installation, else 0.

#include <windows.h>

int run_launcher(HINSTANCE instance, int show);
