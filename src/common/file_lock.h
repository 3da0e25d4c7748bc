#pragma once
// The lock file one update run holds on its game folder.

#include <cstdint>
#include <filesystem>

// An exclusive hold on one lock file, for as long as the owner lives. The system lets go when the
// process ends, so a run that crashed never leaves the lock held.
class file_lock {
public:
    file_lock() = default;
    ~file_lock();
    file_lock(file_lock&& other) noexcept;
    file_lock& operator=(file_lock&& other) noexcept;
    file_lock(const file_lock&) = delete;
    file_lock& operator=(const file_lock&) = delete;

    enum class result {
        held,
        busy,        // another process, or another holder in this one, holds it
        unavailable  // the lock file cannot be made or opened
    };
    // Creates `path` if needed and holds it; a link or anything but a plain file at `path` is
    // neither followed nor held (unavailable).
    result try_lock(const std::filesystem::path& path);
    bool held() const { return handle_ != invalid; }

private:
    static constexpr std::intptr_t invalid = -1;
    std::intptr_t handle_ = invalid;  // a descriptor, or a HANDLE on Windows
    void release() noexcept;
};
