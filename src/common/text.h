#pragma once
// Conversions between UTF-8 (network, manifest and settings texts) and UTF-16 (paths, window texts,
// page messages).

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
