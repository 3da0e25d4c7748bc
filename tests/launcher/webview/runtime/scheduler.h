#pragma once
// Work the test runtime does later, on the thread's message loop, as a real runtime delivers its
// completions and events: through the pump, never inside the call that asked for them.

#include <functional>

// Runs `task` on a later pass of the message loop of the calling thread.
void later(std::function<void()> task);

// Called on every pass (about every 10 ms) after the tasks: the script's turn.
void set_idle_step(std::function<void()> step);

// Whether the scheduler's timer has been set (it calls into this library from then on).
bool scheduler_started();
