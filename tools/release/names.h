#pragma once
// Which file names a release may list. The launcher keeps every game file directly in its game
// folder on Windows, so a name must be one plain Windows file name that means the same file there.

#include <string>
#include <string_view>

// "" when `name` is safe to publish, else why not (one short sentence).
std::string unsafe_name_reason(std::string_view name);

// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The name as Windows compares it (every letter upper-cased as Windows does), then with ASCII
// letters in lower case: names with equal folded forms are one file on Windows.
std::string folded_name(std::string_view name);
