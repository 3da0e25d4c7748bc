#pragma once
// A bound on a whole torvale-sync run: a check in CI must end, whatever the site does.

#include <cstdint>

// After `seconds`, prints that the run took too long and ends the process with `exit_code`. The
// process ending first ends the watch with it.
void start_watchdog(std::uint64_t seconds, int exit_code);
