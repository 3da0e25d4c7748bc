#pragma once
// A network that wants the player to sign in first (a hotel's or an airport's Wi-Fi) answers every
// address with its own web page, followed redirects included. A manifest is JSON: it never begins
// with "<" and no site serves it as HTML, so such an answer is told from a site's broken manifest,
// which the player cannot mend.

#include <cstdint>
#include <string_view>

// Whether an answer is a web page: its Content-Type is text/html (any letter case, parameters
// after ";" aside), or its body's first character after blanks (and a byte order mark) is "<".
bool is_web_page(std::string_view body, std::string_view content_type = {});

// What the network itself says of its reach, on Windows from the Network List Manager; unknown
// where nothing says (Wine, another system, a failed reading).
enum class network_verdict {
    unknown,
    internet,     // the network reaches the internet: a web page is the site's, not a sign-in
    no_internet,  // connected, without the internet: what a network waiting for a sign-in shows
};

// The verdict of the Network List Manager's connectivity flags (NLM_CONNECTIVITY).
network_verdict verdict_of_connectivity(std::uint32_t flags);

// The verdict of the network the launcher is on now. Asked only once a web page came: it may
// choose the words, never whether a request is made.
network_verdict read_network_verdict();
