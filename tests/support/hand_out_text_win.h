#pragma once
// Texts the way the web view hands them out, for stand-ins of its objects.

#include <windows.h>

#include <objbase.h>

#include <cstring>
#include <string_view>

// Hands a copy of `text` out as the web view does, in memory the receiver frees with
// CoTaskMemFree.
inline HRESULT hand_out_text(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, text.data(), text.size() * sizeof(wchar_t));
    (*out)[text.size()] = L'\0';
    return S_OK;
}

// The same for a text that may be missing: none to give is E_FAIL and a null pointer.
inline HRESULT hand_out_text(const wchar_t* text, LPWSTR* out) {
    if (!text) {
        if (out) *out = nullptr;
        return out ? E_FAIL : E_POINTER;
    }
    return hand_out_text(std::wstring_view(text), out);
}
