// libFuzzer target for the JSON reader. Beyond "no crash, no read past the end" it checks what
// callers rely on: a failed parse leaves a default value, a parse does not depend on whitespace
// around the document, and lookups find the first member of a name.

#include "common/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool same_tree(const json_value& a, const json_value& b) {
    if (a.kind != b.kind || a.flag != b.flag || a.text != b.text || a.keys != b.keys) return false;
    if (!(a.number == b.number || (a.number != a.number && b.number != b.number))) return false;
    if (a.items.size() != b.items.size()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i) {
        if (!same_tree(a.items[i], b.items[i])) return false;
    }
    return true;
}

void check_tree(const json_value& value) {
    require(value.kind >= json_kind::null && value.kind <= json_kind::object);
    if (value.kind == json_kind::object) {
        require(value.keys.size() == value.items.size());
        for (std::size_t i = 0; i < value.keys.size(); ++i) {
            const std::string& key = value.keys[i];
            if (key.find('\0') != std::string::npos) continue;  // lookups take NUL-terminated names
            std::size_t first = 0;
            while (value.keys[first] != key) ++first;
            require(&value.member(key.c_str()) == &value.items[first]);
        }
    } else {
        require(value.keys.empty());
        require(&value.member("") == &null_value);
    }
    if (value.kind != json_kind::array && value.kind != json_kind::object) require(value.items.empty());
    (void)value.truthy();
    for (const json_value& item : value.items) check_tree(item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    json_value value;
    value.kind = json_kind::string;
    value.text = "stale";
    const bool parsed = parse_json(text, size, value);
    if (!parsed) {
        require(same_tree(value, json_value{}));
    } else {
        check_tree(value);
    }

    // Whitespace around a document changes nothing.
    std::vector<char> padded;
    padded.push_back(' ');
    padded.insert(padded.end(), text, text + size);
    padded.push_back('\n');
    json_value again;
    require(parse_json(padded.data(), padded.size(), again) == parsed);
    if (parsed) require(same_tree(value, again));
    require(same_tree(null_value, json_value{}));
    return 0;
}
