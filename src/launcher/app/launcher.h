#pragma once
// Start-up: cuts the command line, sets up the process and the folder layout, chooses the mode
// and runs it. Returns the process's exit code: 1 after a failed installation, else 0.
// `release_key_pems`: the public keys the release manifest must be signed with; none: unsigned.
// `serial_floor_record`: the built-in floor's text ("torvale-serial-floor:N").

#include <windows.h>

#include <string_view>
#include <vector>

int run_launcher(HINSTANCE instance, int show, const std::vector<std::string_view>& release_key_pems,
                 std::string_view serial_floor_record);
