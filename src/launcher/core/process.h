#pragma once
// Starting other programs: the game, the installed launcher, the removal copy, a new launcher.

#include <string>

// The command line start_process gives a program: its quoted path, one blank, the arguments.
std::wstring process_command_line(const std::wstring& program, const std::wstring& arguments);

// Runs `program` (a full path) with that command line in the program's own folder and forgets it
// at once: nothing waits for it or watches it. True when the process was created.
bool start_process(const std::wstring& program, const std::wstring& arguments);
