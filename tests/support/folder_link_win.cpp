#include "folder_link.h"

#include <windows.h>

#include <string>

namespace {

bool is_there(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Whether the folder lists the name, a link whose target is gone included.
bool listed(const std::filesystem::path& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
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

// Runs one of the host's programs (under Wine) on host paths; its end is watched for by the caller.
bool run_on_host(const wchar_t* program, const std::wstring& arguments) {
    std::wstring command = L"\"" + std::wstring(program) + L"\" " + arguments;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

std::wstring host_argument(const std::string& host_path) {
    return L"\"" + std::filesystem::path(host_path).wstring() + L"\"";
}

// A host program's handle does not tell when it ends: what it made or took off does.
bool wait_until_there(const std::filesystem::path& path, bool there) {
    for (int look = 0; look < 100 && is_there(path) != there; ++look) Sleep(50);
    return is_there(path) == there;
}

std::string host_name_in_folder(const std::filesystem::path& path) {
    const std::string folder = host_name(path.parent_path());
    return folder.empty() ? "" : folder + "/" + path.filename().string();
}

bool link_on_host(const std::filesystem::path& target, const std::filesystem::path& link) {
    const std::string from = host_name(target), to = host_name_in_folder(link);
    if (from.empty() || to.empty()) return false;
    return run_on_host(L"Z:\\bin\\ln", L"-s " + host_argument(from) + L" " + host_argument(to)) &&
           wait_until_there(link, true);
}

}  // namespace

bool make_folder_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    // 0x2 is SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE, which older headers lack.
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2) != FALSE &&
        is_there(link))
        return true;
    return link_on_host(target, link);
}

void remove_folder_link(const std::filesystem::path& link) {
    // Wine's RemoveDirectoryW takes off an empty folder a host's link reaches, not the link: there
    // the host's "rm" takes the link off.
    const std::string host = host_name_in_folder(link);
    if (host.empty()) {
        RemoveDirectoryW(link.c_str());
        return;
    }
    if (listed(link) && run_on_host(L"Z:\\bin\\rm", L"-f " + host_argument(host)))
        for (int look = 0; look < 100 && listed(link); ++look) Sleep(50);
}
