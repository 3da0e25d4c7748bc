#include "common/file_lock.h"

#include <utility>

// Ownership of the lock is the same on every platform; only taking and letting go differ.

file_lock::~file_lock() {
    release();
}

file_lock::file_lock(file_lock&& other) noexcept : handle_(std::exchange(other.handle_, invalid)) {}

file_lock& file_lock::operator=(file_lock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, invalid);
    }
    return *this;
}
