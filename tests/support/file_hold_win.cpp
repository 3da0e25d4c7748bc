/*
 * Holds a file through a handle opened with share mode 0, so other opens for reading or writing
 * fail until it closes.
 */
#include "file_hold.h"

#include <windows.h>

file_hold::file_hold(const std::filesystem::path& path)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {}

file_hold::~file_hold() {
    let_go();
}

bool file_hold::held() const {
    return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE;
}

void file_hold::let_go() {
    if (held()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    // Marks nothing as held, so the destructor after an explicit let_go closes nothing twice.
    handle_ = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
}
