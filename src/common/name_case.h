#pragma once
// File names as Windows compares them: two names are one file when their UTF-16 forms are equal
// after every code unit is upper-cased on its own by the one-to-one Unicode mapping (no locale, no
// expansion, surrogates unchanged). The same on every platform, so the release tools and the
// launcher agree on which names collide.

#include <string>
#include <string_view>

char16_t upper_case_unit(char16_t unit);

std::u16string upper_case_name(std::u16string_view name);

// The UTF-8 name as Windows would store it (malformed bytes become U+FFFD, as the launcher
// converts them), upper-cased: equal keys mean the same file in one folder.
std::u16string same_file_key(std::string_view utf8_name);
