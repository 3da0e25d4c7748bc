#include "launcher/bridge/page_messages.h"

#include "common/json.h"
#include "common/text.h"
#include "launcher/core/version.h"

namespace {

// Fixed pieces are plain ASCII, so widening them byte by byte is exact.
void append_ascii(std::u16string& out, std::string_view ascii) {
    out.append(ascii.begin(), ascii.end());
}

// Control bytes inside a string: the launcher's reader takes them, JSON and the page do not, and a
// zero byte would cut the text short when it is widened.
bool has_raw_control_in_string(std::string_view body) {
    bool in_string = false;
    bool escaped = false;
    for (const char c : body) {
        if (!in_string) {
            in_string = c == '"';
        } else if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            in_string = false;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

// A body from the network goes into a page message only when it is one whole JSON value of the
// kind the page expects, starting at its first byte: anything else could close the message's
// member early and add members of its own. The bytes themselves are kept as they came.
bool passes_on(std::string_view body, char first, json_kind kind) {
    if (body.empty() || body.front() != first || has_raw_control_in_string(body)) return false;
    json_value value;
    return parse_json(body.data(), body.size(), value) && value.kind == kind;
}

}  // namespace

const char* state_word_text(state_word word) {
    switch (word) {
    case state_word::checking:
        return "checking";
    case state_word::updating:
        return "updating";
    case state_word::ready:
        return "ready";
    case state_word::failed:
        return "failed";
    case state_word::offline:
        return "offline";
    }
    return "failed";
}

std::u16string json_escape(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t unit : text) {
        if (unit == u'\\' || unit == u'"') {
            out += u'\\';
            out += unit;
        } else if (unit < 0x20) {
            out += u' ';
        } else {
            out += unit;
        }
    }
    return out;
}

std::u16string hello_message() {
    std::u16string out = u"{\"t\":\"hello\",\"launcher\":\"";
    append_ascii(out, launcher_version);
    out += u"\"}";
    return out;
}

std::u16string state_message(const launcher_state& state, std::string_view ask) {
    std::u16string out = u"{\"t\":\"state\",\"state\":\"";
    append_ascii(out, state_word_text(state.state));
    out += u"\",\"doing\":\"";
    out += json_escape(utf8_to_wide(state.doing));
    out += u"\",\"done\":";
    append_ascii(out, std::to_string(state.done));
    out += u",\"total\":";
    append_ascii(out, std::to_string(state.total));
    if (!ask.empty()) {
        out += u",\"ask\":\"";
        append_ascii(out, ask);
        out += u'"';
    }
    out += u'}';
    return out;
}

std::u16string notes_message(std::string_view body) {
    if (!passes_on(body, '[', json_kind::array)) {
        return {};
    }
    return u"{\"t\":\"notes\",\"notes\":" + utf8_to_wide(body) + u"}";
}

std::u16string build_message(std::string_view version) {
    return u"{\"t\":\"build\",\"build\":\"" + json_escape(utf8_to_wide(version)) + u"\"}";
}

std::u16string options_message(std::span<const std::pair<std::string, std::string>> options) {
    std::u16string out = u"{\"t\":\"options\"";
    for (const auto& [name, value] : options) {
        out += u",\"";
        out += utf8_to_wide(name);
        out += u"\":\"";
        out += json_escape(utf8_to_wide(value));
        out += u'"';
    }
    out += u'}';
    return out;
}

std::u16string status_message(std::string_view reply) {
    std::u16string body = u"null";
    if (passes_on(reply, '{', json_kind::object)) {
        body = utf8_to_wide(reply);
    }
    return u"{\"t\":\"status\",\"status\":" + body + u"}";
}

void post_state(const page_message_sink& sink, state_word state, std::string_view doing, std::uint64_t done,
                std::uint64_t total, std::string_view ask) {
    if (sink) {
        sink(state_message(launcher_state{state, std::string(doing), done, total}, ask));
    }
}
