#include "launcher/install/finish_removal.h"

#include "common/log.h"
#include "launcher/install/install_paths.h"
#include "launcher/win32/handle_win.h"

#include <windows.h>

#include <shellapi.h>

namespace {

// Waits at most ten seconds for the removing launcher to end; an id that names no running
// process means no wait.
void wait_for_process(unsigned long process_id) {
    const handle_owner process(OpenProcess(SYNCHRONIZE, FALSE, process_id));
    if (process) WaitForSingleObject(process.get(), 10000);
}

void delete_folder(const std::wstring& folder) {
    // The operation takes a list of paths, each ended by a zero, the list by a second zero.
    std::wstring source = folder.substr(0, folder.size() - 1);
    source.push_back(L'\0');
    source.push_back(L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.hwnd = nullptr;
    operation.wFunc = FO_DELETE;
    operation.pFrom = source.c_str();
    operation.pTo = nullptr;
    operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
    SHFileOperationW(&operation);
}

}  // namespace

int run_finish_removal(unsigned long process_id, const std::wstring& install_folder) {
    wait_for_process(process_id);
    if (is_deletable_install_folder(install_folder)) {
        // The last line: the log goes with the folder, and a later line would make it anew.
        log_line("removal: deleting the installation folder, the log with it; the player's data stays");
        set_log_sink({});
        delete_folder(install_folder);
    } else {
        log_line("removal: the installation folder is not one a removal may delete; it stays");
    }
    MessageBoxW(nullptr, L"Torvale has been taken off this computer.", L"Torvale",
                MB_OK | MB_ICONINFORMATION);
    return 0;
}
