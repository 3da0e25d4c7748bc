#include "release/names.h"

#include "common/name_case.h"
#include "common/text.h"

#include <array>
#include <cstdint>

namespace {

// Bytes the launcher itself refuses in a name (it would skip the entry) or that Windows refuses.
bool forbidden_byte(unsigned char c) {
    return c < 0x20 || c == 0x7f ||
           std::string_view("/\\:<>\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// Windows opens a device instead of a file for these names, whatever extension follows them.
// The superscript digits count as digits for COM and LPT.
bool device_name(std::string_view stem) {
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    for (std::string_view device : plain)
        if (stem == device) return true;
    if (stem.size() < 4 || (stem.substr(0, 3) != "com" && stem.substr(0, 3) != "lpt")) return false;
    const std::string_view digit = stem.substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\xc2\xb9" ||
           digit == "\xc2\xb2" || digit == "\xc2\xb3";
}

unsigned utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const unsigned length = utf8_length(lead);
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7f >> length);
        for (unsigned k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0) != 0x80) return false;
            code = (code << 6) | (next & 0x3f);
        }
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}

std::string folded_name(std::string_view name) {
    // Upper case first, as Windows compares names (beyond ASCII too); then ASCII lower case, which
    // keeps names apart that Windows keeps apart, since no upper-cased name holds a lower-case letter.
    std::string folded = wide_to_utf8(same_file_key(name));
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

std::string unsafe_name_reason(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return std::string(name) + " names a folder, not a file";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c == ':') return "the name holds a folder part or a drive (/, \\ or :)";
        if (forbidden_byte(c)) return "the name holds a character Windows does not allow in file names";
    }
    if (!is_valid_utf8(name)) return "the name is not valid UTF-8";
    if (name.back() == '.' || name.back() == ' ')
        return "the name ends in a dot or a space, which Windows drops from file names";
    std::string stem = folded_name(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    if (device_name(stem))
        return "Windows reserves this name for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9)";
    return "";
}
