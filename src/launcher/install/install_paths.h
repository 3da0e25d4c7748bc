#pragma once
// The names and command lines that installation and removal agree on, worked out from
// `install_folder` (which ends in a backslash).

#include <string>
#include <string_view>

// `install_folder` + "Torvale.exe", whatever name the started copy had.
std::wstring installed_launcher(const std::wstring& install_folder);

// The Uninstall entry's command line: the installed launcher's quoted path, one blank,
// "--uninstall".
std::wstring uninstall_command(const std::wstring& install_folder);

// What the removal copy is started with: "--finish-uninstall=" and the removing launcher's id.
std::wstring finish_removal_arguments(unsigned long process_id);

// Whether `folder` may be deleted as the installation's folder: a full path (a drive's or a
// network share's, never one relative to the working folder or the current drive) that ends in
// "\Torvale\" below some folder. A folder layout whose base the system could not give is refused,
// so that a removal can never take a folder that is not the game's.
bool is_deletable_install_folder(std::wstring_view folder);

// The process id in a "--finish-uninstall=" value, read as wcstoul reads base 10: the leading
// digits count, reading stops at the first other character, no digits give 0 (no wait) and a
// number too large for 32 bits gives 4294967295.
unsigned long finish_removal_process_id(std::wstring_view option_value);
