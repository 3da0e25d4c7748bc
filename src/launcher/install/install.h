#pragma once
// The launcher is its own installer and remover. These are the three modes the entry point
// hands over to; each returns the process's exit code.

#include <string>
#include <string_view>

// Installation mode: copies the running executable into `install_folder` as "Torvale.exe",
// makes the Start menu and desktop shortcuts, writes the Uninstall entry and starts the
// installed copy with `argument_tail` unchanged. 0 when the installed copy was started, else 1
// after telling the player.
int run_installation(std::wstring_view argument_tail, const std::wstring& install_folder);

// Removal mode ("--uninstall"): asks the player, takes the shortcuts and the Uninstall entry
// away and hands the deletion of `install_folder` to a copy in the temporary folder, which
// waits for this process to end. Always 0.
int run_removal(const std::wstring& install_folder);

// Finish-removal mode ("--finish-uninstall=<id>"): waits up to ten seconds for the process
// `process_id`, deletes `install_folder` with everything in it and says so. Always 0.
int run_finish_removal(unsigned long process_id, const std::wstring& install_folder);

// The process id in a "--finish-uninstall=" value, read as wcstoul reads base 10: the leading
// digits count, reading stops at the first other character, no digits give 0 (no wait) and a
// number too large for 32 bits gives 4294967295.
unsigned long finish_removal_process_id(std::wstring_view option_value);
