#pragma once
// The reference-counted base of every COM object the launcher implements itself.

#include "launcher/win32/com_ptr.h"

#include <atomic>
#include <memory>
#include <utility>

// `Derived` implements `Interface`; QueryInterface answers IUnknown, `Interface` and each of the
// interfaces `Interface` derives from that are listed in `Bases` (all at the same address, since
// the interfaces use single inheritance). The count starts at 1, the reference `make_com` hands
// out; the Release that brings it to 0 destroys the object.
template <class Derived, class Interface, class... Bases>
class com_object : public Interface {
public:
    using interface_type = Interface;

    com_object(const com_object&) = delete;
    com_object& operator=(const com_object&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        if (iid == IID_IUnknown || iid == Interface::iid || ((iid == Bases::iid) || ...)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }

    ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --count_;
        if (left == 0) std::unique_ptr<Derived>{static_cast<Derived*>(this)}.reset();
        return left;
    }

protected:
    com_object() = default;
    ~com_object() = default;

private:
    std::atomic<ULONG> count_{1};
};

// Makes a `T` and hands out its first reference as the interface it implements.
template <class T, class... Arguments>
auto make_com(Arguments&&... arguments) {
    return com_ptr<typename T::interface_type>(
        std::make_unique<T>(std::forward<Arguments>(arguments)...).release());
}
