#pragma once
// Stand-ins for the argument objects the web view hands its event handlers: a page word with the
// sender and text the test chooses, a navigation and a request for a new window to an address the
// test chooses (none: the web view gives no address). Each records what the handler set.

#include "hand_out_text_win.h"
#include "launcher/webview/webview2.h"
#include "launcher/win32/com_object.h"

#include <string>
#include <utility>

class fake_word final : public com_object<fake_word, ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // `is_string` false: the page posted something else (an object), so there is no text.
    fake_word(std::wstring source, std::wstring text, bool is_string = true)
        : source_(std::move(source)), text_(std::move(text)), is_string_(is_string) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return hand_out_text(source_, source); }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return hand_out_text(L"\"" + text_ + L"\"", json);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        *text = nullptr;
        if (!is_string_) return E_INVALIDARG;
        return hand_out_text(text_, text);
    }

private:
    std::wstring source_;
    std::wstring text_;
    bool is_string_;
};

class navigation_args final : public com_object<navigation_args, ICoreWebView2NavigationStartingEventArgs> {
public:
    explicit navigation_args(const wchar_t* uri) : uri_(uri) {}
    BOOL cancel = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
        *value = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
        cancel = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }

private:
    const wchar_t* uri_;
};

class new_window_args final : public com_object<new_window_args, ICoreWebView2NewWindowRequestedEventArgs> {
public:
    explicit new_window_args(const wchar_t* uri) : uri_(uri) {}
    BOOL handled = FALSE;
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return hand_out_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
        handled = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
        *value = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDeferral(void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(void**) override { return E_NOTIMPL; }

private:
    const wchar_t* uri_;
};
