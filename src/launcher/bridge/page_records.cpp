#include "launcher/bridge/page_records.h"

bool page_ready = false;
bool can_play = false;
bool update_busy = false;
std::u16string last_state_message;
std::u16string last_notes_message;
std::u16string last_build_message;

namespace {

constexpr std::u16string_view state_start = u"{\"t\":\"state\",\"state\":\"";
constexpr std::u16string_view notes_start = u"{\"t\":\"notes\",";
constexpr std::u16string_view build_start = u"{\"t\":\"build\",";

// The state word of a state message, with its closing quote, so "ready" never matches "readyx".
bool state_is(std::u16string_view rest, std::u16string_view word) {
    return rest.size() > word.size() && rest.substr(0, word.size()) == word && rest[word.size()] == u'"';
}

}  // namespace

void record_page_message(std::u16string_view message) {
    if (message.starts_with(state_start)) {
        const std::u16string_view rest = message.substr(state_start.size());
        last_state_message = message;
        can_play = state_is(rest, u"ready") || state_is(rest, u"offline");
        update_busy = state_is(rest, u"updating") || state_is(rest, u"checking");
    } else if (message.starts_with(notes_start)) {
        last_notes_message = message;
    } else if (message.starts_with(build_start)) {
        // A run says the release's version once; a page that was not ready for it would show none.
        last_build_message = message;
    }
}
