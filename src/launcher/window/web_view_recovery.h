#pragma once
// A web view lost after start-up (its environment or controller failed, its browser died, or the
// page never said "ready") is made again once; when that fails too, the launcher goes on without a
// page: it lets the update run end, starts the game and closes. Main thread only.

#include <windows.h>

// How long the page may take from the environment request to its "ready", in milliseconds.
inline constexpr unsigned default_page_ready_bound_ms = 30000;
extern unsigned page_ready_bound_ms;

// Starts the wait for "ready" of the web view just requested.
void watch_page_ready();

// The window's ready timer has elapsed.
void page_ready_time_up();

// The page host's on_lost: acts once the current web view handler has returned.
void web_view_lost_later();

// The web view is gone: releases it and makes it again, or goes on without a page.
void web_view_lost();

// After every page message: without a page, the update run's end starts the game.
void after_page_message();

// The game was started from the page: a web view lost from now on changes nothing.
void note_game_started();

// The window timer that bounds the wait for "ready".
inline constexpr UINT_PTR page_ready_timer = 1;
