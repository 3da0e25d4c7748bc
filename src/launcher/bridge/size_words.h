#pragma once
// A number of bytes in the launcher's words, the units the page uses for its progress (1024 to a
// KB): "131 KB", "9.1 MB", "2.0 GB". The log and the page's messages say sizes only this way.

#include <cstdint>
#include <string>

enum class size_rounding {
    nearest,  // "1 KB" for 1023 bytes, as the page rounds
    at_least  // never less than the bytes, in MB at the least: what the player must free
};

std::string size_words(std::uint64_t bytes, size_rounding rounding = size_rounding::nearest);
