#pragma once
// Owns one open registry key and closes it when it goes.

#include <windows.h>

class registry_key {
public:
    registry_key() = default;
    explicit registry_key(HKEY key) : key_(key) {}
    registry_key(const registry_key&) = delete;
    registry_key& operator=(const registry_key&) = delete;
    registry_key(registry_key&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    registry_key& operator=(registry_key&& other) noexcept {
        if (this != &other) {
            close();
            key_ = other.key_;
            other.key_ = nullptr;
        }
        return *this;
    }
    ~registry_key() { close(); }

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

    // For the APIs that hand back a key: closes what is held and gives the slot to fill.
    HKEY* put() {
        close();
        return &key_;
    }

private:
    void close() {
        if (key_) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }

    HKEY key_ = nullptr;
};
