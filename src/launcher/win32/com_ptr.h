#pragma once
// One owned reference to a COM object, released when the owner goes.

#include <unknwn.h>

#include <utility>

template <class T>
class com_ptr {
public:
    com_ptr() = default;
    // Takes over a reference the caller already holds (an out pointer's, a new object's).
    explicit com_ptr(T* adopted) noexcept : object_(adopted) {}
    com_ptr(const com_ptr& other) noexcept : object_(other.object_) {
        if (object_) object_->AddRef();
    }
    com_ptr(com_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    com_ptr& operator=(com_ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~com_ptr() { reset(); }

    // Adds a reference of its own to an object someone else holds.
    static com_ptr share(T* object) noexcept {
        if (object) object->AddRef();
        return com_ptr(object);
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

    // For out parameters: lets go of the current object and hands out the slot to fill.
    T** put() noexcept {
        reset();
        return &object_;
    }

    void reset() noexcept {
        if (object_) std::exchange(object_, nullptr)->Release();
    }

    // Gives up ownership without releasing.
    T* detach() noexcept { return std::exchange(object_, nullptr); }

    // Another interface of the same object (its `iid` member names it); empty when it has none.
    template <class U>
    com_ptr<U> query() const noexcept {
        com_ptr<U> result;
        if (object_) object_->QueryInterface(U::iid, reinterpret_cast<void**>(result.put()));
        return result;
    }

private:
    T* object_ = nullptr;
};
