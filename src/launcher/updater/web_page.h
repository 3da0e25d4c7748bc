#pragma once
// A network that wants the player to sign in first (a hotel's or an airport's Wi-Fi) answers every
// address with its own web page, followed redirects included. A manifest is JSON and never begins
// with "<", so such an answer is told from a site's broken manifest, which the player cannot mend.

#include <string_view>

// Whether `body` is a web page: its first character after blanks (and a byte order mark) is "<".
bool is_web_page(std::string_view body);
