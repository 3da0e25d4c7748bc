#include "launcher/install/finish_removal.h"

#include "common/log.h"
#include "common/tree_removal.h"
#include "launcher/install/install_paths.h"
#include "launcher/win32/handle_win.h"

#include <windows.h>

namespace {

// Waits at most ten seconds for the removing launcher to end; an id that names no running
// process means no wait.
void wait_for_process(unsigned long process_id) {
    const handle_owner process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
    if (process) WaitForSingleObject(process.get(), 10000);
}

}  // namespace

int run_finish_removal(unsigned long process_id, const std::wstring& install_folder) {
    wait_for_process(process_id);
    if (is_deletable_install_folder(install_folder)) {
        // The last line: the log goes with the folder, and a later line would make it anew.
        log_line("removal: deleting the installation folder, the log with it; the player's data stays");
        set_log_sink({});
        // The game's folders may reach past 260 characters, and a link in them leads out of the
        // installation: the removal goes by long paths and takes links off, never what they reach.
        remove_tree(std::filesystem::path(install_folder));
    } else {
        log_line("removal: the installation folder is not one a removal may delete; it stays");
    }
    MessageBoxW(nullptr, L"Torvale has been taken off this computer.", L"Torvale",
                MB_OK | MB_ICONINFORMATION);
    return 0;
}
