#pragma once
// The swap of a new launcher, done on the window thread when the update run has one waiting.

#include <string_view>

// The window's handling of a run that ended with a new launcher proven by `expected_sha256`.
// Swaps the running executable and closes the window, or after a failure ends the busy time and
// starts a new update run.
void replace_launcher(std::string_view expected_sha256);
