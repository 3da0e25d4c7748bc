#pragma once
// Work a web view handler asks for, done after the handler has returned: the runtime does not
// support a window torn down, a modal loop run or a browser opened from inside its handlers.

#include <functional>
#include <string_view>

// Runs `task` on the window thread once the current message is done (main thread only). Tasks
// run in the order they were queued; those still waiting when the window is gone are dropped.
void run_later(std::function<void()> task);

// Runs the tasks queued so far; the window's handling of WM_RUN_LATER.
void run_pending_tasks();

// Opens an outside address in the player's browser once the current handler has returned.
void open_outside_later(std::wstring_view address);
