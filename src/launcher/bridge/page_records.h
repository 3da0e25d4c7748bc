#pragma once
// What the window thread remembers of the page messages it hands on: the two flags that steer the
// page's words, whether the page has said "ready", and the newest state, notes and build messages,
// which are replayed when it does. Read and written on the window thread only, so no lock.

#include <string>
#include <string_view>

extern bool page_ready;   // the page has said "ready" at least once
extern bool can_play;     // the newest state was "ready" or "offline"
extern bool update_busy;  // an update run is under way
extern std::u16string last_state_message;
extern std::u16string last_notes_message;
extern std::u16string last_build_message;

// Records one page message. A message's kind and state word are read from its beginning only
// (the launcher always writes "t" first and the state word right after it), so text that came
// from the network inside a notes or status body can never pass for a state.
void record_page_message(std::u16string_view message);
