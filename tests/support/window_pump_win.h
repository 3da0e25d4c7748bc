#pragma once
// Handles the window messages of a test's thread, as the launcher's loop would, until a condition
// holds: the window tests drive the real window procedure and page word handler this way.

#include <windows.h>

#include <chrono>
#include <functional>
#include <thread>

// Handles every message waiting for this thread's windows.
inline void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Pumps until `done` holds or `most` has passed; whether it holds.
inline bool pump_until(const std::function<bool()>& done,
                       std::chrono::milliseconds most = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}
