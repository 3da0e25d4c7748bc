#pragma once
// A wait on the start-up thread that keeps its window answering: the run without a page waits
// for a busy server there, and a window that stopped handling its messages would look hung.

#include <cstdint>

// Handles the thread's messages until `wait_ms` have passed. Returns at once when the thread is
// asked to quit, leaving the request for the thread's own loop.
void wait_answering(std::uint32_t wait_ms);
