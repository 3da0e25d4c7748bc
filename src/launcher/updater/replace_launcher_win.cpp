/*
 * Passes swap_launcher the running program's path and a way to start it, then closes the window on
 * success or restarts the update worker.
 */
#include "launcher/updater/self_update.h"

#include "launcher/folders.h"
#include "launcher/page_records.h"
#include "launcher/process.h"
#include "launcher/window.h"

void replace_launcher() {
    const auto start = [](const std::filesystem::path& launcher) {
        return start_process(launcher.wstring(), L"");
    };
    if (swap_launcher(std::filesystem::path(module_path()), start)) {
        DestroyWindow(main_window);
        return;
    }
    update_busy = false;
    start_update_worker();
}
