#pragma once
// The web page host: the page's files written to disk, the web view set up in the main window and
// kept on the launcher's own page. Everything here runs on the main thread.

#include <string>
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

// Writes every file the launcher carries for its page under `page_folder` (which ends in a
// backslash and exists), in table order, creating the subfolders a file needs. A file that cannot
// be written is skipped.
void write_page_files(const std::wstring& page_folder);

// Asks WebView2 for an environment whose user data live in `web_data_folder`; the page is set up
// later, in `main_window`, when the runtime answers. True when the request was accepted; false
// when no web view can be had, and the caller takes the fallback run.
bool start_page(const std::wstring& page_folder);
