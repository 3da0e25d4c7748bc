#pragma once
// The launcher is its own installer: the installation mode the entry point hands over to.

#include <string>
#include <string_view>

// Installation mode: copies the running executable into `install_folder` as "Torvale.exe",
// makes the Start menu and desktop shortcuts, writes the Uninstall entry and starts the
// installed copy with `argument_tail` unchanged. 0 when the installed copy was started, else 1
// after telling the player.
int run_installation(std::wstring_view argument_tail, const std::wstring& install_folder);
