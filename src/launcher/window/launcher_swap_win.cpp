/*
 * Gives swap_launcher a callback that releases the launcher mark and starts the new executable,
 * then closes this window on success or goes back to updating on failure.
 */
#include "launcher/window/launcher_swap.h"

#include "launcher/core/folders.h"
#include "launcher/core/process.h"
#include "launcher/updater/self_update.h"
#include "launcher/window/single_launcher.h"
#include "launcher/window/window.h"
#include "launcher/window/window_records.h"

void replace_launcher(std::string_view expected_sha256) {
    const auto start = [](const std::filesystem::path& launcher) {
        // The new launcher must not find this one still marked as the game folder's launcher.
        let_go_of_the_launcher();
        if (start_process(launcher.wstring(), L"")) return true;
        take_back_the_launcher();
        return false;
    };
    if (swap_launcher(std::filesystem::path(module_path()), expected_sha256, start)) {
        close_main_window();
        return;
    }
    // Cleared first, because start_update_worker starts nothing while a run counts as under way.
    window_state().update_busy = false;
    start_update_worker();
}
