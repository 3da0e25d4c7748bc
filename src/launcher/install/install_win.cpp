/*
 * Installs by copying the running program into the user's folder, then adds the shortcuts and the
 * Uninstall entry and starts the copy. Only a failed copy or a failed start ends in the error
 * message and 1; the steps between them may fail unnoticed.
 */
#include "launcher/install/install.h"

#include "launcher/core/command_line.h"
#include "launcher/core/folders.h"
#include "launcher/core/process.h"
#include "launcher/install/install_entry_win.h"
#include "launcher/install/install_paths.h"
#include "launcher/install/shortcut_win.h"

#include <windows.h>

namespace {

int installation_failed() {
    MessageBoxW(nullptr, L"Torvale could not be installed in your user folder.", L"Torvale",
                MB_OK | MB_ICONERROR);
    return 1;
}

}  // namespace

int run_installation(std::wstring_view argument_tail, const std::wstring& install_folder) {
    // The user's own programs folder may be missing too (it is under LocalAppData when the
    // system has no UserProgramFiles of its own).
    const std::wstring folder_without_backslash = install_folder.substr(0, install_folder.size() - 1);
    // CreateDirectoryW makes one level at a time, so the parent comes first. Results are ignored
    // because an existing folder also counts as failure; a folder really missing makes the copy
    // below fail.
    CreateDirectoryW(folder_of(folder_without_backslash).c_str(), nullptr);
    CreateDirectoryW(install_folder.c_str(), nullptr);

    const std::wstring installed = installed_launcher(install_folder);
    // FALSE lets the copy replace an earlier installation's file.
    if (!CopyFileW(module_path().c_str(), installed.c_str(), FALSE)) return installation_failed();

    for (const std::wstring& link : shortcut_paths()) make_shortcut(link, installed);
    write_uninstall_entry(install_folder);

    if (!start_process(installed, std::wstring(argument_tail))) return installation_failed();
    return 0;
}
