#pragma once
// Makes the calling thread a single-threaded COM apartment for as long as it lives, and leaves the
// apartment again however the owner goes. A thread that was already in another kind of apartment
// is left as it was.

#include <objbase.h>

class com_apartment {
public:
    com_apartment() noexcept : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    com_apartment(const com_apartment&) = delete;
    com_apartment& operator=(const com_apartment&) = delete;
    ~com_apartment() {
        if (entered_) CoUninitialize();
    }

private:
    bool entered_;
};
