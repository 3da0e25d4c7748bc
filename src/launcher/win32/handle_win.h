#pragma once
// Owns one kernel handle (a process, a thread, a file) and closes it when it goes. Both kinds of
// empty the kernel hands back, null and INVALID_HANDLE_VALUE, count as none.

#include <windows.h>

#include <utility>

class handle_owner {
public:
    handle_owner() = default;
    explicit handle_owner(HANDLE handle) : handle_(handle) {}
    handle_owner(const handle_owner&) = delete;
    handle_owner& operator=(const handle_owner&) = delete;
    handle_owner(handle_owner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    handle_owner& operator=(handle_owner&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    ~handle_owner() { close(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

private:
    void close() {
        if (*this) CloseHandle(handle_);
        handle_ = nullptr;
    }

    HANDLE handle_ = nullptr;
};
