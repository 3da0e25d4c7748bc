#include "folder_link.h"

#include <windows.h>

#include <string>

namespace {

bool is_there(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Wine makes no link for CreateSymbolicLinkW, yet shows a link of its host's file system as a
// reparse point: there the host's own "ln" makes one, on the names Wine gives the two paths.
std::string host_name(const std::filesystem::path& path) {
    using unix_name_of = char* (*)(const wchar_t*);
    // Through void*, as a function found by name comes with no type of its own.
    const auto unix_name = reinterpret_cast<unix_name_of>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    if (unix_name == nullptr) return "";
    char* name = unix_name(path.c_str());
    if (name == nullptr) return "";
    std::string text(name);
    HeapFree(GetProcessHeap(), 0, name);
    return text;
}

bool link_on_host(const std::filesystem::path& target, const std::filesystem::path& link) {
    const std::string from = host_name(target), folder = host_name(link.parent_path());
    if (from.empty() || folder.empty()) return false;
    const std::string to = folder + "/" + link.filename().string();
    std::wstring command = L"\"Z:\\bin\\ln\" -s \"" + std::filesystem::path(from).wstring() + L"\" \"" +
                           std::filesystem::path(to).wstring() + L"\"";
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\ln", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // A host program's handle does not tell when it ends: the link itself does.
    for (int look = 0; look < 100 && !is_there(link); ++look) Sleep(50);
    return is_there(link);
}

}  // namespace

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    // 0x2 is SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, which older headers lack.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2) != FALSE &&
        is_there(link))
        return true;
    return link_on_host(target, link);
}
