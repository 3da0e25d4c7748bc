/*
 * Answers the host's questions about an event from values fixed when the argument object was
 * built, and stores the host's replies, cancel and handled, for whoever raised the event to read
 * back. Strings go out through hand_out_text, other values through a checked pointer. Members
 * without support return E_NOTIMPL and leave their out pointers untouched.
 */
#include "event_args.h"

#include "hand_out_text_win.h"
#include "runtime_text.h"

#include <utility>

// The JSON and the plain text arrive ready-made; nothing here converts one into the other or
// checks that they match.
message_args::message_args(std::wstring source, std::wstring json, bool is_string, std::wstring text)
    : source_(std::move(source)), json_(std::move(json)), text_(std::move(text)), is_string_(is_string) {}

HRESULT message_args::get_Source(LPWSTR* source) {
    return hand_out_text(source_, source);
}

HRESULT message_args::get_WebMessageAsJson(LPWSTR* json) {
    return hand_out_text(json_, json);
}

HRESULT message_args::TryGetWebMessageAsString(LPWSTR* text) {
    if (!text) return E_POINTER;
    // A page that posts the number 42 has the JSON 42 but no string, so the caller gets null and
    // E_INVALIDARG and must use get_WebMessageAsJson.
    if (!is_string_) {
        *text = nullptr;
        return E_INVALIDARG;
    }
    return hand_out_text(text_, text);
}

navigation_args::navigation_args(std::wstring uri, bool user_initiated, bool redirected, UINT64 id)
    : uri_(std::move(uri)), user_initiated_(user_initiated), redirected_(redirected), id_(id) {}

HRESULT navigation_args::get_Uri(LPWSTR* uri) {
    return hand_out_text(uri_, uri);
}

HRESULT navigation_args::get_IsUserInitiated(BOOL* value) {
    if (!value) return E_POINTER;
    *value = user_initiated_;
    return S_OK;
}

HRESULT navigation_args::get_IsRedirected(BOOL* value) {
    if (!value) return E_POINTER;
    *value = redirected_;
    return S_OK;
}

HRESULT navigation_args::get_RequestHeaders(void**) {
    return E_NOTIMPL;
}

HRESULT navigation_args::get_Cancel(BOOL* cancel) {
    if (!cancel) return E_POINTER;
    *cancel = cancel_;
    return S_OK;
}

HRESULT navigation_args::put_Cancel(BOOL cancel) {
    // Only recorded here; a later call overwrites it, so the last handler to set it decides.
    cancel_ = cancel;
    return S_OK;
}

HRESULT navigation_args::get_NavigationId(UINT64* id) {
    if (!id) return E_POINTER;
    *id = id_;
    return S_OK;
}

new_window_args::new_window_args(std::wstring uri, bool user_initiated)
    : uri_(std::move(uri)), user_initiated_(user_initiated) {}

HRESULT new_window_args::get_Uri(LPWSTR* uri) {
    return hand_out_text(uri_, uri);
}

// A web view of the host's own to show the window in is more than this runtime offers.
HRESULT new_window_args::put_NewWindow(ICoreWebView2*) {
    return E_NOTIMPL;
}

HRESULT new_window_args::get_NewWindow(ICoreWebView2** window) {
    // Always null with S_OK, since put_NewWindow accepts no window.
    if (!window) return E_POINTER;
    *window = nullptr;
    return S_OK;
}

HRESULT new_window_args::put_Handled(BOOL handled) {
    handled_ = handled;
    return S_OK;
}

HRESULT new_window_args::get_Handled(BOOL* handled) {
    if (!handled) return E_POINTER;
    *handled = handled_;
    return S_OK;
}

HRESULT new_window_args::get_IsUserInitiated(BOOL* value) {
    if (!value) return E_POINTER;
    *value = user_initiated_;
    return S_OK;
}

// Without a deferral a handler has no means here to put off its answer.
HRESULT new_window_args::GetDeferral(void**) {
    return E_NOTIMPL;
}

HRESULT new_window_args::get_WindowFeatures(void**) {
    return E_NOTIMPL;
}

HRESULT process_failed_args::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
    if (!kind) return E_POINTER;
    *kind = kind_;
    return S_OK;
}
