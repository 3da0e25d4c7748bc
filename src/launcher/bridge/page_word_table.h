#pragma once
// What each page word asks for. A word is compared whole and exactly, code unit by code unit,
// case included; anything else is ignored.

#include <optional>
#include <string>
#include <string_view>

enum class page_action {
    none,
    handshake,   // "ready"
    play,        // "play", only while the game may be started
    status,      // "status"
    options,     // "options"
    support,     // "support"
    discord,     // "discord"
    set_option,  // "set:NAME=VALUE"
    drag,        // "drag"
    retry,       // "retry"
    repair,      // "repair": a run that reads every game file, whatever the record says
    close,       // "close"
    minimise,    // "minimise"
};

page_action page_word_action(std::u16string_view word, bool can_play);

struct setting_change {
    std::string name;   // UTF-8, before the first "="
    std::string value;  // UTF-8, after it; may be empty or hold more "="
};

// The name and value of a "set:" word; nothing when the text after "set:" is empty (up to its
// first zero) or holds no "=".
std::optional<setting_change> setting_from_word(std::u16string_view word);
