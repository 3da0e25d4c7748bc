#pragma once
// What a page message is and, for a state message, what its state word allows: a pure reading the
// window applies to its page records.

#include <string_view>

enum class page_message_kind {
    state,
    notes,
    build,
    other
};

struct page_message_class {
    page_message_kind kind = page_message_kind::other;
    // State messages only: the state word is "ready" or "offline" / "checking" or "updating".
    bool can_play = false;
    bool update_busy = false;
};

// A message's kind and state word are read from its beginning only (the launcher always writes "t"
// first and the state word right after it), so text that came from the network inside a notes or
// status body can never pass for a state.
page_message_class classify_page_message(std::u16string_view message);
