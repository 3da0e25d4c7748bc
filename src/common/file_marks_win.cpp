#include "common/file_marks.h"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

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

}  // namespace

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
