/*
 * Passes requests for new controllers on to the session and keeps the page's on/off settings,
 * sending each change to the bridge. Creating a controller and changing a setting are bound to the
 * session's own thread; reading a setting is not.
 */
#include "hand_out_text_win.h"
#include "objects.h"
#include "runtime_text.h"

HRESULT chromium_environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    if (!session_->on_own_thread()) return RPC_E_WRONG_THREAD;
    if (!handler) return E_POINTER;
    if (!IsWindow(parent)) return E_INVALIDARG;
    if (session_->failed()) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    const auto kept = com_ptr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    // S_OK says only that the request was taken; the controller is the handler's business.
    return session_->ask_controller(parent, kept) ? S_OK : E_FAIL;
}

HRESULT chromium_environment::CreateWebResourceResponse(IStream*, int, LPCWSTR, LPCWSTR, void**) {
    return E_NOTIMPL;
}

HRESULT chromium_environment::get_BrowserVersionString(LPWSTR* version) {
    return hand_out_text(session_->version(), version);
}

HRESULT chromium_environment::add_NewBrowserVersionAvailable(void*, EventRegistrationToken*) {
    return E_NOTIMPL;
}

HRESULT chromium_environment::remove_NewBrowserVersionAvailable(EventRegistrationToken) {
    return E_NOTIMPL;
}

HRESULT chromium_settings::get(setting which, BOOL* value) const {
    if (!value) return E_POINTER;
    *value = values_[which];
    return S_OK;
}

// The bridge applies them from the next navigation on, as the real runtime does.
HRESULT chromium_settings::put(setting which, const char* name, BOOL value) {
    if (!session_->on_own_thread()) return RPC_E_WRONG_THREAD;
    values_[which] = value ? TRUE : FALSE;
    // The name is put in unescaped, so it must need no JSON escaping. For a name x and FALSE this
    // sends {"op":"settings","values":{"x":false}}.
    session_->send(std::string("{\"op\":\"settings\",\"values\":{\"") + name +
                   "\":" + (value ? "true" : "false") + "}}");
    return S_OK;
}
