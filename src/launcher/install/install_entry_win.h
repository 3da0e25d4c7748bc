#pragma once
// The current user's Uninstall entry, which lists the game among the installed programs.

#include <string>

inline constexpr wchar_t uninstall_key[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Torvale";

// The game site's root, shown by the list of installed programs: default_site_base_url's scheme
// and host, taken from it when the launcher is built.
inline constexpr wchar_t site_root_address[] = TORVALE_SITE_ROOT;

// Creates or opens the entry and sets its nine values in their fixed order. Failures are silent:
// a missing entry does not stop an installation.
void write_uninstall_entry(const std::wstring& install_folder);

// Deletes the entry with everything under it; a missing entry is no failure.
void delete_uninstall_entry();
