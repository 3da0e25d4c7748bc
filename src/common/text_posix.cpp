#include "common/text.h"

#include <cstdint>

// The same conversions the Windows build gets from MultiByteToWideChar and WideCharToMultiByte,
// down to how many U+FFFD stand for a malformed sequence, so both builds turn the same bytes into
// the same text.

namespace {

constexpr char16_t replacement = 0xFFFD;

// Continuation bytes a lead byte announces; 0 for bytes that cannot start a sequence (continuation
// bytes, the overlong leads C0 and C1, and leads beyond U+10FFFF).
int continuation_count(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return 0;
}

// The first continuation byte is narrowed for leads whose full range would allow overlong forms,
// surrogates or code points beyond U+10FFFF.
bool second_byte_allowed(std::uint8_t lead, std::uint8_t byte) {
    switch (lead) {
    case 0xE0:
        return byte >= 0xA0;
    case 0xED:
        return byte <= 0x9F;
    case 0xF0:
        return byte >= 0x90;
    case 0xF4:
        return byte <= 0x8F;
    default:
        return true;
    }
}

bool is_continuation(std::uint8_t byte) {
    return (byte & 0xC0) == 0x80;
}

void append_code_point(std::u16string& out, std::uint32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Decodes the sequence starting at bytes[at]; returns how many bytes it took.
std::size_t decode_one(std::string_view bytes, std::size_t at, std::u16string& out) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    if (lead < 0x80) {
        out.push_back(lead);
        return 1;
    }
    const int count = continuation_count(lead);
    if (count == 0) {
        out.push_back(replacement);
        return 1;
    }
    // A sequence cut off by the end of the input swallows the rest of the input, whatever it is.
    if (bytes.size() - at - 1 < static_cast<std::size_t>(count)) {
        out.push_back(replacement);
        return bytes.size() - at;
    }
    std::uint32_t cp = lead & (0x3F >> count);
    std::size_t taken = 1;
    for (int k = 1; k <= count; ++k) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + k]);
        if (!is_continuation(byte)) break;
        ++taken;  // an out-of-range second byte still belongs to the broken sequence
        if (k == 1 && !second_byte_allowed(lead, byte)) break;
        cp = cp << 6 | (byte & 0x3F);
        if (k == count) {
            append_code_point(out, cp);
            return taken;
        }
    }
    out.push_back(replacement);
    return taken;
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Code points of a UTF-16 text, an unpaired surrogate read as U+FFFD.
template <typename Visit>
void for_each_code_point(std::u16string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            visit(0x10000 + ((std::uint32_t{unit} - 0xD800) << 10) + (std::uint32_t{text[i + 1]} - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            visit(std::uint32_t{replacement});
        } else {
            visit(std::uint32_t{unit});
        }
    }
}

}  // namespace

std::u16string utf8_to_wide(std::string_view utf8) {
    utf8 = utf8.substr(0, utf8.find('\0'));
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) at += decode_one(utf8, at, out);
    return out;
}

std::string wide_to_utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&out](std::uint32_t cp) { append_utf8(out, cp); });
    return out;
}

// wchar_t holds whole code points here.
std::wstring to_wstring(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for_each_code_point(text, [&out](std::uint32_t cp) { out.push_back(static_cast<wchar_t>(cp)); });
    return out;
}

std::u16string to_u16string(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        const auto cp = static_cast<std::uint32_t>(c);
        const bool valid = cp < 0xD800 || (cp > 0xDFFF && cp <= 0x10FFFF);
        append_code_point(out, valid ? cp : std::uint32_t{replacement});
    }
    return out;
}
