#pragma once
// What each page word asks for. A word is compared whole and exactly, code unit by code unit,
// case included; anything else is ignored.

#include <optional>
#include <string>
#include <string_view>

enum class page_action {
    none,
    handshake,    // "ready"
    play,         // "play", only while the game may be started
    status,       // "status"
    options,      // "options"
    support,      // "support"
    discord,      // "discord"
    set_option,   // "set:NAME=VALUE"
    drag,         // "drag"
    retry,        // "retry"
    repair,       // "repair": a run that reads every game file, whatever the record says
    close,        // "close"
    minimise,     // "minimise"
    proxy_login,  // "login:USER:PASSWORD": the login the proxy asked for, while no run is under way
    update_now,   // "update-now": the update that waits on a metered connection, fetched all the same
};

page_action page_word_action(std::u16string_view word, bool can_play);

// The text after "login:" of a proxy login word, as UTF-8 ("USER:PASSWORD"); nothing for another
// word. The caller keeps it out of every log.
std::optional<std::string> login_from_word(std::u16string_view word);

struct setting_change {
    std::string name;   // UTF-8, before the first "="
    std::string value;  // UTF-8, after it; may be empty or hold more "="
};

// The name and value of a "set:" word; nothing when the text after "set:" is empty (up to its
// first zero) or holds no "=".
std::optional<setting_change> setting_from_word(std::u16string_view word);
