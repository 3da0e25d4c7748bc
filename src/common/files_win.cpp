#include "common/files.h"

#include "common/file_lock.h"
#include "common/text.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <utility>

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

int last_file_error() {
    return static_cast<int>(GetLastError());
}

bool remove_file(const std::filesystem::path& path) {
    return DeleteFileW(path.c_str()) != FALSE;
}

bool flush_to_disk(std::FILE* file) {
    if (std::fflush(file) != 0) {
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != FALSE;
}

std::FILE* open_file(const std::filesystem::path& path, const char* mode) {
    // Modes are plain ASCII ("rb", "wb", "r+b"), so widening byte by byte is exact.
    std::wstring wide_mode;
    for (const char* c = mode; *c != '\0'; ++c) {
        wide_mode.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
    return _wfopen(path.c_str(), wide_mode.c_str());
}

bool seek_to(std::FILE* file, std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX)) {
        return false;
    }
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool file_length(std::FILE* file, std::uint64_t& length) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER size{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) return false;
    length = static_cast<std::uint64_t>(size.QuadPart);
    return true;
}

bool stamp_of(std::FILE* file, file_stamp& stamp) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    const auto join = [](DWORD high, DWORD low) { return (std::uint64_t{high} << 32) | low; };
    stamp.volume = info.dwVolumeSerialNumber;
    stamp.number = join(info.nFileIndexHigh, info.nFileIndexLow);
    stamp.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    stamp.written = join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime);
    return true;
}

std::FILE* create_fresh_file(const std::filesystem::path& path) {
    // DeleteFileW removes a link itself, not its target.
    if (!DeleteFileW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
    // Shared for reading only: nobody else writes into the file while it is being made.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) _close(descriptor);
    return file;
}

namespace {

// A plain file with no other name: not a link, a mount point or a folder, nor a hard link that
// would carry writes or a deletion to another name's bytes.
bool plain_single_file(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
           info.nNumberOfLinks == 1;
}

}  // namespace

std::FILE* open_for_append(const std::filesystem::path& path) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself instead of its target; it is then refused.
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!plain_single_file(handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "ab");
    if (file == nullptr) _close(descriptor);
    return file;
}

std::FILE* open_existing_file(const std::filesystem::path& path) {
    // As for appending: a link planted at the name is opened itself, then refused.
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    if (!plain_single_file(handle)) {
        CloseHandle(handle);
        return nullptr;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "r+b");
    if (file == nullptr) _close(descriptor);
    return file;
}

bool cut_file(std::FILE* file, std::uint64_t length) {
    if (length > static_cast<std::uint64_t>(INT64_MAX)) return false;
    return std::fflush(file) == 0 && _chsize_s(_fileno(file), static_cast<__int64>(length)) == 0;
}

file_lock::result file_lock::try_lock(const std::filesystem::path& path) {
    release();
    // Opened without sharing: a second open, from any process, fails until this handle closes;
    // the file goes with it. FILE_FLAG_OPEN_REPARSE_POINT keeps a link planted at the name from
    // being followed, so delete-on-close can only ever take the name that was opened, never a
    // link's target; such a name is not held.
    HANDLE handle = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
        FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? result::busy : result::unavailable;
    if (!plain_single_file(handle)) {
        CloseHandle(handle);
        return result::unavailable;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return result::held;
}

void file_lock::release() noexcept {
    if (handle_ != invalid) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = invalid;
}

replace_check can_replace_file(const std::filesystem::path& target) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return replace_check::possible;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return replace_check::refused;
    // A move over the file needs both: a running program's image refuses writing, and a file
    // another program opened without sharing refuses one or the other. This handle shares
    // everything, so it never stands in anyone's way itself.
    HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return replace_check::possible;
    }
    switch (GetLastError()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
        return replace_check::in_use;
    default:
        return replace_check::possible;
    }
}

std::string volume_name(const std::filesystem::path& folder) {
    wchar_t volume[MAX_PATH + 1] = {};
    if (!GetVolumePathNameW(folder.c_str(), volume, MAX_PATH + 1)) return {};
    std::wstring name(volume);
    if (name.size() > 1 && name.back() == L'\\') name.pop_back();
    return wide_to_utf8(to_u16string(name));
}

folder_kind folder_kind_at(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? folder_kind::missing
                                                                              : folder_kind::other;
    }
    // A junction or a symbolic link to a folder carries the folder attribute too.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return folder_kind::other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? folder_kind::folder : folder_kind::other;
}
