/*
 * Carries out the first step of a removal: after the player's yes it deletes the shortcuts, the
 * Uninstall entry and the saved proxy login, then starts a copy of itself from the temporary
 * folder. Windows does not delete a running program's file, so the install folder is left to that
 * copy, which is given this process's id to wait for.
 */
#include "launcher/install/removal.h"

#include "common/log.h"
#include "launcher/core/folders.h"
#include "launcher/core/process.h"
#include "launcher/core/saved_proxy_login.h"
#include "launcher/install/install_entry_win.h"
#include "launcher/install/install_paths.h"
#include "launcher/install/shortcut_win.h"

#include <windows.h>

#include <string>

namespace {

// The removal copy: the temporary folder + "Torvale-uninstall.exe"; empty when the system has
// no temporary folder whose path fits.
std::wstring removal_copy_path() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // On success the length leaves out the terminating zero; a buffer too small gives the size
    // needed instead, so MAX_PATH or more means the buffer holds no path.
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(folder, length) + L"Torvale-uninstall.exe";
}

// Stops at the first step that fails, so nothing is started unless the copy was made. FALSE
// overwrites a copy left by an earlier removal.
bool hand_over_to_removal_copy() {
    const std::wstring copy = removal_copy_path();
    return !copy.empty() && CopyFileW(module_path().c_str(), copy.c_str(), FALSE) &&
           start_process(copy, finish_removal_arguments(GetCurrentProcessId()));
}

}  // namespace

int run_removal(const std::wstring& install_folder) {
    if (MessageBoxW(nullptr,
                    L"Take Torvale off this computer? Your characters are kept on the world, not here.",
                    L"Torvale", MB_YESNO | MB_ICONQUESTION) != IDYES) {
        log_line("removal: the player said no; nothing removed");
        return 0;
    }

    int shortcuts = 0;
    // Counts only links really deleted: with the desktop's already gone, the log says 1.
    for (const std::wstring& link : shortcut_paths()) shortcuts += DeleteFileW(link.c_str()) ? 1 : 0;
    log_line("removal: " + std::to_string(shortcuts) + " shortcuts deleted");
    delete_uninstall_entry();
    log_line("removal: Uninstall entry deleted");
    // The player's folder stays (the game's settings are the player's), but not a password the
    // launcher kept there for the network's proxy.
    log_line(forget_saved_proxy_login(saved_proxy_login_path())
                 ? "removal: no proxy login is left in the player's folder"
                 : "removal: the saved proxy login could not be deleted");

    const bool handed_over = hand_over_to_removal_copy();
    log_line(handed_over
                 ? std::string("removal: the removal copy takes the folder away once this launcher ends")
                 : "removal: the removal copy could not be started (error " + std::to_string(GetLastError()) +
                       "); the folder stays");
    // The shortcuts and the entry are already gone and are not put back, so the player is told
    // which folder remains.
    if (!handed_over) {
        const std::wstring text = L"Torvale's shortcuts are gone, but its folder could not be taken away. "
                                  L"You may delete it yourself: " +
                                  install_folder;
        MessageBoxW(nullptr, text.c_str(), L"Torvale", MB_OK | MB_ICONINFORMATION);
    }
    return 0;
}
