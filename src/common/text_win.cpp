/*
 * Converts between UTF-8 and UTF-16 with the Windows calls, each made twice: first to measure,
 * then to fill. Empty input and failure both give an empty string, so a caller cannot tell them
 * apart.
 */
#include "common/text.h"

#include <windows.h>

#include <climits>

std::u16string utf8_to_wide(std::string_view utf8) {
    // Keeps what stands before the first zero byte: "ab\0cd" becomes "ab". Without one, find gives
    // npos and substr keeps everything.
    utf8 = utf8.substr(0, utf8.find('\0'));
    if (utf8.empty() || utf8.size() > INT_MAX) return {};
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    const int written = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    if (written <= 0) return {};
    wide.resize(static_cast<std::size_t>(written));
    return to_u16string(wide);
}

std::string wide_to_utf8(std::u16string_view text) {
    if (text.empty() || text.size() > INT_MAX) return {};
    const std::wstring wide = to_wstring(text);
    const int size = static_cast<int>(wide.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), needed, nullptr, nullptr);
    if (written <= 0) return {};
    utf8.resize(static_cast<std::size_t>(written));
    return utf8;
}

std::wstring to_wstring(std::u16string_view text) {
    // wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
    return std::wstring(text.begin(), text.end());
}

std::u16string to_u16string(std::wstring_view text) {
    return std::u16string(text.begin(), text.end());
}
