#pragma once
// Conversions between UTF-8 (network, manifest and settings texts) and UTF-16 (paths, window texts,
// page messages).

#include <cstdint>
#include <string>
#include <string_view>

// UTF-8 to UTF-16 the way the platform converts without its strict flag: malformed bytes become
// U+FFFD. The input ends at its first zero byte; an empty input, or one the conversion refuses,
// gives an empty text.
std::u16string utf8_to_wide(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string wide_to_utf8(std::u16string_view text);

// For Windows API calls (wchar_t is 16-bit there; elsewhere the text is widened to UTF-32).
std::wstring to_wstring(std::u16string_view text);
std::u16string to_u16string(std::wstring_view text);

// Appends one code point in UTF-8. Surrogates are written in the three-byte form of their own
// value, as the JSON reader's escapes need; callers that want U+FFFD for them replace them first.
inline void append_utf8(std::string& out, std::uint32_t cp) {
    auto put = [&out](std::uint32_t byte) { out.push_back(static_cast<char>(byte & 0xFF)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | cp >> 6);
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | cp >> 12);
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | cp >> 18);
        put(0x80 | (cp >> 12 & 0x3F));
        put(0x80 | (cp >> 6 & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}
