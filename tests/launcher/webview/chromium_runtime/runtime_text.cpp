/*
 * Converts text between the COM side's UTF-16 and the bridge's UTF-8 JSON. Text that is missing or
 * cannot be had comes back empty rather than as an error.
 */
#include "runtime_text.h"

#include "common/text.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>

std::string wide_to_utf8_text(std::wstring_view text) {
    return wide_to_utf8(to_u16string(text));
}

std::wstring utf8_to_wide_text(std::string_view text) {
    return to_wstring(utf8_to_wide(text));
}

std::string json_quote(std::wstring_view text) {
    const std::string bytes = wide_to_utf8_text(text);
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::wstring member_text(const json_value& event, const char* name) {
    const json_value& value = event.member(name);
    return value.kind == json_kind::string ? utf8_to_wide_text(value.text) : std::wstring();
}

std::wstring environment_text(const wchar_t* name) {
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 4096);
    // For a value that does not fit, the call returns the size it needs.
    if (length == 0 || length >= 4096) return {};
    return std::wstring(buffer, length);
}
