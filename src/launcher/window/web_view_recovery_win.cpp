#include "launcher/window/web_view_recovery.h"

#include "launcher/bridge/page_records.h"
#include "launcher/core/folders.h"
#include "launcher/core/process.h"
#include "launcher/webview/page_host.h"
#include "launcher/window/later.h"
#include "launcher/window/window.h"

unsigned page_ready_bound_ms = default_page_ready_bound_ms;

namespace {

int remakes_left = 1;
bool game_started = false;
bool without_page = false;

// Without a page nothing can ask to play: once the update run has ended, the game is started
// whatever the outcome, as when no runtime is installed at all.
void finish_without_page() {
    if (!without_page || update_busy) return;
    without_page = false;
    game_started = true;
    start_process(game_folder + L"torvale3d.exe", L"");
    close_main_window();
}

// The runtime is there, so its download page would not help: no prompt.
void go_on_without_page() {
    without_page = true;
    SetWindowTextW(main_window, L"Torvale - updating...");
    // A run that ended "failed" would have offered the player another try: take it.
    if (!update_busy && !can_play) start_update_worker();
    finish_without_page();
}

}  // namespace

void watch_page_ready() {
    SetTimer(main_window, page_ready_timer, page_ready_bound_ms, nullptr);
}

void page_ready_time_up() {
    KillTimer(main_window, page_ready_timer);
    if (!page_ready) web_view_lost();
}

void web_view_lost_later() {
    run_later(web_view_lost);
}

void web_view_lost() {
    if (game_started || without_page || !IsWindow(main_window)) return;
    KillTimer(main_window, page_ready_timer);
    release_web_view();
    page_ready = false;
    if (remakes_left > 0) {
        --remakes_left;
        if (restart_page()) {
            watch_page_ready();
            return;
        }
    }
    go_on_without_page();
}

void after_page_message() {
    finish_without_page();
}

void note_game_started() {
    game_started = true;
}
