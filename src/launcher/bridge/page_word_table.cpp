/*
 * Turns a word from the page into an action, and takes the payload out of the two kinds of word
 * that carry one. The action and the payload come from separate calls on the same word, which
 * share the prefixes.
 */
#include "launcher/bridge/page_word_table.h"

#include "common/text.h"

namespace {

constexpr std::u16string_view set_prefix = u"set:";
constexpr std::u16string_view login_prefix = u"login:";

// Words of every length that no earlier test took: a setting, or one of the window's words.
page_action other_word(std::u16string_view word) {
    if (word.starts_with(set_prefix)) return page_action::set_option;
    if (word.starts_with(login_prefix)) return page_action::proxy_login;
    if (word == u"update-now") return page_action::update_now;
    if (word == u"drag") return page_action::drag;
    if (word == u"retry") return page_action::retry;
    if (word == u"close") return page_action::close;
    if (word == u"minimise") return page_action::minimise;
    return page_action::none;
}

}  // namespace

page_action page_word_action(std::u16string_view word, bool can_play) {
    switch (word.size()) {
    case 0:
        return page_action::none;
    case 4:
        // While can_play is false, "play" goes on to other_word, which does not know it, and ends
        // as none.
        if (word == u"play" && can_play) return page_action::play;
        break;
    case 5:
        if (word == u"ready") return page_action::handshake;
        break;
    case 6:
        if (word == u"status") return page_action::status;
        if (word == u"repair") return page_action::repair;
        break;
    case 7:
        if (word == u"discord") return page_action::discord;
        if (word == u"support") return page_action::support;
        if (word == u"options") return page_action::options;
        // A miss must still reach other_word: "set:a=b" has seven units too.
        break;
    default:
        break;
    }
    return other_word(word);
}

std::optional<setting_change> setting_from_word(std::u16string_view word) {
    if (!word.starts_with(set_prefix)) return std::nullopt;
    std::string text = wide_to_utf8(word.substr(set_prefix.size()));
    text = text.substr(0, text.find('\0'));
    const std::size_t equals = text.find('=');
    // Only the first equals sign splits: "set:a=b=c" gives "a" and "b=c". "set:a=" gives an empty
    // value, "set:=b" an empty name.
    if (text.empty() || equals == std::string::npos) return std::nullopt;
    return setting_change{text.substr(0, equals), text.substr(equals + 1)};
}

std::optional<std::string> login_from_word(std::u16string_view word) {
    if (!word.starts_with(login_prefix)) return std::nullopt;
    std::string text = wide_to_utf8(word.substr(login_prefix.size()));
    // "login:" alone gives an empty string, not nullopt; the text after the prefix is returned
    // unsplit.
    return text.substr(0, text.find('\0'));
}
