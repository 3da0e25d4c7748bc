#pragma once
// The records fixed at start-up, before any other thread exists, and only read afterwards: the
// folder layout and the game site's base address. Worker threads read them without locks.

#include <string>
#include <vector>

// Paths end in a backslash, except web_data_folder.
extern std::wstring install_folder;      // <user programs>\Torvale\  (the installed launcher)
extern std::wstring game_folder;         // install_folder + "game\"
extern std::wstring page_folder;         // install_folder + "launcher\"
extern std::wstring web_data_folder;     // install_folder + "launcher_data"
extern std::wstring log_folder;          // install_folder + "logs\"  (local, removed with the launcher)
extern std::wstring player_data_folder;  // <roaming app data>\Torvale\  ("settings.txt", "password.dat")

// UTF-8, always ending in "/". Every request to the game's site is this followed by a relative path.
extern std::string site_base_url;
// The sites after site_base_url that the update run turns to, in order, when the one before fails it.
extern std::vector<std::string> next_site_base_urls;
// Set when the launcher is built (TORVALE_SITE_URL): the first site, and every site, blank-separated.
inline constexpr char default_site_base_url[] = TORVALE_SITE_URL;
inline constexpr char default_site_base_urls[] = TORVALE_SITE_URLS;

// Takes the sites from a list, the first as site_base_url; an empty list changes nothing.
void set_sites(const std::vector<std::string>& sites);

// Fills the layout from the two base folders (each without a closing backslash; empty when the
// system could not give it).
void set_folder_layout(const std::wstring& programs_base, const std::wstring& roaming_base);

// Asks the system for the base folders and fills the layout (Windows).
void set_up_folders();

// The full path of the running executable; empty when it does not fit in 260 characters (Windows).
std::wstring module_path();

// Whether two folder paths name the same folder as Windows resolves them: made full and long (no
// short 8.3 names), with or without a closing backslash, compared without regard to letter case
// as Windows compares names (Windows).
bool same_folder(const std::wstring& a, const std::wstring& b);
