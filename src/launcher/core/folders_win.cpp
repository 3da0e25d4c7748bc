#include "launcher/core/folders.h"

#include "launcher/win32/task_text_win.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

// The known folder's path, made if missing; empty when the system cannot give it.
std::wstring known_folder(const KNOWNFOLDERID& id) {
    const task_text path =
        take_task_text([&](LPWSTR* out) { return SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, out); });
    return path ? std::wstring(path.get()) : std::wstring();
}

// The user's own programs folder. Some systems (Wine among them) refuse UserProgramFiles; its
// documented default is LocalAppData + "\Programs", which is still the user's own folder, so that
// is taken before falling back to a root folder other users could write into.
std::wstring user_programs_folder() {
    std::wstring folder = known_folder(FOLDERID_UserProgramFiles);
    if (!folder.empty()) return folder;
    const std::wstring local = known_folder(FOLDERID_LocalAppData);
    if (local.empty()) return {};
    folder = local + L"\\Programs";
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace

void set_up_folders() {
    set_folder_layout(user_programs_folder(), known_folder(FOLDERID_RoamingAppData));
}

std::wstring module_path() {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return std::wstring(buffer, length);
}

bool same_folder(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}
