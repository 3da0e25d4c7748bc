#pragma once
// The launcher's side of the page protocol: every page message is one compact UTF-16 JSON object
// built by joining fixed pieces and values, never by a JSON writer. The texts are consumed by the
// window thread, which tells them apart by plain substring searches, so their exact form matters.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// Where a finished page message goes. The launcher binds it to post_page_message; tests and tools
// bind it to whatever records or prints the messages.
using page_message_sink = std::function<void(std::u16string)>;

// Where the launcher stands; the window derives can_play and update_busy from these words.
enum class state_word {
    checking,
    updating,
    ready,
    failed,
    offline
};

// The word as the page and the window read it: "checking", "updating", "ready", "failed", "offline".
const char* state_word_text(state_word word);

// What one state report carries.
struct launcher_state {
    state_word state = state_word::checking;
    std::string doing;       // UTF-8, one line for the player
    std::uint64_t done = 0;  // bytes during downloads
    std::uint64_t total = 0;
};

// The proxy wants a user name and password; the page answers "login:USER:PASSWORD".
inline constexpr char ask_proxy_login[] = "login";
// The update (`total` bytes) waits on a metered connection; the page answers "update-now".
inline constexpr char ask_metered_update[] = "metered";

// Backslash and double quote get a backslash in front; code units below 0x20 become one space;
// everything else, unpaired surrogates included, is kept as it is.
std::u16string json_escape(std::u16string_view text);

std::u16string hello_message();
// `ask`: a question the run ended on, which the page asks the player ("" none, else one of the
// asks below), written last.
std::u16string state_message(const launcher_state& state, std::string_view ask = {});
// The patch notes body, inserted as it came. Empty unless the body is one well-formed JSON array
// that begins with "[" at its first byte: then no notes message is sent.
std::u16string notes_message(std::string_view body);
std::u16string build_message(std::string_view version);
// The five (name, value) pairs in the order of the option table; values are UTF-8 and escaped,
// names are fixed words and written as they are.
std::u16string options_message(std::span<const std::pair<std::string, std::string>> options);
// The world's reply as it came when it is one well-formed JSON object that begins with "{" at its
// first byte, else null.
std::u16string status_message(std::string_view reply);

// Builds the state message and hands it to the sink (an empty sink drops it).
void post_state(const page_message_sink& sink, state_word state, std::string_view doing, std::uint64_t done,
                std::uint64_t total, std::string_view ask = {});
