#pragma once
// Owns one loaded library and frees it when it goes, unless told to keep it loaded.

#include <windows.h>

#include <utility>

class module_handle {
public:
    module_handle() = default;
    explicit module_handle(HMODULE module) noexcept : module_(module) {}
    module_handle(const module_handle&) = delete;
    module_handle& operator=(const module_handle&) = delete;
    module_handle(module_handle&& other) noexcept : module_(std::exchange(other.module_, nullptr)) {}
    module_handle& operator=(module_handle&& other) noexcept {
        std::swap(module_, other.module_);
        return *this;
    }
    ~module_handle() {
        if (module_) FreeLibrary(module_);
    }

    HMODULE get() const noexcept { return module_; }
    explicit operator bool() const noexcept { return module_ != nullptr; }

    // The library stays loaded for the rest of the process (its objects are still in use).
    void keep_loaded() noexcept { module_ = nullptr; }

private:
    HMODULE module_ = nullptr;
};
