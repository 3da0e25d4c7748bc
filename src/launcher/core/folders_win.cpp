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

// The path as Windows resolves it: made absolute, "." and ".." and "/" settled, and every short
// (8.3) name that names an existing folder written long, without a closing backslash.
std::wstring resolved_path(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            break;
        }
        full.resize(length);
    }
    std::wstring long_form(full.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetLongPathNameW(full.c_str(), long_form.data(), static_cast<DWORD>(long_form.size()));
        // A folder that does not exist keeps the full form.
        if (length == 0) {
            long_form = full;
            break;
        }
        if (length < long_form.size()) {
            long_form.resize(length);
            break;
        }
        long_form.resize(length);
    }
    while (long_form.size() > 3 && (long_form.back() == L'\\' || long_form.back() == L'/'))
        long_form.pop_back();
    return long_form;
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
    // The launcher may be started through any spelling of its folder: another letter case, a
    // short name, a relative or "..", as a shortcut or a command line gives it.
    const std::wstring first = resolved_path(a);
    const std::wstring second = resolved_path(b);
    return CompareStringOrdinal(first.c_str(), static_cast<int>(first.size()), second.c_str(),
                                static_cast<int>(second.size()), TRUE) == CSTR_EQUAL;
}
