#pragma once
// Outside addresses opened in the player's own browser.

#include <string_view>

inline constexpr wchar_t contact_page_address[] = L"https://www.torvale.net/contact.html";
inline constexpr wchar_t community_invite_address[] = L"https://discord.gg/torvale";
inline constexpr wchar_t web_view_runtime_address[] =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

// Whether `address` is a web address the browser may be given: it begins with "https://" or
// "http://", letter case included.
bool is_web_address(std::wstring_view address);

// Opens `address` in the default browser when it is a web address; otherwise does nothing.
void open_external(std::wstring_view address);
