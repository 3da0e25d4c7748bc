#pragma once
// Everything the window thread keeps between messages, in one place: its page records (what it
// keeps of the page messages it hands on), the web view's recovery and the work put off until a
// web view handler has returned. Read and written on the window thread only, so no lock; reached
// through window_state() alone.

#include <deque>
#include <functional>
#include <string>
#include <string_view>

// How long the page may take from the environment request to its "ready", in milliseconds.
inline constexpr unsigned default_page_ready_bound_ms = 30000;

struct window_records {
    // The page records: whether the page has said "ready" at least once, the two flags that steer
    // the page's words, and the newest state, notes and build messages, replayed once it is ready.
    bool page_ready = false;
    bool can_play = false;     // the newest state was "ready" or "offline"
    bool update_busy = false;  // an update run is under way
    std::u16string last_state_message;
    std::u16string last_notes_message;
    std::u16string last_build_message;

    // The web view's recovery: how long "ready" may take, how many more times a lost web view is
    // made again, whether the game was started from the page (a web view lost from then on changes
    // nothing), and whether the launcher goes on without a page.
    unsigned page_ready_bound_ms = default_page_ready_bound_ms;
    int remakes_left = 1;
    bool game_started = false;
    bool without_page = false;

    // run_later's tasks, in the order they were queued.
    std::deque<std::function<void()>> later_tasks;
};

// The window thread's one set of records.
window_records& window_state();

// Keeps what `message` changes of the page records: the newest state (with both flags), notes or
// build message. Other kinds leave them as they were.
void record_page_message(window_records& records, std::u16string_view message);
