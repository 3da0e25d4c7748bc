/*
 * Turns JSON bytes into a tree of json_value and answers lookups on it. parse_json resets the
 * result and runs a recursive-descent json_parser over the buffer: parse_value picks a branch by
 * the first byte, and parse_array and parse_object call it again for what they hold. The parser's
 * methods share one cursor that only moves forward, and a false from one of them ends the whole
 * parse. Lookups go through member, which yields the shared null_value on a miss, so number_or and
 * text_or need only check the kind they get.
 */
#include "common/json.h"

#include "common/json_number.h"
#include "common/text.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string_view>

// Its initialiser is a constant expression with g++'s standard library, so it is constant-initialised
// and exists before any other static initialiser can look something up. (Not `constinit`: clang 14
// cannot evaluate that library's std::string constructor at compile time, and the fuzzer uses clang.)
const json_value null_value{};

namespace {

// Every array element and object member value lies one level deeper than its container; the
// top-level value is at depth 0. Bounds recursion and therefore stack use.
constexpr int depth_limit = 65;

// Borrows the bytes between the two pointers, which must outlive it. Reads are guarded by at_end
// or remaining, so the input needs no terminating NUL.
class json_parser {
public:
    json_parser(const char* begin, const char* end) : cursor_(begin), end_(end) {}

    bool parse_document(json_value& out) {
        if (!parse_value(out, 0)) return false;
        skip_whitespace();
        // Only whitespace may follow the value: `1 2` stops at the 2 and fails.
        return cursor_ == end_;
    }

private:
    const char* cursor_;
    const char* end_;

    bool at_end() const { return cursor_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - cursor_); }

    void skip_whitespace() {
        while (!at_end() && (*cursor_ == ' ' || *cursor_ == '\t' || *cursor_ == '\n' || *cursor_ == '\r')) {
            ++cursor_;
        }
    }

    bool starts_with(std::string_view word) const {
        return remaining() >= word.size() && std::memcmp(cursor_, word.data(), word.size()) == 0;
    }

    bool parse_value(json_value& out, int depth) {
        skip_whitespace();
        // The depth check ends the recursion: 65 nested arrays put the innermost at depth 64 and
        // pass, while a value inside that one would be at depth 65 and fail.
        if (at_end() || depth >= depth_limit) return false;
        switch (*cursor_) {
        case '"':
            out.kind = json_kind::string;
            return parse_string(out.text);
        case '[':
            out.kind = json_kind::array;
            return parse_array(out, depth);
        case '{':
            out.kind = json_kind::object;
            return parse_object(out, depth);
        default:
            break;
        }
        // What follows a literal is judged by the enclosing container or by the end of the document.
        if (starts_with("true")) {
            out.kind = json_kind::boolean;
            out.flag = true;
            cursor_ += 4;
            return true;
        }
        if (starts_with("false")) {
            // flag is left alone because `out` is fresh here, from parse_json's reset or from
            // emplace_back, and so holds false. The null branch relies on the default kind in the
            // same way.
            out.kind = json_kind::boolean;
            cursor_ += 5;
            return true;
        }
        if (starts_with("null")) {
            cursor_ += 4;
            return true;
        }
        // Anything else must be a number. A stray byte, such as the `]` after the comma in `[1,]`,
        // gives parse_number an empty run and fails there.
        out.kind = json_kind::number;
        return parse_number(out.number);
    }

    // Takes the separator after an element: true with `more` set for ',', true for `closing`.
    bool take_separator(char closing, bool& more) {
        skip_whitespace();
        if (at_end()) return false;
        const char c = *cursor_++;
        more = c == ',';
        return more || c == closing;
    }

    bool parse_array(json_value& out, int depth) {
        ++cursor_;
        skip_whitespace();
        if (!at_end() && *cursor_ == ']') {
            ++cursor_;
            return true;
        }
        for (bool more = true; more;) {
            // The reference from back() stays valid during the recursion, since nested elements go
            // into the child's own items and not into this vector.
            out.items.emplace_back();
            if (!parse_value(out.items.back(), depth + 1)) return false;
            if (!take_separator(']', more)) return false;
        }
        return true;
    }

