#pragma once
// The launcher is its own remover, in two steps: this one, then the copy that finishes the removal.

#include <string>

// Removal mode ("--uninstall"): asks the player, takes the shortcuts and the Uninstall entry
// away and hands the deletion of `install_folder` to a copy in the temporary folder, which
// waits for this process to end. Always 0.
int run_removal(const std::wstring& install_folder);
