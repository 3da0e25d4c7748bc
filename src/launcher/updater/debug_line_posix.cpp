/*
 * Writes the line to stderr as it stands; fputs adds no newline.
 */
#include "launcher/updater/debug_line.h"

#include <cstdio>

void platform_debug_line(const char* line) {
    std::fputs(line, stderr);
}
