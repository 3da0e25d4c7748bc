/*
 * Implements ICoreWebView2Controller over public fields, so a test can hand the object to window
 * code and then read what reached it. put_Bounds, NotifyParentWindowPositionChanged and Close
 * record and answer S_OK; the other methods declared here answer E_NOTIMPL and change nothing.
 * com_object is the base for the IUnknown side. The parent's window handle is only queried, in the
 * first Close.
 */
#pragma once
// A stand-in for the web view's controller: records the bounds it is given, the moves it hears
// of, and whether its parent window still existed when it was closed.

#include "launcher/webview/webview2.h"
#include "launcher/win32/com_object.h"

class fake_controller final : public com_object<fake_controller, ICoreWebView2Controller> {
public:
    explicit fake_controller(HWND parent) : parent_(parent) {}

    RECT bounds{};
    int moves_heard = 0;
    bool closed = false;
    // Also false before any Close, so it means something only once `closed` is set.
    bool parent_alive_at_close = false;

    HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
        // Keeps the last rectangle only; an earlier one is overwritten.
        bounds = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        ++moves_heard;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Only the first Close records the parent's state. If the parent is destroyed before it,
        // IsWindow gives FALSE and the field stays false; a second Close after the window is gone
        // cannot undo a true from the first.
        if (!closed) parent_alive_at_close = IsWindow(parent_) != FALSE;
        closed = true;
        return S_OK;
    }

    // Every other slot: the launcher does not call it.
    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(void*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return E_NOTIMPL; }
    // Fails without touching `bounds`, which therefore shows put_Bounds calls alone.
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveFocus(INT32) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(void*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(void*, EventRegistrationToken*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(void*, EventRegistrationToken*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
    // Writes nothing to the out pointer, so a caller has to look at the HRESULT first.
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2**) override { return E_NOTIMPL; }

private:
    HWND parent_;
};
