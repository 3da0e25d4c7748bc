/*
 * Holds the host's side of one page: its visibility, bounds, zoom, parent window and view. Changes
 * to visibility and bounds, and the close, go to the bridge as JSON through the session, while
 * zoom and parent stay local. Setters first pass usable(), which demands the session's own thread
 * and a controller that is not closed; closing is final.
 */
#include "objects.h"

#include <string>

chromium_controller::chromium_controller(std::shared_ptr<runtime_session> session, HWND parent)
    : session_(std::move(session)), parent_(parent), view_(make_object<chromium_web_view>(session_)) {
    // The bounds start as the parent's client area; nothing is sent until put_Bounds.
    GetClientRect(parent_, &bounds_);
}

// A controller let go without Close still ends its page.
chromium_controller::~chromium_controller() {
    if (!closed_) Close();
}

HRESULT chromium_controller::usable() const {
    if (!session_->on_own_thread()) return RPC_E_WRONG_THREAD;
    return closed_ ? HRESULT_FROM_WIN32(ERROR_INVALID_STATE) : S_OK;
}

HRESULT chromium_controller::get_IsVisible(BOOL* visible) {
    // After Close the last value is still written, though the returned code is a failure. The
    // bounds, zoom and parent getters do the same.
    if (!visible) return E_POINTER;
    *visible = visible_;
    return usable();
}

HRESULT chromium_controller::put_IsVisible(BOOL visible) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    // Any nonzero BOOL is stored as TRUE, so the getter and the JSON agree.
    visible_ = visible ? TRUE : FALSE;
    session_->send(std::string("{\"op\":\"visible\",\"value\":") + (visible_ ? "true" : "false") + "}");
    return S_OK;
}

HRESULT chromium_controller::get_Bounds(RECT* bounds) {
    if (!bounds) return E_POINTER;
    *bounds = bounds_;
    return usable();
}

HRESULT chromium_controller::put_Bounds(RECT bounds) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    bounds_ = bounds;
    session_->send("{\"op\":\"bounds\",\"left\":" + std::to_string(bounds.left) +
                   ",\"top\":" + std::to_string(bounds.top) + ",\"right\":" + std::to_string(bounds.right) +
                   ",\"bottom\":" + std::to_string(bounds.bottom) + "}");
    return S_OK;
}

HRESULT chromium_controller::get_ZoomFactor(double* factor) {
    if (!factor) return E_POINTER;
    *factor = zoom_;
    return usable();
}

// Kept and answered; the page itself is always drawn at its own scale.
HRESULT chromium_controller::put_ZoomFactor(double factor) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    if (factor <= 0) return E_INVALIDARG;
    zoom_ = factor;
    return S_OK;
}

HRESULT chromium_controller::SetBoundsAndZoomFactor(RECT bounds, double factor) {
    // The zoom goes first because it can be refused: a factor of 0 returns E_INVALIDARG and leaves
    // the bounds unchanged as well.
    const HRESULT zoomed = put_ZoomFactor(factor);
    return FAILED(zoomed) ? zoomed : put_Bounds(bounds);
}

HRESULT chromium_controller::MoveFocus(INT32) {
    return usable();
}

HRESULT chromium_controller::get_ParentWindow(HWND* parent) {
    if (!parent) return E_POINTER;
    *parent = parent_;
    return usable();
}

HRESULT chromium_controller::put_ParentWindow(HWND parent) {
    if (const HRESULT state = usable(); FAILED(state)) return state;
    if (!IsWindow(parent)) return E_INVALIDARG;
    parent_ = parent;
    return S_OK;
}

HRESULT chromium_controller::NotifyParentWindowPositionChanged() {
    return usable();
}

HRESULT chromium_controller::Close() {
    if (!session_->on_own_thread()) return RPC_E_WRONG_THREAD;
    if (closed_) return S_OK;
    // Set before the view is closed, so a Close call arriving meanwhile returns S_OK at once and
    // the close message is sent only once.
    closed_ = true;
    view_->close();
    session_->send("{\"op\":\"close\"}");
    return S_OK;
}

HRESULT chromium_controller::get_CoreWebView2(ICoreWebView2** web_view) {
    if (!web_view) return E_POINTER;
    *web_view = nullptr;
    if (const HRESULT state = usable(); FAILED(state)) return state;
    // The caller receives a reference of its own and must release it.
    view_->AddRef();
    *web_view = view_.get();
    return S_OK;
}
