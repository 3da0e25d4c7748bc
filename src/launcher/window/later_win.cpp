#include "launcher/window/later.h"

#include "launcher/window/outside_address.h"
#include "launcher/window/window.h"
#include "launcher/window/window_records.h"

#include <deque>
#include <string>
#include <utility>

// The window message that follows a task carries nothing: any process can post it, and all it can
// do is make the window run what was already queued.
void run_later(std::function<void()> task) {
    if (main_window == nullptr) return;
    window_state().later_tasks.push_back(std::move(task));
    PostMessageW(main_window, WM_RUN_LATER, 0, 0);
}

void run_pending_tasks() {
    std::deque<std::function<void()>>& tasks = window_state().later_tasks;
    while (!tasks.empty() && IsWindow(main_window)) {
        const std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        task();
    }
    if (!IsWindow(main_window)) tasks.clear();
}

void open_outside_later(std::wstring_view address) {
    run_later([text = std::wstring(address)] { open_external(text); });
}
