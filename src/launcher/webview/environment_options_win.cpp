/*
 * Answers the runtime's questions about environment options from constants: no put stores
 * anything, so the object has no state and a get gives the same answer before and after a put.
 * Text goes out through task_text, which makes a new allocation for each call.
 */
#include "launcher/webview/environment_options_win.h"

#include "launcher/win32/com_object.h"

#include <cstring>
#include <cwchar>

namespace {

// A copy the runtime frees with CoTaskMemFree.
HRESULT task_text(const wchar_t* text, LPWSTR* out) {
    if (!out) return E_POINTER;
    const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    // The caller's pointer is already null here, so a failed call leaves nothing to free.
    if (!*out) return E_OUTOFMEMORY;
    std::memcpy(*out, text, bytes);
    return S_OK;
}

class default_options final : public com_object<default_options, ICoreWebView2EnvironmentOptions> {
public:
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
        return task_text(L"", value);
    }
    // Reports success, so a caller that sets options is not stopped by an error.
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return task_text(L"", value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
        return task_text(L"86.0.616.0", value);
    }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override { return S_OK; }
};

}  // namespace

com_ptr<ICoreWebView2EnvironmentOptions> make_default_environment_options() {
    return make_com<default_options>();
}