    bool parse_object(json_value& out, int depth) {
        ++cursor_;
        skip_whitespace();
        if (!at_end() && *cursor_ == '}') {
            ++cursor_;
            return true;
        }
        for (bool more = true; more;) {
            skip_whitespace();
            // The name goes in before its value, so both get the same index, and duplicate names
            // are kept. A trailing comma fails, because parse_string then finds `}` instead of a
            // quote.
            out.keys.emplace_back();
            if (!parse_string(out.keys.back())) return false;
            skip_whitespace();
            if (at_end() || *cursor_ != ':') return false;
            ++cursor_;
            out.items.emplace_back();
            if (!parse_value(out.items.back(), depth + 1)) return false;
            if (!take_separator('}', more)) return false;
        }
        return true;
    }

    bool parse_number(double& number) {
        // A fixed stack buffer: a number written with more than 63 characters never parses.
        char buffer[64];
        std::size_t run = 0;
        // strchr also matches the NUL that ends its set, hence the separate test that stops the
        // run at a NUL byte.
        while (run < sizeof buffer - 1 && run < remaining() &&
               std::strchr("+-0123456789.eE", cursor_[run]) != nullptr && cursor_[run] != '\0') {
            buffer[run] = cursor_[run];
            ++run;
        }
        // The run may hold more than one number's characters: for `1-2` it has three, but only the
        // 1 is converted and the cursor stops at the `-`, which the caller then rejects.
        const std::size_t used = convert_json_number(std::string_view(buffer, run), number);
        if (used == 0) return false;
        cursor_ += used;
        return true;
    }

    bool read_hex4(unsigned& unit) {
        if (remaining() < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *cursor_++;
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                return false;
            // Four bits per digit: `00e9` goes through 0, 0, 0xE and ends as 0xE9.
            unit = unit << 4 | digit;
        }
        return true;
    }

    bool parse_code_point_escape(std::string& text) {
        unsigned unit;
        if (!read_hex4(unit)) return false;
        std::uint32_t code_point = unit;
        if (unit >= 0xD800 && unit <= 0xDBFF && starts_with("\\u") && remaining() >= 6) {
            cursor_ += 2;
            unsigned low;
            if (!read_hex4(low)) return false;
            // Applied to whatever the second escape holds, low surrogate or not.
            code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(text, code_point);
        return true;
    }

    // Bytes are taken as they are: raw control bytes and unvalidated UTF-8 included.
    bool parse_string(std::string& text) {
        text.clear();
        if (at_end() || *cursor_ != '"') return false;
        ++cursor_;
        for (;;) {
            if (at_end()) return false;
            const char c = *cursor_++;
            // An escaped quote does not get here, as the byte after a backslash is consumed
            // further down.
            if (c == '"') return true;
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            if (at_end()) return false;
            const char escaped = *cursor_++;
            switch (escaped) {
            case 'b':
                text.push_back('\b');
                break;
            case 'f':
                text.push_back('\f');
                break;
            case 'n':
                text.push_back('\n');
                break;
            case 'r':
                text.push_back('\r');
                break;
            case 't':
                text.push_back('\t');
                break;
            case 'u':
                if (!parse_code_point_escape(text)) return false;
                break;
            default:
                text.push_back(escaped);
                break;  // `\"`, `\\`, `\/` and also `\q`
            }
        }
    }
};

}  // namespace

bool parse_json(const char* data, std::size_t length, json_value& out) {
    // `data` must not point into `out`, which is emptied before the first byte is read. The parser
    // counts on the defaults set here.
    out = json_value{};
    if (data == nullptr) return false;
    if (json_parser(data, data + length).parse_document(out)) return true;
    out = json_value{};
    return false;
}

const json_value& json_value::member(const char* name) const {
    if (kind != json_kind::object || name == nullptr) return null_value;
    // A C string ends at its first NUL, so a key that holds a NUL byte cannot be found by this
    // lookup.
    const std::string_view wanted(name);
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
        if (keys[i] == wanted) return items[i];
    }
    return null_value;
}

double json_value::number_or(const char* name, double fallback) const {
    const json_value& found = member(name);
    return found.kind == json_kind::number ? found.number : fallback;
}

const char* json_value::text_or(const char* name, const char* fallback) const {
    const json_value& found = member(name);
    // The pointer belongs to the tree. A text with a NUL byte inside looks cut short to whoever
    // reads it as a C string.
    return found.kind == json_kind::string ? found.text.c_str() : fallback;
}

bool json_value::truthy() const {
    switch (kind) {
    case json_kind::boolean:
        return flag;
    case json_kind::number:
        // `-0` compares equal to zero and is false; a number too large for a double is held as
        // infinity and is true.
        return number != 0;
    case json_kind::string:
        return !text.empty();
    case json_kind::array:
    case json_kind::object:
        return true;
    case json_kind::null:
        break;
    }
    return false;
}
