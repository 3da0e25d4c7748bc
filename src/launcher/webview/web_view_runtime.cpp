/*
 * Judges a runtime by its folder's name alone, without touching the disk. The last path component
 * is split into four numbers and compared with the minimum version; text that does not parse
 * counts as unusable.
 */
#include "launcher/webview/web_view_runtime.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

using version = std::array<unsigned long, 4>;

// "a.b.c.d", each part one or more decimal digits that fit a 32-bit number.
std::optional<version> parse_version(std::wstring_view text) {
    version parts{};
    for (std::size_t index = 0; index < parts.size(); ++index) {
        const auto end = text.find(L'.');
        // The last part takes all the remaining text, so a fifth part such as ".5" in "1.2.3.4.5"
        // fails the digit check.
        const std::wstring_view digits = text.substr(0, index + 1 < parts.size() ? end : text.npos);
        // Nine digits give at most 999,999,999, so the sum below cannot overflow 32 bits.
        if (digits.empty() || digits.size() > 9) return std::nullopt;
        for (const wchar_t digit : digits) {
            if (digit < L'0' || digit > L'9') return std::nullopt;
            parts[index] = parts[index] * 10 + static_cast<unsigned long>(digit - L'0');
        }
        if (index + 1 < parts.size()) {
            if (end == text.npos) return std::nullopt;
            text.remove_prefix(end + 1);
        }
    }
    return parts;
}

std::wstring_view last_component(std::wstring_view folder) {
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.remove_suffix(1);
    const auto slash = folder.find_last_of(L"\\/");
    return slash == folder.npos ? folder : folder.substr(slash + 1);
}

}  // namespace

bool runtime_folder_usable(std::wstring_view folder) {
    const auto found = parse_version(last_component(folder));
    if (!found) return false;
    const version minimum{runtime_minimum_version[0], runtime_minimum_version[1], runtime_minimum_version[2],
                          runtime_minimum_version[3]};
    return !std::lexicographical_compare(found->begin(), found->end(), minimum.begin(), minimum.end());
}
