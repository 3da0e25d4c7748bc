#pragma once
// The user name and password the player gave for the network's proxy, kept for the next starts in
// "proxy_login.dat" in player_data_folder, sealed with DPAPI to the player's Windows account: only
// this user on this computer can open it, and it never lies on disk in the clear. Removal deletes
// it; a proxy that refuses it makes the launcher forget it.

#include "common/proxy_login.h"

#include <filesystem>
#include <optional>

inline constexpr wchar_t saved_proxy_login_name[] = L"proxy_login.dat";

// player_data_folder + saved_proxy_login_name.
std::filesystem::path saved_proxy_login_path();

// Seals `login` and writes it to `file` whole or not at all (its folder is made if missing).
bool save_proxy_login(const std::filesystem::path& file, const proxy_login& login);

// The login sealed in `file`; nothing when there is none, or it cannot be opened (another account's,
// damaged).
std::optional<proxy_login> load_proxy_login(const std::filesystem::path& file);

// Deletes `file`; true when it is gone (or never was).
bool forget_saved_proxy_login(const std::filesystem::path& file);
