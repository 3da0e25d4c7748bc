#pragma once
// A web view lost after start-up (its environment or controller failed, its browser died, or the
// page never said "ready") is made again once; when that fails too, the launcher goes on without a
// page: it lets the update run end, starts the game and closes. Main thread only; what it keeps is
// in window_state().

#include <windows.h>

// Starts the wait for "ready" of the web view just requested.
void watch_page_ready();

// The window's ready timer has elapsed.
void page_ready_time_up();

// The page host's on_lost: acts once the current web view handler has returned.
void web_view_lost_later();

// The web view is gone: releases it and makes it again, or goes on without a page.
void web_view_lost();

// Called after every page message: without a page, the update run's end starts the game and
// closes the window. With a page, or while a run is under way, does nothing.
void start_game_if_run_over_without_page();

// The game was started from the page: a web view lost from now on changes nothing.
void note_game_started();

// The window timer that bounds the wait for "ready".
inline constexpr UINT_PTR page_ready_timer = 1;
