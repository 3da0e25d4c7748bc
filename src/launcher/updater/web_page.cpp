/*
 * Judges an answer by its declared type or its first meaningful character, and turns connectivity
 * flags into a verdict; the functions share no state.
 */
#include "launcher/updater/web_page.h"

namespace {

bool is_html_type(std::string_view content_type) {
    // "Text/HTML; charset=utf-8" is cut to "Text/HTML" here. Without a ";" find gives npos and the
    // whole text stays.
    content_type = content_type.substr(0, content_type.find(';'));
    const std::size_t start = content_type.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    content_type.remove_prefix(start);
    content_type = content_type.substr(0, content_type.find_last_not_of(" \t") + 1);
    constexpr std::string_view html = "text/html";
    if (content_type.size() != html.size()) return false;
    for (std::size_t i = 0; i < html.size(); ++i) {
        const char c = content_type[i];
        // Folds ASCII capitals only, so the result does not depend on the locale.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != html[i]) return false;
    }
    return true;
}

// NLM_CONNECTIVITY_IPV4_INTERNET, NLM_CONNECTIVITY_IPV6_INTERNET: the values are the platform's
// own, fixed in its interface; the portable build reads them too, for the tests.
constexpr std::uint32_t internet_flags = 0x0040 | 0x0400;
constexpr std::uint32_t disconnected = 0;

}  // namespace

bool is_web_page(std::string_view body, std::string_view content_type) {
    if (is_html_type(content_type)) return true;
    // The mark's bytes are not among the blanks skipped below, so it has to go first.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const std::size_t first = body.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && body[first] == '<';
}

network_verdict verdict_of_connectivity(std::uint32_t flags) {
    // One internet bit is enough: 0x0042 gives internet, 0x0002 no_internet, and 0 unknown.
    if ((flags & internet_flags) != 0) return network_verdict::internet;
    return flags == disconnected ? network_verdict::unknown : network_verdict::no_internet;
}
