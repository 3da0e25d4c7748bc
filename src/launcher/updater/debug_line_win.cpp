/*
 * Hands the line to the debugger as it stands, with no newline added.
 */
#include "launcher/updater/debug_line.h"

#include <windows.h>

void platform_debug_line(const char* line) {
    OutputDebugStringA(line);
}
