#include "launcher/window/single_launcher.h"

#include "launcher/win32/handle_win.h"
#include "launcher/window/window.h"

#include <windows.h>

#include <utility>

namespace {

// Main thread only.
handle_owner marker;
std::wstring marker_name;

// A per-session name for the folder: letter case and separators do not make another folder, and
// a backslash is not allowed in a mutex name beyond the namespace.
std::wstring name_for(const std::wstring& game_folder) {
    std::wstring name = game_folder;
    if (!name.empty()) CharUpperBuffW(name.data(), static_cast<DWORD>(name.size()));
    for (wchar_t& c : name)
        if (c == L'\\') c = L'/';
    return L"Local\\Torvale launcher " + name;
}

void bring_forward_the_other_launcher() {
    HWND other = FindWindowW(window_class_name, nullptr);
    if (other == nullptr) return;
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    SetForegroundWindow(other);
}

bool take_marker() {
    handle_owner mutex(CreateMutexW(nullptr, FALSE, marker_name.c_str()));
    if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) return false;
    // Without a mutex at all (no session namespace) the launcher runs as it did before.
    marker = std::move(mutex);
    return true;
}

}  // namespace

bool become_the_launcher(const std::wstring& game_folder) {
    marker_name = name_for(game_folder);
    if (take_marker()) return true;
    bring_forward_the_other_launcher();
    return false;
}

void let_go_of_the_launcher() {
    marker = handle_owner();
}

void take_back_the_launcher() {
    if (!marker_name.empty()) take_marker();
}
