#pragma once
// The small pieces of JSON the release writer needs.

#include <cstdint>
#include <string>
#include <string_view>

// `text` (UTF-8) as a JSON string literal, quotes included.
std::string json_quote(std::string_view text);

// True for a digest text as the launcher compares it: 64 lower-case hexadecimal characters.
bool is_digest_text(std::string_view text);
