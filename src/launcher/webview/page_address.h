#pragma once
// Where the launcher's page lives: its virtual host, its origin and its address, and the one rule
// that tells the page's own documents from everything else.

#include <string_view>

// The page's virtual host. A name of the launcher's own under the reserved ".example" domain: it
// can never be a real site, and a multi-label name avoids the stalls that single-label and
// ".local" names cause in name resolution.
inline constexpr wchar_t page_host[] = L"launcher.torvale.example";

// Every address of the page begins with this origin and its slash; nothing else is the page.
inline constexpr wchar_t page_origin[] = L"https://launcher.torvale.example/";

// Where the web view is sent.
inline constexpr wchar_t page_address[] = L"https://launcher.torvale.example/index.html";

// True when `address` is one of the page's own: it begins with page_origin, case-sensitively. Both
// the navigation handler and the page word handler's sender check use it.
bool on_page_host(std::wstring_view address);
