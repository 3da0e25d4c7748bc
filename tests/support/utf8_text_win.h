#pragma once
// UTF-16 to UTF-8 for the small test programs that print or write what they saw: the recorder of
// a start, the install probe and the test runtime's log.

#include <windows.h>

#include <string>
#include <string_view>

inline std::string utf8_text(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
    return out;
}
