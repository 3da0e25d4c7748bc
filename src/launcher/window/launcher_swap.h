#pragma once
// The swap of a new launcher, done on the window thread when the update run has one waiting.

// The handling of WM_REPLACE_LAUNCHER. Swaps the running executable and closes the window, or
// after a failure ends the busy time and starts a new update run.
void replace_launcher();
