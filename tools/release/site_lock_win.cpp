/*
 * Windows side of the site lock: creates the file exclusively and deletes it from a console
 * control handler when the process is interrupted. The handler sees only interrupted_lock and
 * lock_armed, so remove_on_interruption must follow a successful create_lock_file, and
 * forget_interruption_lock disarms it after the removal.
 */
#include "release/site_lock.h"

#include <windows.h>

#include <system_error>

namespace {

wchar_t interrupted_lock[32768];
volatile LONG lock_armed = 0;

// Windows runs this on a thread of its own, whatever the control event.
BOOL WINAPI remove_lock_on_close(DWORD) {
    if (lock_armed) DeleteFileW(interrupted_lock);
    return FALSE;  // the default handler ends the process
}

}  // namespace

bool create_lock_file(const std::filesystem::path& path, const std::string& text, bool& exists,
                      std::string& why) {
    // CREATE_NEW never opens what lies there; with FILE_FLAG_OPEN_REPARSE_POINT a planted link is
    // not followed either.
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
        why = std::system_category().message(static_cast<int>(error));
        return false;
    }
    DWORD written = 0;
    // The result is not checked: the file's existence is the lock, its text only names the holder.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return true;
}

void remove_on_interruption(const std::filesystem::path& path) {
    const std::wstring text = path.wstring();
    // A path that does not fit with its terminator leaves the handler unarmed; the lock itself
    // still holds.
    if (text.size() >= std::size(interrupted_lock)) return;
    text.copy(interrupted_lock, text.size());
    interrupted_lock[text.size()] = L'\0';
    // Set last, once the buffer holds a whole, terminated path.
    lock_armed = 1;
    SetConsoleCtrlHandler(remove_lock_on_close, TRUE);
}

void forget_interruption_lock() {
    lock_armed = 0;
}

unsigned long long current_process_id() {
    return GetCurrentProcessId();
}
