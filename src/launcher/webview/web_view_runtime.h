#pragma once
// Which installed WebView2 runtimes the launcher can use.

#include <string_view>

// The oldest runtime with everything the page host needs: mapping a folder to a virtual host
// arrived with 89.0.774.44.
inline constexpr unsigned runtime_minimum_version[4] = {89, 0, 774, 44};

// Whether the runtime installed in `folder` (the registry's versioned folder, whose last
// component is its version, such as "131.0.2903.146") is new enough. A folder whose last
// component is not four dot-separated numbers is not usable.
bool runtime_folder_usable(std::wstring_view folder);
