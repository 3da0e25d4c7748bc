/*
 * Sorts a page message by its opening characters and, for a state, reads the word that follows.
 * Nothing is kept between calls, and a message that matches no prefix keeps the result's defaults.
 */
#include "launcher/bridge/page_message_kind.h"

namespace {

constexpr std::u16string_view state_start = u"{\"t\":\"state\",\"state\":\"";
constexpr std::u16string_view notes_start = u"{\"t\":\"notes\",";
constexpr std::u16string_view build_start = u"{\"t\":\"build\",";

// The state word of a state message, with its closing quote, so "ready" never matches "readyx".
bool state_is(std::u16string_view rest, std::u16string_view word) {
    // The strict size test comes first because it keeps the index of the closing quote in range.
    return rest.size() > word.size() && rest.substr(0, word.size()) == word && rest[word.size()] == u'"';
}

}  // namespace

page_message_class classify_page_message(std::u16string_view message) {
    page_message_class result;
    if (message.starts_with(state_start)) {
        const std::u16string_view rest = message.substr(state_start.size());
        result.kind = page_message_kind::state;
        // "failed" is in neither pair, so it leaves both flags false.
        result.can_play = state_is(rest, u"ready") || state_is(rest, u"offline");
        result.update_busy = state_is(rest, u"updating") || state_is(rest, u"checking");
    } else if (message.starts_with(notes_start)) {
        result.kind = page_message_kind::notes;
    } else if (message.starts_with(build_start)) {
        result.kind = page_message_kind::build;
    }
    return result;
}
