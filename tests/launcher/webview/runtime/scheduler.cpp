/*
 * Queues closures and runs them from a 10 ms thread timer, whose ticks arrive only while the
 * calling thread pumps messages.
 */
#include "scheduler.h"

#include <windows.h>

#include <deque>
#include <utility>

namespace {

std::deque<std::function<void()>> tasks;
std::function<void()> idle_step;
UINT_PTR timer = 0;

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    std::deque<std::function<void()>> now;
    // A task that calls later() lands in the emptied queue and waits for the next tick.
    now.swap(tasks);
    for (auto& task : now) task();
    if (idle_step) idle_step();
}

void ensure_timer() {
    if (!timer) timer = SetTimer(nullptr, 0, 10, tick);
}

}  // namespace

void later(std::function<void()> task) {
    tasks.push_back(std::move(task));
    ensure_timer();
}

void set_idle_step(std::function<void()> step) {
    idle_step = std::move(step);
    ensure_timer();
}

bool scheduler_started() {
    return timer != 0;
}
