/*
 * Maps a whole file read-only into memory. open drops any earlier view, checks the length, and
 * sets data_, size_ and mapped_ together once a view exists; close resets all three, and the
 * destructor calls it.
 */
#include "common/mapped_file.h"

#include <windows.h>

mapped_file::~mapped_file() {
    close();
}

void mapped_file::close() {
    if (mapped_) UnmapViewOfFile(data_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

namespace {

// The view keeps the mapping and the file open by itself: both handles go once it is made.
const void* map_whole(HANDLE file, std::uint64_t size) {
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    CloseHandle(mapping);
    return view;
}

}  // namespace

bool mapped_file::open(const std::filesystem::path& path) {
    // Closing first means that a failed open leaves the object empty instead of still holding the
    // previous file.
    close();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER length{};
    // The SIZE_MAX bound matters in a 32-bit build, where the casts below would cut a longer
    // length short.
    bool opened = GetFileSizeEx(file, &length) != FALSE && length.QuadPart >= 0 &&
                  static_cast<std::uint64_t>(length.QuadPart) <= SIZE_MAX;
    // Windows refuses to map zero bytes, so an empty file opens without a view: the result is true
    // while data_ stays null and size_ 0.
    if (opened && length.QuadPart > 0) {
        const void* view = map_whole(file, static_cast<std::uint64_t>(length.QuadPart));
        opened = view != nullptr;
        if (opened) {
            data_ = static_cast<const std::uint8_t*>(view);
            size_ = static_cast<std::size_t>(length.QuadPart);
            mapped_ = true;
        }
    }
    CloseHandle(file);
    return opened;
}
