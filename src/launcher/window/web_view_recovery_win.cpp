#include "launcher/window/web_view_recovery.h"

#include "launcher/core/folders.h"
#include "launcher/core/game_start.h"
#include "launcher/webview/page_host.h"
#include "launcher/window/later.h"
#include "launcher/window/window.h"
#include "launcher/window/window_records.h"

namespace {

// The runtime is there, so its download page would not help: no prompt.
void go_on_without_page() {
    window_records& state = window_state();
    state.without_page = true;
    SetWindowTextW(main_window, L"Torvale - updating...");
    // A run that ended "failed" would have offered the player another try: take it.
    if (!state.update_busy && !state.can_play) start_update_worker();
    start_game_if_run_over_without_page();
}

}  // namespace

void watch_page_ready() {
    SetTimer(main_window, page_ready_timer, window_state().page_ready_bound_ms, nullptr);
}

void page_ready_time_up() {
    KillTimer(main_window, page_ready_timer);
    if (!window_state().page_ready) web_view_lost();
}

void web_view_lost_later() {
    run_later(web_view_lost);
}

void web_view_lost() {
    window_records& state = window_state();
    if (state.game_started || state.without_page || !IsWindow(main_window)) return;
    KillTimer(main_window, page_ready_timer);
    release_web_view();
    state.page_ready = false;
    if (state.remakes_left > 0) {
        --state.remakes_left;
        if (restart_page()) {
            watch_page_ready();
            return;
        }
    }
    go_on_without_page();
}

// Without a page nothing can ask to play: once the update run has ended, the game is started
// whatever the outcome, as when no runtime is installed at all.
void start_game_if_run_over_without_page() {
    window_records& state = window_state();
    if (!state.without_page || state.update_busy) return;
    state.without_page = false;
    state.game_started = true;
    start_game(game_folder);
    close_main_window();
}

void note_game_started() {
    window_state().game_started = true;
}
