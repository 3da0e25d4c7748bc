#pragma once
// The launcher's one window and its post office. Worker threads never touch the page or the web
// view: they post window messages, and the window thread records what they say and hands it on.

#include "launcher/updater/sync.h"

#include <windows.h>

#include <string>

// The wake-up: page messages wait in the window's own queue (post_page_message). The parameters
// are ignored, since any process can post this.
inline constexpr UINT WM_PAGE_MESSAGE = WM_APP + 1;
// "A new launcher waits beside the running one under its name with ".new" appended": a wake-up
// too; the request itself, with the digest that proved the new launcher, is in the queue.
inline constexpr UINT WM_REPLACE_LAUNCHER = WM_APP + 2;
// "Run what is queued": work put off until a web view handler has returned (later.h). The
// parameters are ignored, since any process can post this.
inline constexpr UINT WM_RUN_LATER = WM_APP + 3;

// The launcher window's class; another start finds the running launcher's window by it.
inline constexpr wchar_t window_class_name[] = L"TorvaleLauncher";

// Set once the window exists; never changed. Main thread only.
extern HWND main_window;

// Registers the window class, creates main_window at the system DPI's size in the middle of the
// work area, rounds its corners and shows it with `show`. False when there is no window.
bool create_main_window(HINSTANCE instance, int show);

// Closes the web view while its parent still exists, then destroys main_window: every way out
// goes through here (the page's close and play, Alt+F4, the launcher swap).
void close_main_window();

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Hands one page message to the window thread; callable from any thread. Messages reach the window
// thread in the order they were posted.
void post_page_message(std::u16string message);

// Queues the replay of the newest notes, build and state for the page (main thread only). The window
// shows them as it has them when it gets there, after every message posted before, and does not
// record them again: a replayed copy older than a message already waiting could otherwise undo
// that message's flags.
void post_page_replay();

// Starts an update run on a detached thread unless one is under way (main thread only). A run that
// ends ready goes on to the rolling check of the game's files; `depth` every_byte is a repair.
// `metered_allowed`: the player said to fetch the update on a metered connection.
void start_update_worker(check_depth depth = check_depth::trust_record, bool metered_allowed = false);

// Ends the rolling check at its next piece (any thread): the game is about to start, or another
// run is about to take the game folder.
void stop_rolling_check();
