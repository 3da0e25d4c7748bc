#include "common/file_marks.h"

#include "common/name_case.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace {

struct handle_closer {
    void operator()(HANDLE handle) const noexcept { CloseHandle(handle); }
};
using owned_handle = std::unique_ptr<std::remove_pointer_t<HANDLE>, handle_closer>;

// Opened for its attributes only, so a file another program holds without sharing is still
// marked; a reparse point (a link, a junction) is opened itself and never followed.
owned_handle open_for_mark(const std::filesystem::path& path) {
    HANDLE handle = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    return owned_handle(handle);
}

std::uint64_t joined(DWORD high, DWORD low) {
    return (std::uint64_t{high} << 32) | low;
}

std::uint64_t joined(const LARGE_INTEGER& value) {
    return static_cast<std::uint64_t>(value.QuadPart);
}

// The mark of the open file, and its attributes to tell a plain file from the rest.
bool mark_of_handle(HANDLE handle, file_mark& mark, DWORD& attributes) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(handle, &info)) return false;
    if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return false;
    attributes = info.dwFileAttributes;
    mark.volume = info.dwVolumeSerialNumber;
    mark.number = joined(info.nFileIndexHigh, info.nFileIndexLow);
    mark.size = joined(info.nFileSizeHigh, info.nFileSizeLow);
    mark.written = joined(basic.LastWriteTime);
    mark.changed = joined(basic.ChangeTime);
    return true;
}

constexpr DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// A folder's entries by name as Windows compares names; a folder, link or device there has none.
using folder_listing = std::unordered_map<std::u16string, std::optional<file_mark>>;

std::u16string name_key(const std::wstring& name) {
    return upper_case_name(std::u16string(name.begin(), name.end()));
}

// Every entry of the plain folder at `folder`, read a buffer of entries at a time. False for a
// folder that is a link itself or cannot be listed: its files are then marked one by one, as
// before.
bool list_folder(const std::filesystem::path& folder, folder_listing& listing) {
    HANDLE opened =
        CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) return false;
    const owned_handle handle(opened);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY)
        return false;
    std::vector<std::uint64_t> buffer(8192);  // 64 KiB, aligned as the entries need
    while (GetFileInformationByHandleEx(handle.get(), FileIdBothDirectoryInfo, buffer.data(),
                                        static_cast<DWORD>(buffer.size() * sizeof buffer[0]))) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            std::optional<file_mark>& mark = listing[name_key(name)];
            if ((entry->FileAttributes & not_plain) == 0)
                mark = file_mark{info.dwVolumeSerialNumber, joined(entry->FileId), joined(entry->EndOfFile),
                                 joined(entry->LastWriteTime), joined(entry->ChangeTime)};
            if (entry->NextEntryOffset == 0) break;
            bytes += entry->NextEntryOffset;
        }
    }
    return GetLastError() == ERROR_NO_MORE_FILES;
}

}  // namespace

std::vector<std::optional<file_mark>> marks_of(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::optional<file_mark>> marks(paths.size());
    // Files of one folder are marked together, one listing held at a time. A file's folder is the
    // part of its path before the last separator, looked at in place: a game of 100,000 files
    // would hold a second copy of every path otherwise.
    const auto folder_of = [&](std::size_t i) {
        const std::wstring& text = paths[i].native();
        return std::wstring_view(text).substr(0, std::min(text.size(), text.find_last_of(L"\\/")));
    };
    std::vector<std::size_t> order(paths.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return folder_of(a) < folder_of(b); });
    for (std::size_t start = 0; start < order.size();) {
        std::size_t end = start;
        while (end < order.size() && folder_of(order[end]) == folder_of(order[start])) ++end;
        const std::filesystem::path folder = paths[order[start]].parent_path();
        folder_listing listing;
        const bool listed = list_folder(folder, listing);
        for (std::size_t k = start; k < end; ++k) {
            const std::size_t i = order[k];
            if (!listed) {
                if (file_mark mark; mark_of(paths[i], mark)) marks[i] = mark;
                continue;
            }
            const auto found = listing.find(name_key(paths[i].filename().native()));
            if (found != listing.end()) marks[i] = found->second;
        }
        start = end;
    }
    return marks;
}

bool mark_of(const std::filesystem::path& path, file_mark& mark) {
    const owned_handle handle = open_for_mark(path);
    DWORD attributes = 0;
    return handle && mark_of_handle(handle.get(), mark, attributes) && (attributes & not_plain) == 0;
}

bool folder_mark(const std::filesystem::path& path, file_mark& mark) {
    const owned_handle handle = open_for_mark(path);
    DWORD attributes = 0;
    if (!handle || !mark_of_handle(handle.get(), mark, attributes)) return false;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return false;
    mark = file_mark{mark.volume, mark.number};
    return true;
}

std::uint64_t write_time_resolution(const std::filesystem::path& folder) {
    constexpr std::uint64_t coarsest = 20'000'000;  // 2 s in 100 ns units
    // Asked of the folder's own handle: the volume's file system name needs no access to the
    // device itself, which a drive letter's path would ask for.
    const owned_handle handle = open_for_mark(folder);
    wchar_t system[MAX_PATH + 1] = {};
    if (!handle || !GetVolumeInformationByHandleW(handle.get(), nullptr, 0, nullptr, nullptr, nullptr, system,
                                                  MAX_PATH + 1))
        return coarsest;
    const std::wstring name(system);
    if (name.rfind(L"FAT", 0) == 0) return coarsest;
    if (name == L"exFAT") return 100'000;
    return 1;
}

const char file_mark_kind[] = "windows";
const std::uint64_t file_time_units_per_second = 10'000'000;
