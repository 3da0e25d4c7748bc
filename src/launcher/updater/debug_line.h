#pragma once
// The launcher's one diagnostic line (how much of the pictures pack a rebuild fetched). It goes to
// the debugger on Windows and to stderr elsewhere; a test can catch it on its own thread instead.

#include <string>

void write_debug_line(const char* line);

// While set, lines written on this thread are appended to `*capture` instead of being output.
// nullptr restores the platform's output.
void capture_debug_lines(std::string* capture);

// The platform's output; write_debug_line calls it when no capture is set.
void platform_debug_line(const char* line);
